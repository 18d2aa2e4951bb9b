/*
 * Passes projectile hits on to whoever listens and turns counts or lost health into scene events.
 * HitEventSystem shares one event among all its callers, while EventCounter and HealthEvent keep
 * their state per object. TakeProjectileHit holds the damage rule that HealthEvent applies to its
 * own health.
 */
#include "game/flow/HitEvents.h"

#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "game/combat/Projectile.h"

#include <utility>
#include <vector>

#include "engine/core/Fields.h"

namespace game {
namespace {
// Built on the first call, so a listener may register however early it runs.
engine::SceneEvent<engine::Vector3>& OnHit() {
  static engine::SceneEvent<engine::Vector3> event;
  return event;
}
}  // namespace

// Keep the returned id: RemoveOnHit needs it to take the listener off.
int HitEventSystem::AddOnHit(std::function<void(engine::Vector3)> listener) {
  return OnHit().AddListener(std::move(listener));
}
void HitEventSystem::RemoveOnHit(int id) { OnHit().RemoveListener(id); }
void HitEventSystem::TriggerHit(engine::Vector3 hitPosition) { OnHit().Invoke(hitPosition); }
int HitEventSystem::ListenerCount() { return OnHit().listenerCount(); }

ZV_DEFINE_TYPE(EventCounter)
void EventCounter::Describe(engine::Fields<EventCounter>& f) {
  f.Field("eventCount", &EventCounter::eventCount).Field("onEventCountReached", &EventCounter::onEventCountReached);
  f.Method("Trigger", &EventCounter::Trigger);
}

void EventCounter::Trigger() {
  ++_currentEventCount;
  // The count is not reset. With eventCount 3, the third call fires and the fourth and later ones
  // do not.
  if (_currentEventCount == eventCount) onEventCountReached.Invoke();
}

ZV_DEFINE_TYPE(HealthEvent)
void HealthEvent::Describe(engine::Fields<HealthEvent>& f) {
  f.Field("health", &HealthEvent::health).Field("onDeath", &HealthEvent::onDeath);
}

bool TakeProjectileHit(float& health, const engine::Collision& collision, bool* wasProjectile) {
  auto* projectile = collision.collider ? collision.collider->gameObject()->GetComponent<Projectile>() : nullptr;
  // Written before the early return, so a caller can tell a non-projectile contact from a hit that
  // left health over.
  if (wasProjectile) *wasProjectile = projectile != nullptr;
  if (!projectile) return false;
  health -= projectile->Damage;
  return health <= 0;
}

void HealthEvent::OnCollisionEnter(const engine::Collision& collision) {
  if (TakeProjectileHit(health, collision)) onDeath.Invoke();
}

}  // namespace game
