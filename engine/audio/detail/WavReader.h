#pragma once
// A small reader of RIFF/WAVE files: integer PCM of 8, 16, 24 or 32 bits and
// 32-bit float, mono or stereo, to floats in -1..1. The browser build decodes
// its sounds with it (there is no libsndfile for WebAssembly).
#include <cstdint>
#include <string>
#include <vector>

namespace engine::audio_detail {

struct WavData {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;  // interleaved
};

// False with `error` set on anything it cannot read safely (short, damaged or
// unsupported files); a truncated data chunk gives the whole frames it holds.
bool ReadWav(const std::vector<std::uint8_t>& bytes, WavData& out, std::string& error);

}  // namespace engine::audio_detail
