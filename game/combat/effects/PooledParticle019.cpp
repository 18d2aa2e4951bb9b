/*
 * Spots the frame on which a particle effect goes from playing to stopped and then releases the
 * object to its pool. The flag _sawPlaying links the frames: LateUpdate sets it, and enabling or
 * restarting clears it.
 */
#include "game/combat/effects/PooledParticle019.h"

#include "engine/core/Fields.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"

namespace game {

ZV_DEFINE_TYPE(PooledParticle019)
void PooledParticle019::Describe(engine::Fields<PooledParticle019>&) {}

void PooledParticle019::OnEnable() { _sawPlaying = false; }

void PooledParticle019::Restart() {
  _sawPlaying = false;
  if (auto* ps = GetComponent<engine::ParticleSystem>()) {
    ps->Stop();
    ps->Clear();
    ps->Play();
  }
}

void PooledParticle019::LateUpdate() {
  auto* ps = GetComponent<engine::ParticleSystem>();
  bool playing = ps && ps->isPlaying();
  if (playing) {
    _sawPlaying = true;
    return;
  }
  // Only a stop after playing counts: a fresh take may not have started yet.
  if (!_sawPlaying) return;
  // Cleared before the release, so one stop leads to one Release.
  _sawPlaying = false;
  if (auto pool = _pool.lock()) {
    pool->Release(engine::Handle<PooledParticle019>(this));
  } else {
    // The pool is gone or was never given: the object only goes inactive.
    gameObject()->SetActive(false);
  }
}

}  // namespace game
