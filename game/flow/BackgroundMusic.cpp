/*
 * Waits in a routine for the sound manager, then asks it to play the named music with the set
 * volume and fade-in; an empty name starts no routine.
 */
#include "game/flow/BackgroundMusic.h"

#include "engine/core/Fields.h"
#include "framework/sound/SoundManager.h"

namespace game {

ZV_DEFINE_TYPE(BackgroundMusic)
void BackgroundMusic::Describe(engine::Fields<BackgroundMusic>& f) {
  f.Field("bgmName", &BackgroundMusic::bgmName)
      .Field("volume", &BackgroundMusic::volume)
      .Field("fadeInDuration", &BackgroundMusic::fadeInDuration);
}

void BackgroundMusic::Start() {
  if (!bgmName.empty()) StartRoutine(CoPlay());
}

engine::Routine BackgroundMusic::CoPlay() {
  // The system service starts the manager during the game driver's start.
  co_await engine::WaitUntil([] { return Zorvane::SoundManager::Instance != nullptr; });
  // Instance is set by now, whichever object started first.
  Zorvane::SoundManager::Instance->PlayBgm(bgmName, volume, true, 0, fadeInDuration);
}

}  // namespace game
