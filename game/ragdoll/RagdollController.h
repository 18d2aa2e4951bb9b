#pragma once
// A self-contained balancing rig on the rig root, run by the engine's physics
// step: it tracks the plain average of its controllers' centres of mass and
// hands it to each controller in hierarchy order.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Transform;
}

namespace game {

class PartControllerBase;

class RagdollController : public engine::Behaviour {
  ZV_TYPE(RagdollController, engine::Behaviour)

 public:
  engine::Vector3 LookDirection;

  engine::Vector3 CenterOfMass() const { return _centerOfMass; }
  engine::Vector3 OldCenterOfMass() const { return _oldCenterOfMass; }
  std::size_t ControllerCount() const { return _partControllers.size(); }

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  // The plain (not mass-weighted) average; false when no controller has a body.
  bool AverageCenter(engine::Vector3& center) const;

  std::vector<engine::Handle<PartControllerBase>> _partControllers;
  engine::Vector3 _centerOfMass;
  engine::Vector3 _oldCenterOfMass;
  engine::Handle<engine::Transform> _root;
};

}  // namespace game
