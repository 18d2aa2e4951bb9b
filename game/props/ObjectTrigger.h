#pragma once
// A trigger volume that fires for one chosen object only.
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class GameObject;
}

namespace game {

class ObjectTrigger : public engine::Behaviour {
  ZV_TYPE(ObjectTrigger, engine::Behaviour)

 public:
  engine::Handle<engine::GameObject> target;
  engine::SceneEvent<> onTrigger;

  void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace game
