#pragma once
// A perspective camera; screen points are pixels with the origin bottom-left.
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class Camera : public Behaviour {
  ZV_TYPE(Camera, Behaviour)

 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  bool isMain = true;
  Color backgroundColor{0.55f, 0.75f, 0.95f, 1.0f};

  // The first active camera marked main, else the first active one.
  static Camera* main();

  float aspect() const;
  Ray ScreenPointToRay(Vector2 screen) const;
  // x, y in pixels; z the distance in front of the camera along its forward.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
