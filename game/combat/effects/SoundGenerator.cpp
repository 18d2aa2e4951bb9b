#include "game/combat/effects/SoundGenerator.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Transform.h"
#include "framework/sound/SoundManager.h"

namespace game {

ZV_DEFINE_TYPE(SoundGeneratorBase)
void SoundGeneratorBase::Describe(engine::Fields<SoundGeneratorBase>&) {}

void SoundGeneratorBase::ManualStart(engine::Transform*) {}
void SoundGeneratorBase::Play(engine::Vector3) { ++_playCount; }

ZV_DEFINE_TYPE(SoundGenerator)
void SoundGenerator::Describe(engine::Fields<SoundGenerator>& f) {
  f.Field("seName", &SoundGenerator::seName)
      .Field("volume", &SoundGenerator::volume)
      .Field("minPitch", &SoundGenerator::minPitch)
      .Field("maxPitch", &SoundGenerator::maxPitch)
      .Method("PlayHere", &SoundGenerator::PlayHere);
}

void SoundGenerator::PlayHere() { Play(transform()->position()); }

void SoundGenerator::Play(engine::Vector3 position) {
  SoundGeneratorBase::Play(position);
  if (seName.empty()) return;
  auto* manager = Zorvane::SoundManager::Instance;
  if (!manager) {
    // Tests and the weapon rack's preview may run without sound.
    if (!_warnedNoManager) engine::Debug::LogWarning("SoundGenerator: no sound manager; '" + seName + "' is silent");
    _warnedNoManager = true;
    return;
  }
  float pitch = 1 + (maxPitch > minPitch ? engine::Random::Range(minPitch, maxPitch) : minPitch);
  manager->PlaySe(seName, volume, false, false, pitch);
}

}  // namespace game
