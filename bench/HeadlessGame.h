#pragma once
// The engine set up as the program sets it up for a headless game: resources
// root, layer, physics and render settings, a data folder of its own with
// its store. Undone (and the folder removed) when it goes.
#include <filesystem>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/Preferences.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/Layers.h"

namespace bench {

class HeadlessGame {
 public:
  HeadlessGame(const std::string& assetsRoot, const std::string& folderName)
      : dir_(std::filesystem::temp_directory_path() / folderName) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    engine::Random::InitState(1);  // the same run every time
    engine::Resources::SetRoot(assetsRoot);
    engine::LayerMask::LoadSettings();
    engine::Physics::LoadSettings();
    engine::RenderSettings::LoadSettings();
    engine::SetDataDir(dir_.string());
    prefs_ = std::make_unique<engine::Preferences>((dir_ / "prefs.db").string());
    engine::Preferences::SetInstance(prefs_.get());
  }
  ~HeadlessGame() {
    engine::Preferences::SetInstance(nullptr);
    prefs_.reset();
    engine::SetDataDir("");
    std::filesystem::remove_all(dir_);
  }
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<engine::Preferences> prefs_;
};

}  // namespace bench
