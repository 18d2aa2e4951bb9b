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

  // Settings, taken at the next step. A setter that changes a value tells the physics which
  // body (or the statics) to compare at that step.
  bool isTrigger() const { return isTrigger_; }  // detects, never pushes
  Vector3 center() const { return center_; }     // local to the object
  PhysicMaterial* material() const { return material_.get(); }
  void SetTrigger(bool trigger);
  void SetCenter(Vector3 local);
  void SetMaterial(Handle<PhysicMaterial> material);

  // The body this collider moves with, or none when static (found by walking up its parents).
  Rigidbody* attachedRigidbody() const;
  // The scene it collides in while enabled; none while disabled.
  PhysicsScene* physicsScene() const { return scene_; }
  // Volume in the collider's own (unscaled) units, for mass distribution.
  virtual float LocalVolume() const = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // Tells the scene that a setting changed (see above).
  void NoteChanged();

 private:
  friend class PhysicsScene;
  friend class physics_detail::SceneImpl;
  bool isTrigger_ = false;
  Vector3 center_;
  Handle<PhysicMaterial> material_;
  PhysicsScene* scene_ = nullptr;
  std::size_t sceneIndex_ = 0;  // in its scene's list of colliders
  PhysicsHandle builtInto_;     // the body whose shape holds it, if any
};

class BoxCollider : public Collider {
  ZV_TYPE(BoxCollider, Collider)

 public:
  Vector3 size() const { return size_; }
  void SetSize(Vector3 size);
  float LocalVolume() const override { return size_.x * size_.y * size_.z; }

 private:
  Vector3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
  ZV_TYPE(SphereCollider, Collider)

 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float LocalVolume() const override { return 4.18879f * radius_ * radius_ * radius_; }

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
  ZV_TYPE(CapsuleCollider, Collider)

 public:
  float radius() const { return radius_; }
  float height() const { return height_; }  // end to end, caps included
  int direction() const { return direction_; }  // 0 = X, 1 = Y, 2 = Z
  void SetRadius(float radius);
  void SetHeight(float height);
  void SetDirection(int direction);
  float LocalVolume() const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// A convex hull of points (local to the object).
class MeshCollider : public Collider {
  ZV_TYPE(MeshCollider, Collider)

 public:
  const std::vector<Vector3>& points() const { return points_; }
  bool convex() const { return convex_; }  // only convex hulls collide
  void SetPoints(std::vector<Vector3> points);
  void SetConvex(bool convex);
  float LocalVolume() const override;

 private:
  std::vector<Vector3> points_;
  bool convex_ = true;
};

}  // namespace engine
