#pragma once
#include <span>

#include "engine/core/Math.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {

enum class LightType { Directional, Point };
std::span<const EnumName> DescribeEnum(LightType);

// A directional light shines along its object's forward; a point light
// fades to nothing at `range`.
class Light : public Behaviour {
  ZV_TYPE(Light, Behaviour)

 public:
  LightType type = LightType::Directional;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;
  bool shadows = false;  // directional lights only

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
