/*
 * Varies the pitch of pooled sounds and triggers them from collisions. HitSound starts whichever
 * generator shares its object, then calls its Play at the first contact point of a projectile hit.
 * SoundGenerator021 shifts the template's pitch before handing over to the base class.
 */
#include "game/combat/effects/SoundGenerator021.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "game/combat/ProjectileBase.h"

namespace game {

ZV_DEFINE_TYPE(SoundGenerator021)
void SoundGenerator021::Describe(engine::Fields<SoundGenerator021>& f) {
  f.Field("minPitch", &SoundGenerator021::minPitch).Field("maxPitch", &SoundGenerator021::maxPitch);
}

void SoundGenerator021::ManualStart(engine::Transform* root) {
  SoundGeneratorBase::ManualStart(root);
  // Kept apart from the template so that Play's offsets do not add up from shot to shot.
  if (AudioSource) _initialPitch = AudioSource->pitch;
}

void SoundGenerator021::Play(engine::Vector3 position) {
  // Must come before the base Play, which may make a sound that copies this pitch. A start pitch
  // of 1 and the default limits give 0.8 to 1.5.
  if (AudioSource) AudioSource->pitch = _initialPitch + engine::Random::Range(minPitch, maxPitch);
  SoundGeneratorBase::Play(position);
}

ZV_DEFINE_TYPE(HitSound)
void HitSound::Describe(engine::Fields<HitSound>&) {}

void HitSound::Start() {
  _soundGeneratorBase = GetComponent<SoundGeneratorBase>();
  if (_soundGeneratorBase) _soundGeneratorBase->ManualStart(transform());
}

void HitSound::OnCollisionEnter(const engine::Collision& collision) {
  // Without a contact there is no point to play at.
  if (!_soundGeneratorBase || !collision.collider || collision.contacts.empty()) return;
  if (!collision.collider->GetComponent<ProjectileBase>()) return;
  _soundGeneratorBase->Play(collision.contacts.front().point);
}

}  // namespace game
