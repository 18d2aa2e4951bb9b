/*
 * Moves objects by writing their transforms rather than by pushing a body. Mover steps towards a
 * target in FixedUpdate while _isMoving is set; the target is the level's player, found in Start,
 * or one given through Move. MoveInDirection works in Update between two points fixed in Start,
 * and at the far end either disables itself or turns back and keeps shuttling.
 */
#include "game/props/Mover.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/combat/PlayerBase.h"
#include "game/flow/Level.h"

namespace game {

ZV_DEFINE_TYPE(Mover)
void Mover::Describe(engine::Fields<Mover>& f) {
  f.Field("rigidbody", &Mover::rigidbody)
      .Field("speed", &Mover::speed)
      .Field("toPlayer", &Mover::toPlayer)
      .Field("target", &Mover::target)
      .Field("manual", &Mover::manual)
      .Method("Move", &Mover::Move)
      .Method("Stop", &Mover::Stop);
}

void Mover::Start() {
  if (toPlayer) {
    engine::Transform* level = Level::GetTransform(transform());
    PlayerBase* player = level ? level->gameObject()->GetComponentInChildren<PlayerBase>() : nullptr;
    if (!player) {
      // It cannot know where to go; it stays where it is.
      engine::Debug::LogWarning("the mover \"" + gameObject()->name() + "\" goes to the player but " +
                                (level ? "its level has no player" : "is not inside a level"));
      return;
    }
    // While toPlayer is on, this replaces a target set before Start ran.
    target = player->transform();
  }
  _isMoving = true;
}

void Mover::Move(engine::Transform* newTarget) {
  target = newTarget;
  _isMoving = true;
}

void Mover::FixedUpdate() {
  if (!_isMoving || !target) return;
  engine::Transform* t = transform();
  const engine::Vector3 to = target->position() - t->position();
  const float distance = to.magnitude();
  const engine::Vector3 direction = distance < 0.00001f ? engine::Vector3::zero() : to / distance;
  // Never past the target: a fast mover would otherwise hop to and fro around it.
  const float step = std::min(speed * engine::Time::fixedDeltaTime(), distance);
  // At speed 5 with a 0.02 s step the object advances 0.1; if the target is only 0.06 away, it
  // advances 0.06.
  t->SetPosition(t->position() + direction * step);
  if (direction != engine::Vector3::zero()) t->SetRotation(engine::Quaternion::LookRotation(direction));
  // Arrival ends the trip: a target that moves off afterwards is not followed until Move is called
  // again.
  if (engine::Vector3::Distance(t->position(), target->position()) < kArriveDistance) _isMoving = false;
}

ZV_DEFINE_TYPE(MoveInDirection)
void MoveInDirection::Describe(engine::Fields<MoveInDirection>& f) {
  f.Field("moveDirection", &MoveInDirection::moveDirection)
      .Field("moveSpeed", &MoveInDirection::moveSpeed)
      .Field("loopMovement", &MoveInDirection::loopMovement)
      .Field("moveDistance", &MoveInDirection::moveDistance)
      .Field("startPosition", &MoveInDirection::startPosition)
      .Field("targetPosition", &MoveInDirection::targetPosition)
      .Field("movingToTarget", &MoveInDirection::movingToTarget);
}

void MoveInDirection::Start() {
  startPosition = transform()->position();
  const float length = moveDirection.magnitude();
  const engine::Vector3 unit = length < 0.00001f ? engine::Vector3::zero() : moveDirection / length;
  // moveDirection gives only the heading: (3, 0, 4) with a moveDistance of 10 ends 6 along x and 8
  // along z. A zero direction makes both points the same.
  targetPosition = startPosition + unit * moveDistance;
}

void MoveInDirection::Update() {
  engine::Transform* t = transform();
  const engine::Vector3 goal = movingToTarget ? targetPosition : startPosition;
  // MoveTowards stops at the goal instead of passing it, so the arrival tests below are met even
  // at high speed.
  t->SetPosition(engine::Vector3::MoveTowards(t->position(), goal, moveSpeed * engine::Time::deltaTime()));
  if (movingToTarget && engine::Vector3::Distance(t->position(), targetPosition) < kArriveDistance) {
    if (!loopMovement) {
      SetEnabled(false);
      return;
    }
    movingToTarget = false;
  } else if (!movingToTarget && engine::Vector3::Distance(t->position(), startPosition) < kArriveDistance) {
    movingToTarget = true;
  }
}

}  // namespace game
