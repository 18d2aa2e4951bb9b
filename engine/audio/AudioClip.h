#pragma once
// Decoded PCM, mono or stereo, loaded from WAV or OGG below the resources
// root and cached by path. Components name clips by path in assets:
//   "clip": "Sounds/Shot_Pistol.wav"
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

struct ReadContext;
struct WriteContext;

class AudioClip {
 public:
  // A missing or unreadable file gives one log line and an empty clip (silent).
  static std::shared_ptr<AudioClip> Load(const std::string& path);
  // From interleaved samples in -1..1.
  static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency, std::vector<float> samples);
  static void ClearCache();
  // Forgets the cached clip of this path, so its samples go once the last
  // holder lets go; the next Load reads the file again.
  static void Uncache(const std::string& path);

  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  int frameCount() const { return channels_ > 0 ? static_cast<int>(samples_.size()) / channels_ : 0; }
  float length() const { return frequency_ > 0 ? static_cast<float>(frameCount()) / frequency_ : 0.0f; }
  bool empty() const { return frameCount() == 0; }
  const std::vector<float>& samples() const { return samples_; }  // interleaved

  // The mixer's buffer for this clip, made on first use per opened output.
  unsigned MixerBuffer() const;

 private:
  AudioClip() = default;
  std::string name_;
  int channels_ = 1;
  int frequency_ = 22050;
  std::vector<float> samples_;
  mutable unsigned buffer_ = 0;
  mutable unsigned bufferGeneration_ = 0;
};

// Settings fields holding a clip read and write its path.
bool ReadValue(std::shared_ptr<AudioClip>& v, const Json& j, ReadContext& ctx);
void WriteValue(const std::shared_ptr<AudioClip>& v, Json& j, WriteContext& ctx);

}  // namespace engine
