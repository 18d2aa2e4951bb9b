#pragma once
// Objects that travel: to the player or a given target at a steady speed, or
// along one direction and, if asked, back and forth.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Rigidbody;
class Transform;
}  // namespace engine

namespace game {

// Heads for its target each physics step and stops next to it.
class Mover : public engine::Behaviour {
  ZV_TYPE(Mover, engine::Behaviour)

 public:
  static constexpr float kArriveDistance = 0.1f;

  engine::Handle<engine::Rigidbody> rigidbody;  // kept for layouts; the mover moves its transform
  float speed = 1;
  bool toPlayer = true;
  engine::Handle<engine::Transform> target;
  bool manual = false;  // kept for layouts

  void Move(engine::Transform* newTarget);
  void Stop() { _isMoving = false; }
  bool IsMoving() const { return _isMoving; }

 protected:
  void Start() override;
  void FixedUpdate() override;

 private:
  bool _isMoving = false;
};

// Slides along `moveDirection` for `moveDistance`, then stops or shuttles.
class MoveInDirection : public engine::Behaviour {
  ZV_TYPE(MoveInDirection, engine::Behaviour)

 public:
  static constexpr float kArriveDistance = 0.01f;

  engine::Vector3 moveDirection{1, 0, 0};
  float moveSpeed = 5;
  bool loopMovement = false;
  float moveDistance = 10;
  engine::Vector3 startPosition;
  engine::Vector3 targetPosition;
  bool movingToTarget = true;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace game
