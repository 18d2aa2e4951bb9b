#pragma once
// Plays one effect, picked at random from a list, through the sound manager:
// when enabled (unless manual) and on Play.
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"

namespace Zorvane {

class SoundPlayer : public engine::Behaviour {
  ZV_TYPE(SoundPlayer, engine::Behaviour)

 public:
  std::vector<std::string> clipNames;
  float volumeMin = 0;  // dB
  float volumeMax = 0;
  float pitchMin = 1;
  float pitchMax = 1;
  float delayMin = 0;  // seconds
  float delayMax = 0;
  bool manual = false;

  void Play();

 protected:
  void OnEnable() override;
};

}  // namespace Zorvane
