#pragma once
// A pooled sound generator that draws a random pitch around the template's.
#include "game/combat/effects/SoundGenerator.h"

namespace game {

class SoundGenerator021 : public SoundGeneratorBase {
  ZV_TYPE(SoundGenerator021, SoundGeneratorBase)

 public:
  float minPitch = -0.2f;
  float maxPitch = 0.5f;

  void ManualStart(engine::Transform* root) override;
  // Sets the template's pitch to the start pitch plus a value in
  // [minPitch, maxPitch]; only sources the pool makes from then on copy it.
  void Play(engine::Vector3 position) override;

 private:
  float _initialPitch = 1;
};

// Plays the generator on its object where a projectile hits the object.
class HitSound : public engine::Behaviour {
  ZV_TYPE(HitSound, engine::Behaviour)

 public:
  void OnCollisionEnter(const engine::Collision& collision) override;

 protected:
  void Start() override;

 private:
  engine::Handle<SoundGeneratorBase> _soundGeneratorBase;
};

}  // namespace game
