/*
 * Holds the helpers that ragdoll code uses to set a body's drag and a joint's slerp drive, fade
 * values over frames, and build hit records and log names. The two fading routines work from
 * values captured at their start and advance once per frame by the frame's delta time. SetDrive is
 * the common writer, and the slackening routine goes through it on each frame.
 */
#include "game/ragdoll/RagdollDrive.h"

#include <algorithm>
#include <limits>

#include "engine/assets/Resources.h"
#include "engine/core/Time.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/combat/HitInfo.h"

namespace game {

void PoseRoot(engine::Transform* bone, engine::Rigidbody* body, engine::Quaternion localRotation) {
  bone->SetLocalRotation(localRotation);
  if (body) body->SetAngularVelocity(engine::Vector3{});
}

void SetDrive(engine::Rigidbody* body, engine::ConfigurableJoint* joint, float drag, float angularDrag, float spring,
              float damper) {
  if (body) {
    body->SetDrag(drag);
    body->SetAngularDrag(angularDrag);
  }
  if (joint) {
    engine::JointDrive drive;
    drive.positionSpring = spring;
    drive.positionDamper = damper;
    drive.maximumForce = std::numeric_limits<float>::infinity();
    joint->SetSlerpDrive(drive);
  }
}

engine::Routine CoRampDown(std::vector<float*> values, float duration) {
  std::vector<float> start;
  for (float* v : values) start.push_back(*v);
  float t = 0;
  while (t < duration) {
    // With a duration of 1 and frames of 0.25 s the factors are 1, 0.75, 0.5 and 0.25; then the
    // loop ends, so zero is not written here.
    float k = 1 - std::clamp(t / duration, 0.0f, 1.0f);
    for (std::size_t i = 0; i < values.size(); ++i) *values[i] = start[i] * k;
    t += engine::Time::deltaTime();
    co_await engine::NextFrame();
  }
}

engine::Routine CoSlackenDrive(engine::Handle<engine::Rigidbody> body, engine::Handle<engine::ConfigurableJoint> joint,
                               float minSpring, float duration) {
  const float s0 = joint ? joint->slerpDrive().positionSpring : 0;
  const float d0 = joint ? joint->slerpDrive().positionDamper : 0;
  float t = 0;
  while (t < duration) {
    float u = std::clamp(t / duration, 0.0f, 1.0f);
    // Interpolates from the captured start, so rounding does not pile up: a spring going from 100
    // to 20 stands at 60 halfway. The body's drags are read and written back, which leaves them as
    // they are.
    if (body) SetDrive(body.get(), joint.get(), body->drag(), body->angularDrag(), s0 + u * (minSpring - s0), d0 * (1 - u));
    t += engine::Time::deltaTime();
    co_await engine::NextFrame();
  }
  // The loop ends before writing the full ratio of 1, so the end values are set here; a duration
  // of zero or less comes straight to this line.
  if (body) SetDrive(body.get(), joint.get(), body->drag(), body->angularDrag(), minSpring, 0);
}

HitInfo CollisionHit(const engine::Collision& collision, game::PartType type, bool byWeapon) {
  HitInfo info;
  info.PartType = type;
  if (!collision.contacts.empty()) info.Point = collision.contacts.front().point;
  info.ImpactForce = collision.impulse.magnitude();
  // A collision without a measurable impulse gets a zero direction rather than a division by zero.
  info.Direction = info.ImpactForce > 0.00001f ? collision.impulse / info.ImpactForce : engine::Vector3{};
  info.Rb = collision.rigidbody;
  info.ByWeapon = byWeapon;
  return info;
}

std::string BodyName(const engine::Behaviour* body) {
  std::string asset = engine::Resources::PathOf(body);
  std::string name = "\"" + body->gameObject()->name() + "\"";
  return asset.empty() ? "the body " + name : "the body " + name + " of \"" + asset + "\"";
}

}  // namespace game
