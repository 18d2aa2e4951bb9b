#pragma once
// Copies of a template made on demand, after a delay; triggered by scene
// events on level assets.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneEvent.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

// Every call makes its own copy.
class Spawner : public engine::Behaviour {
  ZV_TYPE(Spawner, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> prefab;
  engine::Handle<engine::Transform> parent;
  engine::Vector3 offset;
  engine::Vector3 localScale;  // zero unless the asset sets it

  void Spawn();
  void Spawn(float delay);

 private:
  engine::Routine CoSpawn(float delay);
};

// One pending spawn at most; a later call replaces it.
class Spawner024 : public engine::Behaviour {
  ZV_TYPE(Spawner024, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> prefab;
  engine::Vector3 offset;
  engine::Vector3 localScale{1, 1, 1};
  bool spawnOnStart = false;
  bool isParentLevel = true;
  bool syncRotate = false;
  engine::SceneEvent<> onSpawn;

  void Spawn(float delay);
  bool IsTryingToSpawn() const { return _isTryingToSpawn; }

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Handle<engine::Transform> _root;
  bool _isTryingToSpawn = false;
  float _delayPeriod = 0;
  float _delayTime = 0;
};

}  // namespace game
