#pragma once
// A perspective camera; screen points are pixels with the origin bottom-left.
#include <span>

#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/core/Type.h"
#include "engine/render/Matrix4x4.h"
#include "engine/scene/Behaviour.h"

namespace engine {

// Skybox draws the sky gradient of the render settings; SolidColor clears to backgroundColor.
enum class CameraClearFlags { Skybox, SolidColor };
std::span<const EnumName> DescribeEnum(CameraClearFlags);

class Camera : public Behaviour {
  ZV_TYPE(Camera, Behaviour)

 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  bool isMain = true;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.55f, 0.75f, 0.95f, 1.0f};

  // The first active camera marked main, else the first active one.
  static Camera* main();

  float aspect() const;
  // What the renderer draws with, so the conversions below match the image.
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 worldToCameraMatrix() const;

  Ray ScreenPointToRay(Vector2 screen) const;
  // x, y in pixels; z the distance in front of the camera along its forward.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
