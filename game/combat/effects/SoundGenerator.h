#pragma once
// Sound generators: play a template sound at a position through a pool of
// sources, or (SoundGenerator) a named effect through the sound manager.
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectPool.h"

namespace engine {
class AudioSource;
class Transform;
}  // namespace engine

namespace game {

class PooledSound;

// The template source (clip and settings) sits on the generator's own object;
// each Play takes a "Sound" child of the root given to ManualStart.
class SoundGeneratorBase : public engine::Behaviour {
  ZV_TYPE(SoundGeneratorBase, engine::Behaviour)

 public:
  virtual void ManualStart(engine::Transform* root);
  virtual void Play(engine::Vector3 position);

  int PlayCount() const { return _playCount; }
  // How many "Sound" objects the pool has made and how many wait in it.
  int SoundCount() const;
  int IdleSoundCount() const;

 protected:
  engine::Handle<engine::AudioSource> AudioSource;
  int _playCount = 0;

 private:
  using Pool = engine::ObjectPool<engine::Handle<PooledSound>>;
  std::shared_ptr<Pool> _audioSourcePool;
  bool _warnedNoSource = false;
};

// Plays `seName` through the sound manager's effect channels.
class SoundGenerator : public SoundGeneratorBase {
  ZV_TYPE(SoundGenerator, SoundGeneratorBase)

 public:
  std::string seName;
  float volume = 0;  // decibels
  float minPitch = 0;
  float maxPitch = 0;  // the pitch is 1 plus a random value in [minPitch, maxPitch]

  void ManualStart(engine::Transform* root) override;
  void Play(engine::Vector3 position) override;
  // For scene events: plays where the generator is.
  void PlayHere();

 private:
  bool _warnedNoManager = false;
};

}  // namespace game
