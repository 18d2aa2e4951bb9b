#pragma once
// Decal templates that pick a random look: bullet holes fade out and remove
// themselves, blood stays with what it marks.
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class DecalProjector;
class Material;
}  // namespace engine

namespace game {

class BulletHoleDecal : public engine::Behaviour {
  ZV_TYPE(BulletHoleDecal, engine::Behaviour)

 public:
  std::vector<engine::Handle<engine::Material>> materials;
  float lifeTime = 1;    // seconds fully shown
  float fadeTime = 0.5f; // seconds fading out, then the object goes

  float LifeTimer() const { return _lifeTimer; }
  float FadeTimer() const { return _fadeTimer; }

 protected:
  void Start() override;
  void Update() override;

 private:
  float _lifeTimer = 0;
  float _fadeTimer = 0;
  engine::Handle<engine::DecalProjector> _decalProjector;
};

class BloodDecal : public engine::Behaviour {
  ZV_TYPE(BloodDecal, engine::Behaviour)

 public:
  std::vector<engine::Handle<engine::Material>> materials;

 protected:
  void Start() override;

 private:
  engine::Handle<engine::DecalProjector> _decalProjector;
};

}  // namespace game
