#pragma once
// Starts the game's music loop once the sound manager is running.
#include <string>

#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace game {

class BackgroundMusic : public engine::Behaviour {
  ZV_TYPE(BackgroundMusic, engine::Behaviour)

 public:
  std::string bgmName = "Music_Main";
  float volume = -6;  // dB
  float fadeInDuration = 1;

 protected:
  void Start() override;

 private:
  engine::Routine CoPlay();
};

}  // namespace game
