/*
 * Picks a clip, volume, pitch and delay at random and passes them to the running SoundManager.
 * OnEnable does this by itself unless manual is set.
 */
#include "framework/sound/SoundPlayer.h"

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "framework/sound/SoundManager.h"

namespace Zorvane {

ZV_DEFINE_TYPE(SoundPlayer)
void SoundPlayer::Describe(engine::Fields<SoundPlayer>& f) {
  f.Field("clipNames", &SoundPlayer::clipNames)
      .Field("volumeMin", &SoundPlayer::volumeMin)
      .Field("volumeMax", &SoundPlayer::volumeMax)
      .Field("pitchMin", &SoundPlayer::pitchMin)
      .Field("pitchMax", &SoundPlayer::pitchMax)
      .Field("delayMin", &SoundPlayer::delayMin)
      .Field("delayMax", &SoundPlayer::delayMax)
      .Field("manual", &SoundPlayer::manual)
      .Method("Play", &SoundPlayer::Play);
}

void SoundPlayer::OnEnable() {
  if (!manual) Play();
}

void SoundPlayer::Play() {
  SoundManager* manager = SoundManager::Instance;
  // Before the manager has started the call is simply dropped, and an empty list has no index to
  // draw.
  if (!manager || clipNames.empty()) return;
  const std::string& name = clipNames[engine::Random::Range(0, static_cast<int>(clipNames.size()))];
  float volume = engine::Random::Range(volumeMin, volumeMax);
  float pitch = engine::Random::Range(pitchMin, pitchMax);
  float delay = engine::Random::Range(delayMin, delayMax);
  // The fourth argument is stopSame: playing a name that is still sounding restarts it instead of
  // taking a second channel.
  manager->PlaySe(name, volume, false, true, pitch, delay, false);
}

}  // namespace Zorvane
