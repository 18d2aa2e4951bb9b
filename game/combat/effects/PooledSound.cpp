#include "game/combat/effects/PooledSound.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "framework/sound/SoundManager.h"

namespace game {

ZV_DEFINE_TYPE(PooledSound)
void PooledSound::Describe(engine::Fields<PooledSound>&) {}

void PooledSound::ManualStart(const engine::AudioSource* audioSource, std::weak_ptr<SoundPool> pool) {
  _audioSourcePool = std::move(pool);
  _audioSource = GetComponent<engine::AudioSource>();
  if (!_audioSource || !audioSource) return;
  engine::AudioSource* s = _audioSource.get();
  s->clip = audioSource->clip;
  s->volume = audioSource->volume;
  _templateVolume = audioSource->volume;
  s->pitch = audioSource->pitch;
  s->spatialBlend = audioSource->spatialBlend;
  s->minDistance = audioSource->minDistance;
  s->maxDistance = audioSource->maxDistance;
}

void PooledSound::Play(engine::Vector3 position) {
  transform()->SetPosition(position);
  if (_audioSource) {
    // Effects follow the sound manager's master and effect levels, so a
    // muted game stays muted.
    if (auto* manager = Zorvane::SoundManager::Instance) {
      float db = manager->MasterVolume() + manager->SeVolume();
      _audioSource->volume = db <= manager->SilenceThresholdDb() ? 0 : _templateVolume * engine::DecibelToLinear(db);
    }
    _audioSource->Play();
  }
  StartRoutine(CoReleaseWhenDone());
}

engine::Routine PooledSound::CoReleaseWhenDone() {
  // Checked at once, so a source without a clip goes back the same frame.
  while (_audioSource && _audioSource->isPlaying()) co_await engine::NextFrame();
  ReturnToPool();
}

void PooledSound::ReturnToPool() {
  if (auto pool = _audioSourcePool.lock()) {
    pool->Release(engine::Handle<PooledSound>(this));
  } else {
    // Its generator has gone (a weapon started again): nothing will take it.
    engine::Destroy(gameObject());
  }
}

}  // namespace game
