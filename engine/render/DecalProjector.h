#pragma once
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class Material;
class Texture;

// Projects an image along its object's forward onto the surfaces inside its
// box (`size`: width, height, depth, centred on the object). Surfaces turned
// away from the projection fade out between the two angles.
class DecalProjector : public Behaviour {
  ZV_TYPE(DecalProjector, Behaviour)

 public:
  Vector3 size{1, 1, 1};
  Handle<Material> material;  // its colour and texture, when set
  Color color = Color::white();
  std::string texture;  // used without a material; none draws a soft round spot
  float fadeStartAngle = 60.0f;
  float fadeEndAngle = 85.0f;
  // Scales the colour's alpha (0..1, clamped): 1 fully shown, 0 gone.
  float fadeFactor = 1.0f;

  Color finalColor() const;
  std::shared_ptr<Texture> image() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  mutable std::string loadedPath_;
  mutable std::shared_ptr<Texture> image_;
};

}  // namespace engine
