// The committed sounds are what tools/soundgen makes, and they sound sane:
// no clipping, not silent, loops without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Exceptions are off, so a missing or malformed file gives a discarded value instead of throwing;
// SetUp's is_object() check turns that into a readable failure.
nlohmann::json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in, nullptr, false);
}

// Decoded samples of a file below `root`, bypassing the cache of the other root.
std::vector<float> Decode(const std::string& root, const std::string& path, int& rate) {
  AudioClip::ClearCache();
  Resources::SetRoot(root);
  auto clip = AudioClip::Load(path);
  rate = clip->frequency();
  EXPECT_EQ(clip->channels(), 1) << path;
  return clip->samples();
}

float Rms(const std::vector<float>& v) {
  // Summed in double, since a float total would lose the small squares of a long clip; an empty
  // clip gives 0 rather than a division by zero.
  double s = 0;
  for (float x : v) s += static_cast<double>(x) * x;
  return v.empty() ? 0.0f : static_cast<float>(std::sqrt(s / v.size()));
}

class SoundAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory; the
    // removal clears leftovers of an earlier process with the same id.
    fresh = fs::temp_directory_path() / ("zv_sounds_" + std::to_string(::getpid()));
    fs::remove_all(fresh);
    std::string cmd = std::string("\"") + ZV_SOUNDGEN_BINARY + "\" \"" + fresh.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    committed = ReadJson(fs::path(ZV_SOURCE_ASSETS_DIR) / "Sounds" / "manifest.json");
    ASSERT_TRUE(committed.is_object()) << "assets/Sounds/manifest.json is missing or broken";
  }
  void TearDown() override {
    // The cache and the root outlive the fixture, so both are reset before the directory they may
    // point at is deleted.
    AudioClip::ClearCache();
    Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
    fs::remove_all(fresh);
  }
  fs::path fresh;
  nlohmann::json committed;
};

TEST_F(SoundAssets, CommittedFilesAreWhatTheGeneratorMakes) {
  EXPECT_EQ(ReadJson(fresh / "Sounds" / "manifest.json"), committed) << "run build/release/tools/zv_soundgen";
  for (const auto& e : committed["sounds"]) {
    std::string file = e["file"];
    SCOPED_TRACE(file);
    int rateA = 0, rateB = 0;
    std::vector<float> a = Decode(ZV_SOURCE_ASSETS_DIR, file, rateA);
    std::vector<float> b = Decode(fresh.string(), file, rateB);
    // Must be fatal: the loop below indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(rateA, 22050);
    EXPECT_EQ(rateA, rateB);
    float worst = 0;
    std::vector<float> diff(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      diff[i] = a[i] - b[i];
      worst = std::max(worst, std::fabs(diff[i]));
    }
    if (e["kind"] == "music") {
      // Relative to loudness: a track with an RMS of 0.2 may differ by an RMS of 0.002.
      EXPECT_LE(Rms(diff), 0.01f * Rms(a)) << "the encoder may differ a little, not more";
    } else {
      // One 16-bit step is 1/32768, about 0.000031, and the limit is about 0.000046: one step off
      // passes, two steps fail.
      EXPECT_LE(worst, 1.5f / 32767.0f) << "16-bit files match to the last bit but one";
    }
  }
}

TEST_F(SoundAssets, EverySoundIsAudibleUnclippedAndLoopsAreSeamless) {
  const char* needed[] = {"Shot_Pistol", "Shot_UZI", "Shot_AK", "Shot_Shotgun", "Shot_Sniper", "Shot_Burst",
                          "Charge_Up", "Shot_Charge", "Shot_RPG", "Explosion", "Hit_Body", "Hit_Metal",
                          "HeadShot_Ding", "Enemy_Death", "Coin", "Button_Click", "Reward_Fanfare", "Level_Clear"};
  std::vector<std::string> names;
  for (const auto& e : committed["sounds"]) names.push_back(e["name"]);
  for (const char* n : needed) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  std::uintmax_t bytes = 0;
  int loops = 0;
  for (const auto& e : committed["sounds"]) {
    std::string file = e["file"];
    SCOPED_TRACE(file);
    bytes += fs::file_size(fs::path(ZV_SOURCE_ASSETS_DIR) / file);
    int rate = 0;
    std::vector<float> s = Decode(ZV_SOURCE_ASSETS_DIR, file, rate);
    ASSERT_FALSE(s.empty());
    float peak = 0, step = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      peak = std::max(peak, std::fabs(s[i]));
      // The largest jump between neighbours inside the clip, which the seam check below takes as
      // its measure; the first sample has no predecessor.
      if (i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
    }
    float seconds = static_cast<float>(s.size()) / rate;
    EXPECT_LT(peak, 0.99f) << "clips";
    EXPECT_GT(Rms(s), 0.02f) << "too quiet to hear";
    if (e["kind"] == "music") {
      ++loops;
      EXPECT_GE(seconds, 8.0f);
      EXPECT_LE(seconds, 16.0f);
      // When looping, the first sample follows the last, so this pair may differ by no more than
      // neighbours elsewhere do: with a largest step of 0.05, 0.02 followed by -0.02 passes.
      EXPECT_LE(std::fabs(s.back() - s.front()), step) << "the loop jumps at its seam";
    } else {
      EXPECT_LE(seconds, 3.0f);
      // A one-shot is followed by silence, so its last sample must already be near zero.
      EXPECT_LT(std::fabs(s.back()), 0.01f) << "ends in a click";
    }
  }
  EXPECT_GE(loops, 1);
  EXPECT_LT(bytes, 1536u * 1024u);
}

}  // namespace
