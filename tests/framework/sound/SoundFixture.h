#pragma once
// A resources root of small generated sounds, a world with the sound manager
// on a scene object, and a driver that updates it in the per-frame calls as
// SystemService does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "framework/sound/SoundManager.h"

namespace zvtest {

// 16-bit mono PCM; a sine of `hz` at half scale.
inline void WriteWav(const std::filesystem::path& file, float seconds, int rate = 8000, float hz = 440) {
  auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + frames * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) {
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(16000 * std::sin(6.2831853f * hz * i / rate))));
  }
}

// Sounds/: "Len1".."Len4" (1..4 s), "Short" (0.02 s), "Half" (0.5 s),
// "MusicA", "MusicB", "MusicC" (2 s), "Idle0".."Idle32" (0.1 s), "Broken"
// (not a sound file), "Table" (a template, not a sound).
inline const std::string& SoundRoot() {
  static const std::string root = [] {
    auto dir = std::filesystem::temp_directory_path() / ("zv_sound_" + std::to_string(::getpid()));
    auto sounds = dir / "Sounds";
    std::filesystem::create_directories(sounds);
    for (int i = 1; i <= 4; ++i) WriteWav(sounds / ("Len" + std::to_string(i) + ".wav"), static_cast<float>(i));
    WriteWav(sounds / "Short.wav", 0.02f);
    WriteWav(sounds / "Half.wav", 0.5f);
    for (const char* m : {"MusicA", "MusicB", "MusicC"}) WriteWav(sounds / (std::string(m) + ".wav"), 2.0f);
    for (int i = 0; i <= 32; ++i) WriteWav(sounds / ("Idle" + std::to_string(i) + ".wav"), 0.1f);
    std::ofstream(sounds / "Broken.wav") << "not a sound";
    std::ofstream(sounds / "Table.json") << R"({"kind": "prefab", "root": {"name": "Table"}})";
    // The folder goes when the test program ends.
    struct RemovedAtExit {
      std::filesystem::path dir;
      ~RemovedAtExit() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    };
    static RemovedAtExit removed{dir};
    return dir.string();
  }();
  return root;
}

class SoundDriver : public engine::Behaviour {
  ZV_TYPE(SoundDriver, engine::Behaviour)

 public:
  Zorvane::SoundManager* manager = nullptr;

 protected:
  void Update() override {
    if (manager) manager->ManualUpdate(engine::Time::unscaledDeltaTime());
  }
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Audio::Open(engine::AudioOutput::None);
    previousRoot_ = engine::Resources::Root();
    engine::Resources::SetRoot(SoundRoot());
    Make();
  }
  void TearDown() override {
    engine::Resources::SetRoot(previousRoot_);
    engine::AudioClip::ClearCache();
    engine::Audio::Close();
  }

  // A started manager; `configure` edits its settings first.
  template <class F = void (*)(Zorvane::SoundManager&)>
  void Make(F configure = [](Zorvane::SoundManager&) {}) {
    auto* go = world.CreateGameObject("Sound");
    manager = go->AddComponent<Zorvane::SoundManager>();
    manager->assetRootPath = "Sounds";
    configure(*manager);
    manager->ManualStart();
    go->AddComponent<SoundDriver>()->manager = manager;
  }
  // One frame: the manager updates in its per-frame call, the sources sync at its end.
  void Step(float dt = kFrame) { world.Frame(dt); }
  void Steps(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) Step(dt);
  }
  // Requests the clips and lets one update take them.
  void Loaded(const std::vector<std::string>& names) {
    manager->Preload(names);
    Step();
  }
  Zorvane::Channel& Se(int i) { return *manager->SeChannels()[i]; }

  static constexpr float kFrame = 0.05f;
  engine::World world;
  Zorvane::SoundManager* manager = nullptr;

 private:
  std::string previousRoot_;
};

}  // namespace zvtest
