#pragma once
// Value types of the physics: force modes, contacts, collisions, hits, joint
// settings, materials.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Type.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

enum class ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 };
inline std::span<const EnumName> DescribeEnum(ForceMode) {
  static constexpr EnumName n[] = {{0, "Force"}, {5, "Acceleration"}, {1, "Impulse"}, {2, "VelocityChange"}};
  return n;
}

enum class CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };
inline std::span<const EnumName> DescribeEnum(CollisionDetectionMode) {
  static constexpr EnumName n[] = {
      {0, "Discrete"}, {1, "Continuous"}, {2, "ContinuousDynamic"}, {3, "ContinuousSpeculative"}};
  return n;
}

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

enum class ConfigurableJointMotion { Locked = 0, Limited = 1, Free = 2 };
inline std::span<const EnumName> DescribeEnum(ConfigurableJointMotion) {
  static constexpr EnumName n[] = {{0, "Locked"}, {1, "Limited"}, {2, "Free"}};
  return n;
}

enum class PhysicMaterialCombine { Average = 0, Minimum = 2, Multiply = 1, Maximum = 3 };
inline std::span<const EnumName> DescribeEnum(PhysicMaterialCombine) {
  static constexpr EnumName n[] = {{0, "Average"}, {2, "Minimum"}, {1, "Multiply"}, {3, "Maximum"}};
  return n;
}

// A component's entry in its physics scene: a slot and the generation it
// was given, so an entry freed (and its slot reused) is never mistaken for it.
struct PhysicsHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: none
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;  // from the other collider toward this one
  float separation = 0;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// One body's view of a contact with another collider.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // its body, or none when static
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  std::vector<ContactPoint> contacts;
  Vector3 relativeVelocity;  // the other's velocity minus this one's, before the step
  Vector3 impulse;           // applied to this body to resolve the contact
  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int i) const { return contacts[static_cast<std::size_t>(i)]; }
};

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Transform* transform() const;
};

struct JointDrive {
  float positionSpring = 0;
  float positionDamper = 0;
  float maximumForce = std::numeric_limits<float>::infinity();
  static void Describe(Fields<JointDrive>& f);
};

struct SoftJointLimit {
  float limit = 0;  // degrees for angles, metres for distances
  float bounciness = 0;
  float contactDistance = 0;
  static void Describe(Fields<SoftJointLimit>& f);
};

class PhysicMaterial : public DataAsset {
  ZV_TYPE(PhysicMaterial, DataAsset)

 public:
  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0;
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;
};

}  // namespace engine
