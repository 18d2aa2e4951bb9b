#pragma once
// Collision shapes. A collider under a rigid body (on its object or on a child
// without a body of its own) moves with it; otherwise it is static.
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class PhysicsScene;
namespace physics_detail {
class SceneImpl;
}

class Collider : public Behaviour {
  ZV_TYPE(Collider, Behaviour)

 public:
  ~Collider() override;

  bool isTrigger = false;  // detects, never pushes
  Vector3 center;          // local to the object
  Handle<PhysicMaterial> material;

  // The body this collider moves with, or none when static (found by walking up its parents).
  Rigidbody* attachedRigidbody() const;
  // The scene it collides in while enabled; none while disabled.
  PhysicsScene* physicsScene() const { return scene_; }
  // Volume in the collider's own (unscaled) units, for mass distribution.
  virtual float LocalVolume() const = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsScene;
  friend class physics_detail::SceneImpl;
  PhysicsScene* scene_ = nullptr;
  std::size_t sceneIndex_ = 0;  // in its scene's list of colliders
  PhysicsHandle builtInto_;     // the body whose shape holds it, if any
};

class BoxCollider : public Collider {
  ZV_TYPE(BoxCollider, Collider)

 public:
  Vector3 size{1, 1, 1};
  float LocalVolume() const override { return size.x * size.y * size.z; }
};

class SphereCollider : public Collider {
  ZV_TYPE(SphereCollider, Collider)

 public:
  float radius = 0.5f;
  float LocalVolume() const override { return 4.18879f * radius * radius * radius; }
};

class CapsuleCollider : public Collider {
  ZV_TYPE(CapsuleCollider, Collider)

 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // 0 = X, 1 = Y, 2 = Z
  float LocalVolume() const override;
};

// A convex hull of points (local to the object).
class MeshCollider : public Collider {
  ZV_TYPE(MeshCollider, Collider)

 public:
  std::vector<Vector3> points;
  bool convex = true;  // only convex hulls collide
  float LocalVolume() const override;
};

}  // namespace engine
