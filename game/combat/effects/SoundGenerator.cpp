/*
 * Plays hit and shot sounds in two ways. SoundGeneratorBase builds a pool in ManualStart and takes
 * a PooledSound from it on Play; that sound copies the template source when it is made and finds
 * its own way back. SoundGenerator replaces both methods and passes a named effect to the sound
 * manager, sharing only the play count. The base stays silent until ManualStart has run.
 */
#include "game/combat/effects/SoundGenerator.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "framework/sound/SoundManager.h"
#include "game/combat/effects/PooledSound.h"

namespace game {

namespace {
constexpr int kSoundPoolMaxSize = 10000;
}

ZV_DEFINE_TYPE(SoundGeneratorBase)
void SoundGeneratorBase::Describe(engine::Fields<SoundGeneratorBase>&) {}

// A second call builds a new pool. Sounds still playing from the old one find their weak link dead
// when they end and destroy themselves.
void SoundGeneratorBase::ManualStart(engine::Transform* root) {
  AudioSource = GetComponent<engine::AudioSource>();
  if (!AudioSource && !_warnedNoSource) {
    engine::Debug::LogWarning("SoundGeneratorBase: '" + gameObject()->name() + "' has no audio source; it is silent");
    _warnedNoSource = true;
  }
  // Held as a handle because the pool's callback uses the root long after this call returns.
  engine::Handle<engine::Transform> rootHandle(root ? root : transform());
  // The pool outlives nothing it hands out: sounds hold only a weak link.
  _audioSourcePool = std::make_shared<Pool>(
      [this, rootHandle]() -> engine::Handle<PooledSound> {
        engine::World* world = engine::World::Current();
        // The empty handle is allowed for: the callbacks below and Play test for it.
        if (!world) return nullptr;
        engine::GameObject* go = world->CreateGameObject("Sound", rootHandle.get());
        auto* source = go->AddComponent<engine::AudioSource>();
        // Only PooledSound::Play should start the source, once it has been moved to its position.
        source->playOnAwake = false;
        auto* sound = go->AddComponent<PooledSound>();
        // The pool is read through `this` when the callback runs, so a new sound is linked to the
        // pool the generator holds at that time.
        sound->ManualStart(AudioSource.get(), _audioSourcePool);
        return sound;
      },
      [](engine::Handle<PooledSound>& s) {
        // The object must be active before PooledSound::Play starts the routine that brings it
        // back.
        if (s) s->gameObject()->SetActive(true);
      },
      [](engine::Handle<PooledSound>& s) {
        if (s) s->gameObject()->SetActive(false);
      },
      [](engine::Handle<PooledSound>& s) {
        if (s) engine::Destroy(s->gameObject());
      },
      true, kSoundPoolMaxSize);
}

void SoundGeneratorBase::Play(engine::Vector3 position) {
  // Counts requests, not sounds heard: it rises even when the generator is silent.
  ++_playCount;
  if (!_audioSourcePool || !AudioSource) return;
  if (PooledSound* sound = _audioSourcePool->Get().get()) sound->Play(position);
}

int SoundGeneratorBase::SoundCount() const { return _audioSourcePool ? _audioSourcePool->CountAll() : 0; }
int SoundGeneratorBase::IdleSoundCount() const { return _audioSourcePool ? _audioSourcePool->CountInactive() : 0; }

ZV_DEFINE_TYPE(SoundGenerator)
void SoundGenerator::Describe(engine::Fields<SoundGenerator>& f) {
  f.Field("seName", &SoundGenerator::seName)
      .Field("volume", &SoundGenerator::volume)
      .Field("minPitch", &SoundGenerator::minPitch)
      .Field("maxPitch", &SoundGenerator::maxPitch)
      .Method("PlayHere", &SoundGenerator::PlayHere);
}

// The sound manager owns its sources; no pool is needed.
void SoundGenerator::ManualStart(engine::Transform*) {}

void SoundGenerator::PlayHere() { Play(transform()->position()); }

// The position is ignored, since PlaySe is given none.
void SoundGenerator::Play(engine::Vector3) {
  ++_playCount;
  if (seName.empty()) return;
  auto* manager = Zorvane::SoundManager::Instance;
  if (!manager) {
    // Tests and the weapon rack's preview may run without sound.
    if (!_warnedNoManager) engine::Debug::LogWarning("SoundGenerator: no sound manager; '" + seName + "' is silent");
    _warnedNoManager = true;
    return;
  }
  // A range of -0.1 to 0.1 gives pitches from 0.9 to 1.1. Equal or reversed limits skip the draw
  // and give 1 + minPitch, so the defaults play at 1.
  float pitch = 1 + (maxPitch > minPitch ? engine::Random::Range(minPitch, maxPitch) : minPitch);
  manager->PlaySe(seName, volume, false, false, pitch);
}

}  // namespace game
