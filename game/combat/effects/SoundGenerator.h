#pragma once
// Plays a weapon's or a prop's sound effect at a position.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Transform;
}

namespace game {

class SoundGeneratorBase : public engine::Behaviour {
  ZV_TYPE(SoundGeneratorBase, engine::Behaviour)

 public:
  virtual void ManualStart(engine::Transform* root);
  virtual void Play(engine::Vector3 position);

  int PlayCount() const { return _playCount; }

 protected:
  int _playCount = 0;
};

// Plays `seName` through the sound manager's effect channels.
class SoundGenerator : public SoundGeneratorBase {
  ZV_TYPE(SoundGenerator, SoundGeneratorBase)

 public:
  std::string seName;
  float volume = 0;  // decibels
  float minPitch = 0;
  float maxPitch = 0;  // the pitch is 1 plus a random value in [minPitch, maxPitch]

  void Play(engine::Vector3 position) override;
  // For scene events: plays where the generator is.
  void PlayHere();

 private:
  bool _warnedNoManager = false;
};

}  // namespace game
