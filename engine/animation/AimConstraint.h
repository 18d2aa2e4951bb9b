#pragma once
// Turns its object so `aimVector` points at the weighted average of its
// sources. Evaluated after the animators in FramePhase::Animation, so it
// overrides the animated pose (blended by `weight`).
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class Transform;

struct ConstraintSource {
  Handle<Transform> sourceTransform;
  float weight = 1;
  static void Describe(Fields<ConstraintSource>& f);
};

// SceneUp: world +Y. ObjectUp: toward worldUpObject. ObjectRotationUp:
// worldUpObject's rotation of worldUpVector. Vector: worldUpVector.
// None: the shortest turn onto the aim, no up kept.
enum class AimWorldUpType { SceneUp = 0, ObjectUp = 1, ObjectRotationUp = 2, Vector = 3, None = 4 };
inline std::span<const EnumName> DescribeEnum(AimWorldUpType) {
  static constexpr EnumName n[] = {
      {0, "SceneUp"}, {1, "ObjectUp"}, {2, "ObjectRotationUp"}, {3, "Vector"}, {4, "None"}};
  return n;
}

namespace animation_detail {
class AnimationSystem;
}

class AimConstraint : public Behaviour {
  ZV_TYPE(AimConstraint, Behaviour)

 public:
  ~AimConstraint() override;

  std::vector<ConstraintSource> sources;
  Vector3 aimVector{0, 0, 1};  // in the object's own axes
  Vector3 upVector{0, 1, 0};
  AimWorldUpType worldUpType = AimWorldUpType::SceneUp;
  Handle<Transform> worldUpObject;
  Vector3 worldUpVector{0, 1, 0};
  float weight = 1;
  bool constraintActive = true;
  Vector3 rotationOffset;  // Euler degrees, applied in the object's own axes

  // The world rotation the constraint aims at, before blending; false when
  // there is nothing to aim at (no weighted source, or the point is here).
  bool AimRotation(Quaternion& out) const;
  // Turns the object now.
  void Apply();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  animation_detail::AnimationSystem* system_ = nullptr;
};

}  // namespace engine
