#pragma once
// A registry of the eleven bones of a rig, indexed by bone, that knows the
// rig's mean position.
#include <array>
#include <span>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "game/ragdoll/Pid.h"

namespace engine {
class ConfigurableJoint;
class Rigidbody;
}  // namespace engine

namespace game {

// Assets give the number: keep the values.
enum class Part {
  Head = 0,
  Body = 1,
  Hip = 2,
  LeftArm = 3,
  LeftForearm = 4,
  RightArm = 5,
  RightForearm = 6,
  LeftUpLeg = 7,
  LeftLeg = 8,
  RightUpLeg = 9,
  RightLeg = 10,
};
std::span<const engine::EnumName> DescribeEnum(Part);

class RagdollMasterPart : public engine::Behaviour {
  ZV_TYPE(RagdollMasterPart, engine::Behaviour)

 public:
  game::Part part = game::Part::Head;
  engine::Handle<engine::Rigidbody> rigidbody;
  engine::Handle<engine::ConfigurableJoint> joint;

  game::Part Part() const { return part; }
  engine::Rigidbody* Rigidbody() const { return rigidbody.get(); }
  engine::ConfigurableJoint* Joint() const { return joint.get(); }
};

class RagdollMaster : public engine::Behaviour {
  ZV_TYPE(RagdollMaster, engine::Behaviour)

 public:
  static constexpr int kPartCount = 11;

  engine::Handle<RagdollMasterPart> head, body, hip, leftArm, leftForearm, rightArm, rightForearm, leftUpLeg, leftLeg,
      rightUpLeg, rightLeg;
  // Held for arm balancing, which no operation does yet.
  Pid leftArmPid;
  Pid rightArmPid;

  // The registered bone, or none.
  RagdollMasterPart* GetPart(game::Part part) const;
  // The mean world position of the registered bones (the origin with none).
  engine::Vector3 GetCenter() const;
  void TryBalanceByArm(engine::Vector3 currentCenter, engine::Vector3 targetCenter);
  engine::Vector3 TargetCenter() const { return _targetCenter; }

 protected:
  void Start() override;
  void Update() override;

 private:
  std::array<engine::Handle<RagdollMasterPart>, kPartCount> _parts{};
  engine::Vector3 _targetCenter;
};

}  // namespace game
