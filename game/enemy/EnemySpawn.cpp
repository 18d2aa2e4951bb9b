/*
 * Names the spawn point's five settings to the engine's field description; the component only
 * holds these values and hands them out through getters, with no logic of its own.
 */
#include "game/enemy/EnemySpawn.h"

#include "engine/animation/AnimationClip.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"

namespace game {

ZV_DEFINE_TYPE(EnemySpawn)
void EnemySpawn::Describe(engine::Fields<EnemySpawn>& f) {
  f.Field("enemyType", &EnemySpawn::enemyType)
      .Field("defaultAnimationClip", &EnemySpawn::defaultAnimationClip)
      .Field("rightHandObjectPrefab", &EnemySpawn::rightHandObjectPrefab)
      .Field("leftHandObjectPrefab", &EnemySpawn::leftHandObjectPrefab)
      .Field("headObjectPrefab", &EnemySpawn::headObjectPrefab);
}

}  // namespace game
