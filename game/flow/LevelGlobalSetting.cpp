/*
 * Lists the asset's three float settings by name in its field description, so the engine can find
 * them by those names.
 */
#include "game/flow/LevelGlobalSetting.h"

#include "engine/core/Fields.h"

namespace game {
ZV_DEFINE_TYPE(LevelGlobalSetting)
void LevelGlobalSetting::Describe(engine::Fields<LevelGlobalSetting>& f) {
  f.Field("prePhysicsFixedUpdate", &LevelGlobalSetting::prePhysicsFixedUpdate)
      .Field("hitStopDuration", &LevelGlobalSetting::hitStopDuration)
      .Field("hitStopTimeScale", &LevelGlobalSetting::hitStopTimeScale);
}
}  // namespace game
