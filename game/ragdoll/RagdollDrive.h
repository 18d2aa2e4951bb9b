#pragma once
// Small pieces the ragdoll bodies and parts share: drive settings, the
// let-go ramps, hit records from collisions and names for log lines.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/ragdoll/PartType.h"

namespace engine {
class Behaviour;
class ConfigurableJoint;
class Rigidbody;
class Transform;
struct Collision;
}  // namespace engine

namespace game {

struct HitInfo;

// Both drags on the body, and a slerp drive of that spring and damper with no
// force limit on the joint; either may be none.
void SetDrive(engine::Rigidbody* body, engine::ConfigurableJoint* joint, float drag, float angularDrag, float spring,
              float damper);

// Each frame while the elapsed time is below `duration`, sets every value to
// its start value × (1 − elapsed / duration); writes no last value. The
// values must belong to the component that runs the routine.
engine::Routine CoRampDown(std::vector<float*> values, float duration);

// Moves the joint's spring from where it is to `minSpring` and its damper to 0
// over `duration` seconds, then sets both there.
engine::Routine CoSlackenDrive(engine::Handle<engine::Rigidbody> body, engine::Handle<engine::ConfigurableJoint> joint,
                               float minSpring, float duration);

// The hit record of a collision's first contact.
HitInfo CollisionHit(const engine::Collision& collision, game::PartType type, bool byWeapon);

// Turns a bone with no joint (the root) to the copied local rotation. Its
// rotation is set, not driven, so the spin the joints' torques give its body is
// dropped with the old rotation: kept, it builds up step after step and the
// body, snapped back each time, flings the bones hung on it.
void PoseRoot(engine::Transform* bone, engine::Rigidbody* body, engine::Quaternion localRotation);

// "the body "Name"" or "the body "Name" of "asset"", for log lines.
std::string BodyName(const engine::Behaviour* body);

}  // namespace game
