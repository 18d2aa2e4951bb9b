/*
 * Computes a target rotation from the weighted sources and blends the object toward it. Enabling
 * registers the constraint with the animation system of its world, and disabling or destruction
 * takes it out again. Apply does the turning and leaves the rotation alone when AimRotation finds
 * no target.
 */
#include "engine/animation/AimConstraint.h"

#include <algorithm>

#include "engine/animation/detail/AnimationSystem.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"

namespace engine {

void ConstraintSource::Describe(Fields<ConstraintSource>& f) {
  f.Field("sourceTransform", &ConstraintSource::sourceTransform).Field("weight", &ConstraintSource::weight);
}

ZV_DEFINE_TYPE(AimConstraint)
void AimConstraint::Describe(Fields<AimConstraint>& f) {
  f.Field("sources", &AimConstraint::sources)
      .Field("aimVector", &AimConstraint::aimVector)
      .Field("upVector", &AimConstraint::upVector)
      .Field("worldUpType", &AimConstraint::worldUpType)
      .Field("worldUpObject", &AimConstraint::worldUpObject)
      .Field("worldUpVector", &AimConstraint::worldUpVector)
      .Field("weight", &AimConstraint::weight)
      .Field("constraintActive", &AimConstraint::constraintActive)
      .Field("rotationOffset", &AimConstraint::rotationOffset);
}

AimConstraint::~AimConstraint() {
  // OnDisable clears system_, so this removes a constraint that is still registered and does not
  // repeat an earlier removal.
  if (system_) system_->Remove(this);
}

void AimConstraint::OnEnable() {
  // An object outside a scene passes a null world; system_ may then be null, and each use checks
  // for it.
  system_ = animation_detail::AnimationSystem::Of(gameObject()->scene() ? gameObject()->scene()->world() : nullptr);
  if (system_) system_->Add(this);
}

void AimConstraint::OnDisable() {
  if (system_) system_->Remove(this);
  system_ = nullptr;
}

bool AimConstraint::AimRotation(Quaternion& out) const {
  Vector3 point;
  float total = 0;
  for (const ConstraintSource& s : sources) {
    // Written as a negated test so that a NaN weight is skipped too.
    if (!s.sourceTransform || !(s.weight > 0)) continue;
    point += s.sourceTransform->position() * s.weight;
    total += s.weight;
  }
  if (total <= 0) return false;
  // Sources at x = 0 and x = 4 with weights 1 and 3 give x = 12 / 4 = 3.
  point /= total;
  Transform* t = transform();
  Vector3 dir = point - t->position();
  Vector3 aim = aimVector.normalized();
  if (dir.sqrMagnitude() < 1e-12f || aim.sqrMagnitude() == 0) return false;

  Quaternion aimed;
  if (worldUpType == AimWorldUpType::None) {
    aimed = Quaternion::FromToRotation(aim, dir);
  } else {
    // World +Y stays in force when an object mode has no worldUpObject.
    Vector3 up = Vector3::up();
    Transform* upObject = worldUpObject.get();
    if (worldUpType == AimWorldUpType::ObjectUp && upObject) up = upObject->position() - t->position();
    if (worldUpType == AimWorldUpType::ObjectRotationUp && upObject) up = upObject->rotation() * worldUpVector;
    if (worldUpType == AimWorldUpType::Vector) up = worldUpVector;
    // The local frame (aim, up) is carried onto the world frame (dir, up).
    aimed = Quaternion::LookRotation(dir, up) * Quaternion::Inverse(Quaternion::LookRotation(aim, upVector));
  }
  out = aimed * Quaternion::Euler(rotationOffset);
  return true;
}

void AimConstraint::Apply() {
  if (!constraintActive || !(weight > 0)) return;
  Quaternion aimed;
  if (!AimRotation(aimed)) return;
  Transform* t = transform();
  // The blend starts from the current rotation, so with weight 0.5 a second call on the same pose
  // brings it to three quarters of the way.
  t->SetRotation(Quaternion::Slerp(t->rotation(), aimed, std::min(weight, 1.0f)));
}

}  // namespace engine
