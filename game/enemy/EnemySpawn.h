#pragma once
// Where the level creates an enemy of a kind, with its idle and what it holds
// and wears.
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"
#include "game/enemy/EnemyBase.h"

namespace engine {
class AnimationClip;
class GameObject;
}  // namespace engine

namespace game {

class EnemySpawn : public engine::Behaviour {
  ZV_TYPE(EnemySpawn, engine::Behaviour)

 public:
  game::EnemyType enemyType = game::EnemyType::Normal;
  engine::Handle<engine::AnimationClip> defaultAnimationClip;
  engine::Handle<engine::GameObject> rightHandObjectPrefab;
  engine::Handle<engine::GameObject> leftHandObjectPrefab;
  engine::Handle<engine::GameObject> headObjectPrefab;

  game::EnemyType EnemyType() const { return enemyType; }
  engine::AnimationClip* DefaultAnimationClip() const { return defaultAnimationClip.get(); }
  engine::GameObject* RightHandObjectPrefab() const { return rightHandObjectPrefab.get(); }
  engine::GameObject* LeftHandObjectPrefab() const { return leftHandObjectPrefab.get(); }
  engine::GameObject* HeadObjectPrefab() const { return headObjectPrefab.get(); }
};

}  // namespace game
