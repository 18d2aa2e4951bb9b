#pragma once
// A blast: pushes every body in its radius, damages ragdoll parts by
// distance and sets off other explosives nearby.
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Material;
class MeshRenderer;
}  // namespace engine

namespace game {

class Explosive : public engine::Behaviour {
  ZV_TYPE(Explosive, engine::Behaviour)

 public:
  static constexpr int kBufferSize = 1024;

  float radius = 5;
  float power = 10;
  float maxDamage = 500;
  engine::Handle<engine::MeshRenderer> renderer;
  engine::Handle<engine::Material> explodedMaterial;
  engine::SceneEvent<> onExplode;
  bool canChainExplode = true;

  // Now, with no guard: every call explodes again.
  void Explode();
  // Once, after `delay` seconds of scaled time.
  void Explode(float delay);
  bool HasExploded() const { return _exploded; }

 private:
  bool _exploded = false;
};

}  // namespace game
