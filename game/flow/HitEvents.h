#pragma once
// Small event pieces of the game: where projectiles hit, and a counter that
// fires a scene event after a number of triggers.
#include <functional>

#include "engine/core/Math.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// A global event carrying the world position of each projectile hit.
class HitEventSystem {
 public:
  HitEventSystem() = delete;
  static int AddOnHit(std::function<void(engine::Vector3)> listener);
  static void RemoveOnHit(int id);
  static void TriggerHit(engine::Vector3 hitPosition);
  static int ListenerCount();
};

class EventCounter : public engine::Behaviour {
  ZV_TYPE(EventCounter, engine::Behaviour)

 public:
  int eventCount = 0;
  engine::SceneEvent<> onEventCountReached;

  // Counts one; fires on the eventCount-th exactly (so never for 0 or less).
  void Trigger();
  int CurrentEventCount() const { return _currentEventCount; }

 private:
  int _currentEventCount = 0;
};

// Hit points against projectiles: each hit of a plain projectile takes its
// damage; at or below zero every further hit fires the event again.
class HealthEvent : public engine::Behaviour {
  ZV_TYPE(HealthEvent, engine::Behaviour)

 public:
  float health = 30;
  engine::SceneEvent<> onDeath;

  void OnCollisionEnter(const engine::Collision& collision) override;
};

// Takes a plain projectile's damage off `health`; true when it is then spent.
bool TakeProjectileHit(float& health, const engine::Collision& collision, bool* wasProjectile = nullptr);

}  // namespace game
