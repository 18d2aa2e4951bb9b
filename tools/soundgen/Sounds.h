#pragma once
#include <string>
#include <vector>

#include "Synth.h"

namespace soundgen {

struct Sound {
  std::string name;  // file name without extension
  bool music;        // music loops are OGG Vorbis and loop seamlessly
  Buffer (*make)();
};

const std::vector<Sound>& AllSounds();

}  // namespace soundgen
