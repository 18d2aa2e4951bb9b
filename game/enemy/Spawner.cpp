/*
 * Makes copies of a prefab and places them, at once or after a delay. Spawner runs each delayed
 * request as its own routine, so overlapping calls each get their turn. Spawner024 holds one
 * request in its fields: Spawn fills them, Update counts the delay down and makes the copy under
 * the root chosen in Start.
 */
#include "game/enemy/Spawner.h"

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/flow/Level.h"

namespace game {

ZV_DEFINE_TYPE(Spawner)
void Spawner::Describe(engine::Fields<Spawner>& f) {
  // Spawn is overloaded, so the casts pick one version for each exposed name.
  f.Field("prefab", &Spawner::prefab)
      .Field("parent", &Spawner::parent)
      .Field("offset", &Spawner::offset)
      .Field("localScale", &Spawner::localScale)
      .Method("Spawn", static_cast<void (Spawner::*)()>(&Spawner::Spawn))
      .Method("SpawnAfter", static_cast<void (Spawner::*)(float)>(&Spawner::Spawn));
}

void Spawner::Spawn() {
  engine::GameObject* copy = engine::Instantiate(prefab.get(), parent.get());
  if (!copy) return;
  // Relative to the parent, whereas Spawner024 adds its offset to a world position.
  copy->transform()->SetLocalPosition(offset);
  copy->transform()->SetLocalScale(localScale);
}

void Spawner::Spawn(float delay) { StartRoutine(CoSpawn(delay)); }

engine::Routine Spawner::CoSpawn(float delay) {
  co_await engine::WaitForSeconds(delay);
  Spawn();
}

ZV_DEFINE_TYPE(Spawner024)
void Spawner024::Describe(engine::Fields<Spawner024>& f) {
  f.Field("prefab", &Spawner024::prefab)
      .Field("offset", &Spawner024::offset)
      .Field("localScale", &Spawner024::localScale)
      .Field("spawnOnStart", &Spawner024::spawnOnStart)
      .Field("isParentLevel", &Spawner024::isParentLevel)
      .Field("syncRotate", &Spawner024::syncRotate)
      .Field("onSpawn", &Spawner024::onSpawn)
      .Method("Spawn", &Spawner024::Spawn);
}

void Spawner024::Start() {
  _root = isParentLevel ? Level::GetTransform(transform()) : transform();
  if (spawnOnStart) Spawn(0);
}

void Spawner024::Spawn(float delay) {
  // Restarts the count, so calling again while a spawn is pending postpones it. Even a delay of 0
  // waits for Update.
  _delayPeriod = delay;
  _delayTime = 0;
  _isTryingToSpawn = true;
}

void Spawner024::Update() {
  if (!_isTryingToSpawn) return;
  _delayTime += engine::Time::deltaTime();
  if (_delayPeriod > _delayTime) return;
  // Cleared before onSpawn fires, so a listener that calls Spawn again keeps its new request.
  _isTryingToSpawn = false;
  engine::GameObject* copy = engine::Instantiate(prefab.get(), _root.get());
  if (copy) {
    copy->transform()->SetPosition(transform()->position() + offset);
    if (syncRotate) copy->transform()->SetRotation(transform()->rotation());
    copy->transform()->SetLocalScale(localScale);
  }
  // Fires even when no copy was made.
  onSpawn.Invoke();
}

}  // namespace game
