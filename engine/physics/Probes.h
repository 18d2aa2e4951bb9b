#pragma once
// Narrow queries for questions asked every step, cheaper than the general
// ones in PhysicsScene: they skip what the question rules out before any
// shape is tested and stop at the first answer.
#include "engine/core/Math.h"

namespace engine {

class PhysicsScene;
class Transform;

// Whether the ray from `origin` along `direction`, up to `maxDistance`, meets
// a solid collider (triggers are not seen) other than `hierarchy`'s own ones
// (on it or below it). The same answer as RaycastAll over every layer with
// triggers ignored, less the hits below `hierarchy`; a body's feet asking for
// ground do not pay for the ray tests against the body's own bones.
bool RayMeetsOtherThan(PhysicsScene& scene, Vector3 origin, Vector3 direction, float maxDistance,
                       const Transform* hierarchy);

}  // namespace engine
