/*
 * Turns sound files or raw samples into shared clips of interleaved float samples, and gives each
 * clip a mixer buffer when it is first played. Loading looks in a cache keyed by path, then
 * resolves the path and decodes with libsndfile, or in the browser with a WAV reader and
 * stb_vorbis. One mutex guards the cache. Clips remember which generation of the output made their
 * buffer, so reopening the output makes them build a new one from the samples they keep. Settings
 * store a clip as its name.
 */
#include "engine/audio/AudioClip.h"

#ifdef __EMSCRIPTEN__
#define STB_VORBIS_HEADER_ONLY  // the implementation is in the stb library
#include <stb_vorbis.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/audio/detail/WavReader.h"
#else
#include <sndfile.h>
#endif

#include <mutex>
#include <unordered_map>

#include "engine/assets/Resources.h"
#include "engine/audio/detail/System.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Load holds this through the whole decode, so two threads asking for one path decode it once,
// while loads of other paths wait too. The clip destructor must not take it, since clearing the
// cache can destroy clips under the lock.
std::mutex g_cacheMutex;
std::unordered_map<std::string, std::shared_ptr<AudioClip>>& Cache() {
  static std::unordered_map<std::string, std::shared_ptr<AudioClip>> cache;
  return cache;
}

// Decodes the whole file to floats; empty with `error` set when it cannot.
#ifdef __EMSCRIPTEN__
// No libsndfile in the browser: WAV by our reader, Ogg Vorbis by stb_vorbis.
bool Decode(const std::string& file, int& channels, int& rate, std::vector<float>& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "it cannot be opened";
    return false;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first four bytes choose the decoder, not the file extension.
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "OggS")) {
    int ch = 0, hz = 0;
    short* pcm = nullptr;
    int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &ch, &hz, &pcm);
    if (frames < 0 || !pcm) {
      error = "it is a damaged Ogg Vorbis file";
      return false;
    }
    if (ch < 1 || ch > 2) {
      std::free(pcm);
      error = "it has " + std::to_string(ch) + " channels; mono or stereo only";
      return false;
    }
    out.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(ch));
    // Maps 16-bit values to -1..1: -32768 gives -1 and 16384 gives 0.5.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(pcm[i]) / 32768.0f;
    std::free(pcm);
    channels = ch;
    rate = hz;
    return true;
  }
  audio_detail::WavData wav;
  if (!audio_detail::ReadWav(bytes, wav, error)) return false;
  channels = wav.channels;
  rate = wav.rate;
  out = std::move(wav.samples);
  return true;
}
#else
bool Decode(const std::string& file, int& channels, int& rate, std::vector<float>& out, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (!f) {
    // There is no handle after a failed open; a null one asks libsndfile for the error of that
    // last open.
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
    // The header may promise more frames than the file holds. If a stereo file declares 1000 and
    // 900 are read, the vector shrinks from 2000 to 1800 floats.
    out.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * info.channels);
    channels = info.channels;
    rate = info.samplerate;
  }
  sf_close(f);
  return ok;
}
#endif

}  // namespace

// Never returns null: bad arguments give an empty clip that keeps the default format.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> samples) {
  auto clip = std::shared_ptr<AudioClip>(new AudioClip());
  clip->name_ = std::move(name);
  if (channels < 1 || channels > 2 || frequency <= 0) {
    Debug::LogError("audio: the clip \"" + clip->name_ + "\" needs 1 or 2 channels and a positive rate; it stays silent");
    return clip;
  }
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  // Drops a partial last frame: 7 stereo samples become 6.
  samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(channels));
  clip->samples_ = std::move(samples);
  return clip;
}

// Failures are cached as empty clips as well, so a bad path is logged once and not read again
// until it is uncached.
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

// Holders keep the old clip, so it and a newly loaded one can exist side by side.
void AudioClip::Uncache(const std::string& path) {
  std::lock_guard lock(g_cacheMutex);
  Cache().erase(path);
}

AudioClip::~AudioClip() {
  // A buffer of an earlier generation went with its output, and its number may now belong to
  // another clip.
  if (buffer_ && bufferGeneration_ == audio_detail::System::Get().generation()) {
    audio_detail::System::Get().DeleteBuffer(buffer_);
  }
}

unsigned AudioClip::MixerBuffer() const {
  auto& sys = audio_detail::System::Get();
  // The clip starts at generation 0 and the system at 1, so the first call always builds. A result
  // of 0 is remembered too, so a refused clip is not retried until the output reopens or closes.
  if (bufferGeneration_ != sys.generation()) {
    buffer_ = sys.MakeBuffer(*this);
    bufferGeneration_ = sys.generation();
  }
  return buffer_;
}

// Null and an empty string both clear the field. An unreadable file still counts as success and
// gives an empty clip.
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
    // The name is a resource path for clips from Load; a clip from Create writes whatever name it
    // was given.
    j = v->name();
  } else {
    j = nullptr;
  }
}

}  // namespace engine
