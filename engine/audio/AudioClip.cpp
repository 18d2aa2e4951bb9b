#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <mutex>
#include <unordered_map>

#include "engine/assets/Resources.h"
#include "engine/audio/detail/System.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

std::mutex g_cacheMutex;
std::unordered_map<std::string, std::shared_ptr<AudioClip>>& Cache() {
  static std::unordered_map<std::string, std::shared_ptr<AudioClip>> cache;
  return cache;
}

// Decodes the whole file to floats; empty with `error` set when it cannot.
bool Decode(const std::string& file, int& channels, int& rate, std::vector<float>& out, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (!f) {
    error = sf_strerror(nullptr);
    return false;
  }
  bool ok = true;
  if (info.channels < 1 || info.channels > 2) {
    error = "it has " + std::to_string(info.channels) + " channels; mono or stereo only";
    ok = false;
  } else if (info.samplerate <= 0) {
    error = "it has no sample rate";
    ok = false;
  } else {
    out.resize(static_cast<std::size_t>(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(f, out.data(), info.frames);
    out.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * info.channels);
    channels = info.channels;
    rate = info.samplerate;
  }
  sf_close(f);
  return ok;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> samples) {
  auto clip = std::shared_ptr<AudioClip>(new AudioClip());
  clip->name_ = std::move(name);
  if (channels < 1 || channels > 2 || frequency <= 0) {
    Debug::LogError("audio: the clip \"" + clip->name_ + "\" needs 1 or 2 channels and a positive rate; it stays silent");
    return clip;
  }
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(channels));
  clip->samples_ = std::move(samples);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
  std::lock_guard lock(g_cacheMutex);
  auto& cache = Cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  auto clip = std::shared_ptr<AudioClip>(new AudioClip());
  clip->name_ = path;
  std::string file = Resources::RawFilePath(path);
  std::string error;
  if (file.empty()) {
    Debug::LogError("cannot read the sound \"" + path + "\": the path leaves the resources root");
  } else if (!Decode(file, clip->channels_, clip->frequency_, clip->samples_, error)) {
    Debug::LogError("cannot read the sound \"" + path + "\": " + error);
    clip->samples_.clear();
  }
  cache[path] = clip;
  return clip;
}

void AudioClip::ClearCache() {
  std::lock_guard lock(g_cacheMutex);
  Cache().clear();
}

void AudioClip::Uncache(const std::string& path) {
  std::lock_guard lock(g_cacheMutex);
  Cache().erase(path);
}

AudioClip::~AudioClip() {
  if (buffer_ && bufferGeneration_ == audio_detail::System::Get().generation()) {
    audio_detail::System::Get().DeleteBuffer(buffer_);
  }
}

unsigned AudioClip::MixerBuffer() const {
  auto& sys = audio_detail::System::Get();
  if (bufferGeneration_ != sys.generation()) {
    buffer_ = sys.MakeBuffer(*this);
    bufferGeneration_ = sys.generation();
  }
  return buffer_;
}

bool ReadValue(std::shared_ptr<AudioClip>& v, const Json& j, ReadContext& ctx) {
  if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
    v.reset();
    return true;
  }
  if (!j.is_string()) {
    ctx.Error("expected the path of a sound file or null");
    return false;
  }
  v = AudioClip::Load(j.get<std::string>());
  return true;
}

void WriteValue(const std::shared_ptr<AudioClip>& v, Json& j, WriteContext&) {
  if (v) {
    j = v->name();
  } else {
    j = nullptr;
  }
}

}  // namespace engine
