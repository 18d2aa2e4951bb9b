#pragma once
// One pooled sound source: plays at a point and goes back to its pool once
// the clip has ended.
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectPool.h"

namespace engine {
class AudioSource;
}

namespace game {

class PooledSound;
using SoundPool = engine::ObjectPool<engine::Handle<PooledSound>>;

class PooledSound : public engine::Behaviour {
  ZV_TYPE(PooledSound, engine::Behaviour)

 public:
  // Copies the template's sound settings onto the source on this object,
  // once: later changes to the template reach only sources made after them.
  void ManualStart(const engine::AudioSource* audioSource, std::weak_ptr<SoundPool> pool);
  // Moves here, plays from the start and returns to the pool when done.
  void Play(engine::Vector3 position);

  engine::AudioSource* AudioSource() const { return _audioSource.get(); }

 private:
  engine::Routine CoReleaseWhenDone();
  void ReturnToPool();

  engine::Handle<engine::AudioSource> _audioSource;
  float _templateVolume = 1;
  std::weak_ptr<SoundPool> _audioSourcePool;
};

}  // namespace game
