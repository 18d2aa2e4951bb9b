#pragma once
// Lights out: the scene's sun goes off once any child of the controller is
// switched off, and comes back when the controller goes with its level.
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Light;
}

namespace game {

// Tells its listeners whenever its object is switched off.
class MonitoredChild : public engine::Behaviour {
  ZV_TYPE(MonitoredChild, engine::Behaviour)

 public:
  engine::SceneEvent<> OnDisabled;

 protected:
  void OnDisable() override { OnDisabled.Invoke(); }
};

class LevelLightController : public engine::Behaviour {
  ZV_TYPE(LevelLightController, engine::Behaviour)

 public:
  engine::Light* DirectionalLight() const { return _directionalLight.get(); }
  bool LightDisabled() const { return _lightDisabled; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void OnChildDisabled();

  engine::Handle<engine::Light> _directionalLight;
  bool _lightDisabled = false;
  struct Subscription {
    engine::Handle<MonitoredChild> child;
    int id = 0;
  };
  std::vector<Subscription> _subscriptions;
};

}  // namespace game
