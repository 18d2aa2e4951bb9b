#include "game/flow/HitEvents.h"

#include <utility>
#include <vector>

#include "engine/core/Fields.h"

namespace game {
namespace {
engine::SceneEvent<engine::Vector3>& OnHit() {
  static engine::SceneEvent<engine::Vector3> event;
  return event;
}
}  // namespace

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
  if (_currentEventCount == eventCount) onEventCountReached.Invoke();
}

}  // namespace game
