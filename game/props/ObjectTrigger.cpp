#include "game/props/ObjectTrigger.h"

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"

namespace game {

ZV_DEFINE_TYPE(ObjectTrigger)
void ObjectTrigger::Describe(engine::Fields<ObjectTrigger>& f) {
  f.Field("target", &ObjectTrigger::target).Field("onTrigger", &ObjectTrigger::onTrigger);
}

void ObjectTrigger::OnTriggerEnter(engine::Collider* other) {
  // The collider's own object, not the body it belongs to: a child collider of the target does not count.
  if (other && target && other->gameObject() == target.get()) onTrigger.Invoke();
}

}  // namespace game
