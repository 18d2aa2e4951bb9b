#pragma once
#include "engine/assets/DataAsset.h"
#include "engine/core/Type.h"

namespace game {

// Global physics and hit-stop tuning. Kept for its assets; nothing reads it.
class LevelGlobalSetting : public engine::DataAsset {
  ZV_TYPE(LevelGlobalSetting, engine::DataAsset)

 public:
  float prePhysicsFixedUpdate = 0.1f;
  float hitStopDuration = 0.1f;
  float hitStopTimeScale = 0.1f;
};

}  // namespace game
