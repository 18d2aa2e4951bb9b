#pragma once
// Ropes drawn by a line renderer through a chain of jointed segments.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class CapsuleCollider;
class Joint;
class LineRenderer;
class Transform;
}  // namespace engine

namespace game {

// Draws a line through its direct children that carry a joint.
class Rope : public engine::Behaviour {
  ZV_TYPE(Rope, engine::Behaviour)

 public:
  int PointCount() const { return static_cast<int>(_points.size()); }

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Handle<engine::LineRenderer> _lineRenderer;
  std::vector<engine::Handle<engine::Transform>> _points;
};

// One capsule segment of a Rope027; the next segment is its child.
class RopeElement027 : public engine::Behaviour {
  ZV_TYPE(RopeElement027, engine::Behaviour)

 public:
  engine::Joint* Joint() const;
  // The capsule's ends along the world axis of its direction (not turned
  // with the segment); the zero vector for a direction outside 0..2.
  engine::Vector3 GetStartPoint() const;
  engine::Vector3 GetEndPoint() const;

 protected:
  void Start() override;

 private:
  engine::CapsuleCollider* Capsule() const;
  engine::Vector3 HalfHeightAxis() const;

  mutable engine::Handle<engine::CapsuleCollider> _collider;
};

class Rope027 : public engine::Behaviour {
  ZV_TYPE(Rope027, engine::Behaviour)

 public:
  // For scene events: splits the rope at `element`, which falls away with the
  // segments below it as a new rope named "Rope".
  void Cut(RopeElement027* element);

  const std::vector<engine::Handle<RopeElement027>>& Elements() const { return _elements; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Collect();
  void AddPoint(engine::Transform* child);

  engine::Handle<engine::LineRenderer> _lineRenderer;
  std::vector<engine::Handle<RopeElement027>> _elements;
};

}  // namespace game
