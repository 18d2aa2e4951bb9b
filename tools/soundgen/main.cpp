// zv_soundgen [ASSETS_DIR]: synthesises the game's sounds into ASSETS_DIR/Sounds
// (the source tree's assets by default) with a manifest, and prints each
// sound's length, peak and loudness.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "Sounds.h"

namespace {

using soundgen::Buffer;

// Returns true only if the file opened and took every sample. With one channel a frame is one
// sample, so the frame count can be compared with b.size().
bool Write(const std::string& path, const Buffer& b, bool vorbis) {
  SF_INFO info{};
  info.samplerate = soundgen::kRate;
  info.channels = 1;
  info.format = vorbis ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    // With no handle to ask, a null argument fetches the error of the failed open.
    std::fprintf(stderr, "zv_soundgen: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  sf_count_t written = 0;
  if (vorbis) {
    double quality = 0.3;
    // The encoder takes its quality setting only before the first audio is written.
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    written = sf_writef_float(f, b.data(), static_cast<sf_count_t>(b.size()));
  } else {
    // Our own rounding, so the file does not depend on the library's.
    std::vector<short> pcm(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
      // Clamping first keeps the value within a short. Scaling by 32767 is symmetric, so -1
      // becomes -32767 and 0.5 becomes 16384.
      pcm[i] = static_cast<short>(std::lround(std::clamp(b[i], -1.0f, 1.0f) * 32767.0f));
    }
    written = sf_writef_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  }
  sf_close(f);
  return written == static_cast<sf_count_t>(b.size());
}

// Amplitude to decibels: 0.5 gives about -6.02. Silence has no logarithm, so it reports -120.
double Db(double v) { return v > 0 ? 20.0 * std::log10(v) : -120.0; }

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path assets = argc > 1 ? fs::path(argv[1]) : fs::path(ZV_SOURCE_ASSETS_DIR);
  fs::path dir = assets / "Sounds";
  std::error_code ec;
  // The error code keeps this from throwing; if the folder is missing, the writes below fail and
  // report it.
  fs::create_directories(dir, ec);
  nlohmann::ordered_json manifest;
  manifest["generatedBy"] = "tools/soundgen";
  manifest["sampleRate"] = soundgen::kRate;
  manifest["sounds"] = nlohmann::ordered_json::array();
  bool ok = true;
  std::printf("%-16s %7s %8s %8s\n", "sound", "seconds", "peak dB", "rms dB");
  for (const soundgen::Sound& s : soundgen::AllSounds()) {
    Buffer b = s.make();
    std::string file = s.name + (s.music ? ".ogg" : ".wav");
    // Write stands left of && so that it still runs after an earlier failure; one bad file does
    // not stop the rest.
    ok = Write((dir / file).string(), b, s.music) && ok;
    double peak = 0, sum = 0;
    for (float v : b) {
      peak = std::max(peak, static_cast<double>(std::fabs(v)));
      sum += static_cast<double>(v) * v;
    }
    double seconds = static_cast<double>(b.size()) / soundgen::kRate;
    // RMS is the square root of the mean squared sample, a measure of average level beside the
    // peak.
    std::printf("%-16s %7.3f %8.2f %8.2f\n", s.name.c_str(), seconds, Db(peak), Db(std::sqrt(sum / b.size())));
    nlohmann::ordered_json e;
    e["name"] = s.name;
    e["file"] = "Sounds/" + file;
    e["kind"] = s.music ? "music" : "effect";
    e["loop"] = s.music;
    // Rounds to whole milliseconds, so 1.23456 is stored as 1.235.
    e["seconds"] = std::round(seconds * 1000.0) / 1000.0;
    manifest["sounds"].push_back(e);
  }
  std::ofstream out(dir / "manifest.json");
  out << manifest.dump(2) << "\n";
  // A failed open leaves the stream in a failed state too, so this one test covers both opening
  // and writing.
  if (!out) {
    std::fprintf(stderr, "zv_soundgen: cannot write the manifest\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
