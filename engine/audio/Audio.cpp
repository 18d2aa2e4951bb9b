// The mixer on OpenAL Soft: device, voices and the per-frame sync.
#include "engine/audio/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/audio/detail/System.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

// The scale is amplitude, so each 20 dB down divides by ten: -20 gives 0.1 and -6 gives 10^-0.3,
// about 0.5. Just above -80 the result is still about 0.0001; at -80 it drops to exactly 0.
float DecibelToLinear(float decibels) {
  if (!(decibels > Audio::kSilenceDb)) return 0.0f;  // also NaN
  if (decibels >= 0.0f) return 1.0f;
  return std::pow(10.0f, decibels / 20.0f);
}

// 0.5 gives 20 * log10(0.5), about -6 dB. 0.00001 would give -100 and is raised to -80, so values
// below 0.0001 do not survive a round trip. NaN fails the first comparison and counts as silence.
float LinearToDecibel(float linear) {
  if (!(linear > 0.0f)) return Audio::kSilenceDb;
  if (linear >= 1.0f) return 0.0f;
  return std::max(Audio::kSilenceDb, 20.0f * std::log10(linear));
}

namespace audio_detail {
namespace {

ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

// Extension functions are looked up at run time. Either all three pointers are set or all are
// null, so testing open is enough.
struct LoopbackFns {
  LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
};

const LoopbackFns& Loopback() {
  // The lookup runs once, on first use, and its result, found or not, holds for the rest of the
  // run.
  static const LoopbackFns fns = [] {
    LoopbackFns f;
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
      f.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
      f.formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
          alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
      f.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
      if (!f.open || !f.formatSupported || !f.render) f = {};
    }
    return f;
  }();
  return fns;
}

// Per world: the sync hook, registered once.
struct WorldAudio {
  int hook = 0;
};

}  // namespace

// Null while the component has no game object, or its object has no scene; callers store that null
// and must cope with it.
World* WorldOf(const Component& c) {
  Scene* scene = c.gameObject() ? c.gameObject()->scene() : nullptr;
  return scene ? scene->world() : nullptr;
}

// Never destroyed: cached clips may outlive every other static.
System& System::Get() {
  static System* system = new System();
  return *system;
}

// A failed open leaves context_ null but keeps the requested mode_, so Reset tries the same output
// again and the sources meanwhile run on their clocks.
bool System::Open(AudioOutput mode) {
  // This sets mode_ to None, so the new mode must be stored after it.
  Close();
  mode_ = mode;
  if (mode == AudioOutput::None) return true;
  ALCdevice* dev = nullptr;
  std::vector<ALCint> attrs;
  if (mode == AudioOutput::Loopback) {
    const LoopbackFns& lb = Loopback();
    if (!lb.open) {
      Debug::LogError("audio: the loopback output is not available (no ALC_SOFT_loopback); running silent");
      return false;
    }
    dev = lb.open(nullptr);
    if (dev && !lb.formatSupported(dev, Audio::kLoopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
      alcCloseDevice(dev);
      dev = nullptr;
    }
    attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
             ALC_FREQUENCY, Audio::kLoopbackRate};
  } else {
    dev = alcOpenDevice(nullptr);
  }
  if (!dev) {
    Debug::LogWarning(mode == AudioOutput::Device ? "audio: no output device opens; running silent"
                                                  : "audio: the loopback output does not open; running silent");
    return false;
  }
  // Plain stereo panning, so what the mixer writes is predictable.
  attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_FALSE, 0});
  // The attribute list is key and value pairs closed by a single 0, which the insert above adds
  // for both output kinds.
  ALCcontext* ctx = alcCreateContext(dev, attrs.data());
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    Debug::LogWarning("audio: the output opened but its mixer did not start; running silent");
    return false;
  }
  device_ = dev;
  context_ = ctx;
  // Clips compare this number with the one they stored, so a new value makes each of them build a
  // fresh buffer for this output.
  ++generation_;
  stolen_ = 0;
  toldFull_ = false;
  // Levels and panning are ours: no distance model, every source relative
  // to a listener that stays at the origin.
  alDistanceModel(AL_NONE);
  alListenerf(AL_GAIN, DecibelToLinear(masterDb_));
  // Sources hold raw pointers into this vector, so it must not grow or shrink while the output is
  // open.
  voices_.assign(Audio::kMaxVoices, Voice{});
  for (Voice& v : voices_) {
    alGenSources(1, &v.alSource);
    alSourcei(v.alSource, AL_SOURCE_RELATIVE, AL_TRUE);
  }
  if (alGetError() != AL_NO_ERROR) Debug::LogWarning("audio: the mixer gave fewer voices than asked for");
  // Sources that were playing (before a reset, or while there was no output) go on.
  for (AudioSource* s : sources_) {
    // Close left these sources without a voice but with their playhead in clock_, where StartMain
    // picks up. Stopped sources stay silent.
    if (s->state_ != AudioSource::State::Stopped && !s->voice_) {
      bool paused = s->state_ == AudioSource::State::Paused;
      // StartMain always plays, so a paused source is started at its place and then paused again.
      if (StartMain(*s) && paused) PauseMain(*s, true);
    }
  }
  return true;
}

// Playheads are read first, while the voices still exist; then voices, buffers, context and device
// go, in that order.
void System::Close() {
  if (!context_) {
    mode_ = AudioOutput::None;
    return;
  }
  // Playing sources keep their place and go on by the clock until a voice returns.
  for (Voice& v : voices_) {
    if (!v.owner) continue;
    // One-shots have no state in their source to resume from, so they simply end with the output.
    if (!v.oneShot) {
      AudioSource& s = *v.owner;
      if (VoiceSounding(v)) {
        s.clock_ = VoiceOffset(v);
      } else {
        s.state_ = AudioSource::State::Stopped;  // it ended before the frame's sync saw it
        s.clock_ = 0;
      }
      s.voice_ = nullptr;
    }
    alSourceStop(v.alSource);
    // OpenAL refuses to delete a buffer that is still attached to a source, so it is detached
    // before the clip is let go and before the bulk delete below.
    alSourcei(v.alSource, AL_BUFFER, 0);
    v.owner = nullptr;
    // This may drop the last reference to the clip. Its destructor then calls DeleteBuffer, which
    // takes the buffer out of buffers_, so it is not deleted twice.
    v.clip.reset();
  }
  for (Voice& v : voices_) alDeleteSources(1, &v.alSource);
  voices_.clear();
  if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
  buffers_.clear();
  // The context must not be current when it is destroyed, and the device can close only after its
  // context is gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(Ctx(context_));
  alcCloseDevice(Dev(device_));
  context_ = nullptr;
  device_ = nullptr;
  ++generation_;  // every clip's buffer is gone
  mode_ = AudioOutput::None;
}

// Playheads survive through clock_: Close saves them and Open restarts the sources from there.
bool System::Reset() {
  AudioOutput m = mode_;
  return Open(m);
}

bool System::Render(int frames, float* out) {
  // Zero frames succeed in any mode; a negative count fails and leaves out untouched.
  if (frames <= 0) return frames == 0;
  if (!context_ || mode_ != AudioOutput::Loopback) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    return false;
  }
  Loopback().render(Dev(device_), out, frames);
  return true;
}

// NaN becomes full volume. Without an output the level is only stored, and Open applies it.
void System::SetMasterVolume(float db) {
  masterDb_ = std::isnan(db) ? 0.0f : std::clamp(db, Audio::kSilenceDb, 0.0f);
  if (context_) alListenerf(AL_GAIN, DecibelToLinear(masterDb_));
}

int System::activeVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.owner; }));
}

// Gives 0, which means no buffer, when there is no output, the clip is empty or the mixer refuses
// the data.
unsigned System::MakeBuffer(const AudioClip& clip) {
  if (!context_ || clip.empty()) return 0;
  std::vector<ALshort> pcm(clip.samples().size());
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // Clamping comes first so that loud samples cannot wrap round in 16 bits: 1.5 becomes 32767,
    // and -1 becomes -32767.
    pcm[i] = static_cast<ALshort>(std::lround(std::clamp(clip.samples()[i], -1.0f, 1.0f) * 32767.0f));
  }
  ALuint b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(ALshort)), clip.frequency());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b);
    Debug::LogError("audio: the mixer refused the clip \"" + clip.name() + "\"");
    return 0;
  }
  buffers_.push_back(b);
  return b;
}

// Numbers that are not in the current output's list are ignored.
void System::DeleteBuffer(unsigned buffer) {
  auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it == buffers_.end() || !context_) return;
  alDeleteBuffers(1, &buffer);
  buffers_.erase(it);
}

// The extension marks a world that already has its hook. A second hook would advance voiceless
// clocks twice a frame. The delta is unscaled, so time scaling does not change the speed of those
// clocks.
void System::EnsureHook(World* world) {
  if (!world || world->FindExtension<WorldAudio>()) return;
  world->Extension<WorldAudio>().hook = world->AddPhaseHook(
      FramePhase::EndOfFrame, [world] { System::Get().Sync(world, world->time().unscaledDeltaTime); });
}

// Both OnEnable and Play come here, so adding a source twice must do nothing.
void System::AddSource(AudioSource* s) {
  EnsureHook(s->world_);
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

// Voices go first, so that none keeps an owner pointer to a source that is being destroyed.
void System::RemoveSource(AudioSource* s) {
  StopVoices(*s, true);
  std::erase(sources_, s);
}

// List order decides who hears, as ListenerOf takes the first match. A listener that is disabled
// and enabled again goes to the end.
void System::AddListener(AudioListener* l) {
  EnsureHook(l->world_);
  if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void System::RemoveListener(AudioListener* l) { std::erase(listeners_, l); }

// Takes a free voice, else the oldest one-shot. Voices playing a source's main clip are not taken,
// so the result is null when they fill every slot.
Voice* System::Acquire(AudioSource* owner, bool oneShot) {
  if (!context_) return nullptr;
  Voice* pick = nullptr;
  for (Voice& v : voices_) {
    if (!v.owner) {
      pick = &v;
      break;
    }
  }
  if (!pick) {
    for (Voice& v : voices_) {
      if (v.oneShot && (!pick || v.order < pick->order)) pick = &v;
    }
    if (!pick) return nullptr;
    if (!toldFull_) {
      Debug::Log("audio: all " + std::to_string(voices_.size()) + " voices in use; the oldest one-shots give way");
      toldFull_ = true;
    }
    ++stolen_;
    Release(*pick);
  }
  pick->owner = owner;
  pick->oneShot = oneShot;
  pick->order = ++order_;
  return pick;
}

// The owner's pointer is cleared only for its main voice; one-shots are not linked from their
// source. volumeScale returns to 1 because StartMain does not set it.
void System::Release(Voice& v) {
  alSourceStop(v.alSource);
  alSourcei(v.alSource, AL_BUFFER, 0);
  if (v.owner && !v.oneShot && v.owner->voice_ == &v) v.owner->voice_ = nullptr;
  v.owner = nullptr;
  v.clip.reset();
  v.volumeScale = 1.0f;
}

void System::StartVoice(Voice& v, float offset, bool loop) {
  // OpenAL rejects a buffer change on a playing or paused source, so a restarted voice must be
  // stopped first.
  alSourceStop(v.alSource);
  alSourcei(v.alSource, AL_BUFFER, static_cast<ALint>(v.clip->MixerBuffer()));
  alSourcei(v.alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  // Level and panning are set before playback starts, so the first samples do not sound with the
  // previous user's settings.
  ApplyParams(v);
  if (offset > 0) alSourcef(v.alSource, AL_SEC_OFFSET, offset);
  alSourcePlay(v.alSource);
}

// Reuses the voice the source already holds, so playing again restarts the clip instead of
// layering it. On failure the state and clock are untouched, and Sync keeps time for the source.
bool System::StartMain(AudioSource& s) {
  if (!s.clip || s.clip->empty()) return false;
  Voice* v = s.voice_;
  if (!v) v = Acquire(&s, false);
  if (!v) return false;
  v->clip = s.clip;
  s.voice_ = v;
  StartVoice(*v, s.clock_, s.loop);
  return true;
}

// The sound is dropped when no voice can be had. A negative scale mutes it, and NaN or infinity
// counts as 1.
void System::StartOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  Voice* v = Acquire(&s, true);
  if (!v) return;
  v->clip = clip;
  v->volumeScale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f;
  StartVoice(*v, 0.0f, false);
}

void System::StopVoices(AudioSource& s, bool oneShotsToo) {
  for (Voice& v : voices_) {
    if (v.owner == &s && (oneShotsToo || !v.oneShot)) Release(v);
  }
  s.voice_ = nullptr;
}

void System::PauseMain(AudioSource& s, bool pause) {
  if (!s.voice_) return;
  if (pause) {
    alSourcePause(s.voice_->alSource);
  } else {
    // Playing a paused OpenAL source resumes it where it was paused.
    alSourcePlay(s.voice_->alSource);
  }
}

// Paused counts as sounding, or Sync would take a paused voice for an ended one and release it.
bool System::VoiceSounding(const Voice& v) const {
  ALint state = AL_STOPPED;
  alGetSourcei(v.alSource, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING || state == AL_PAUSED;
}

float System::VoiceOffset(const Voice& v) const {
  ALfloat t = 0;
  alGetSourcef(v.alSource, AL_SEC_OFFSET, &t);
  return t;
}

void System::SetVoiceOffset(const Voice& v, float seconds) { alSourcef(v.alSource, AL_SEC_OFFSET, seconds); }

namespace {

// Inverse distance: with a minimum of 2, a distance of 8 gives 2 / 8 = 0.25. The floor on lo
// avoids dividing by zero, and a maximum below the minimum gives 1 at every distance.
float Attenuation(float distance, float minDistance, float maxDistance) {
  float lo = std::max(minDistance, 1e-3f);
  float d = std::min(distance, std::max(lo, maxDistance));
  return d <= lo ? 1.0f : lo / d;
}

}  // namespace

// Without a listener in this world the pose is the origin with no rotation.
System::Pose System::ListenerOf(World* world) const {
  for (AudioListener* l : listeners_) {
    if (l->world_ == world) return {l->transform()->position(), l->transform()->rotation()};
  }
  return {};
}

void System::ApplyParams(Voice& v) {
  const AudioSource& s = *v.owner;
  Pose lp = ListenerOf(s.world_);
  float blend = Mathf::Clamp01(s.spatialBlend);
  // The source's offset in the listener's own axes: for a listener turned to face +X, a source 5
  // units along +X comes out at (0, 0, 5), straight ahead.
  Vector3 rel = Quaternion::Inverse(lp.rotation) * (s.transform()->position() - lp.position);
  float distance = rel.magnitude();
  float gain = s.mute ? 0.0f : Mathf::Clamp01(s.volume) * v.volumeScale;
  // With blend 0.5 and attenuation 0.25 the factor is 0.625, halfway between no falloff and full
  // falloff.
  gain *= Mathf::Lerp(1.0f, Attenuation(distance, s.minDistance, s.maxDistance), blend);
  // Panning turns from straight ahead (2D) toward the true direction (3D).
  Vector3 ahead(0, 0, 1);
  Vector3 dir = distance > 1e-4f ? rel / distance : ahead;
  Vector3 pan = Vector3::Lerp(ahead, dir, blend);
  // At blend 0.5 a source directly behind cancels the ahead vector to zero, which has no direction
  // to normalize.
  if (pan.magnitude() < 1e-3f) pan = ahead;
  pan = pan.normalized();
  // Ours is left-handed with +Z ahead; the mixer looks down -Z.
  alSource3f(v.alSource, AL_POSITION, pan.x, pan.y, -pan.z);
  alSourcef(v.alSource, AL_GAIN, std::isfinite(gain) ? gain : 0.0f);
  float pitch = std::isfinite(s.pitch) ? std::clamp(s.pitch, 0.0f, 10.0f) : 1.0f;
  alSourcef(v.alSource, AL_PITCH, pitch);
  // Lets a change of loop take effect during playback; one-shots stay unlooped.
  if (!v.oneShot) alSourcei(v.alSource, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
}

// Voices are handled first: an ended main clip is marked Stopped there, so the second loop does
// not advance it as a voiceless source.
void System::Sync(World* world, float unscaledDelta) {
  for (Voice& v : voices_) {
    if (!v.owner || v.owner->world_ != world) continue;
    if (!VoiceSounding(v)) {
      if (!v.oneShot) {
        v.owner->state_ = AudioSource::State::Stopped;
        v.owner->clock_ = 0;
      }
      Release(v);
      continue;
    }
    ApplyParams(v);
  }
  // Sources without a voice (no output, or every voice busy) keep time themselves.
  for (AudioSource* s : sources_) {
    if (s->world_ != world || s->voice_ || s->state_ != AudioSource::State::Playing) continue;
    // Play may run anywhere within a frame, so that frame's delta is not counted.
    if (world->time().frameCount == s->startFrame_) continue;
    float length = s->clip ? s->clip->length() : 0.0f;
    // The same limits as in ApplyParams, so a silent clip advances at the rate a voice would play
    // it.
    float pitch = std::isfinite(s->pitch) ? std::clamp(s->pitch, 0.0f, 10.0f) : 1.0f;
    s->clock_ += unscaledDelta * pitch;
    // The clip may have been cleared since Play; this also keeps a zero length out of fmod.
    if (length <= 0) {
      s->state_ = AudioSource::State::Stopped;
      s->clock_ = 0;
    } else if (s->clock_ >= length) {
      if (s->loop) {
        // A clock of 2.3 in a 2 second clip becomes 0.3. The remainder also copes with a frame
        // longer than several loops.
        s->clock_ = std::fmod(s->clock_, length);
      } else {
        s->state_ = AudioSource::State::Stopped;
        s->clock_ = 0;
      }
    }
  }
}

}  // namespace audio_detail

using audio_detail::System;

bool Audio::Open(AudioOutput mode) { return System::Get().Open(mode); }
void Audio::Close() { System::Get().Close(); }
bool Audio::Reset() { return System::Get().Reset(); }
AudioOutput Audio::mode() { return System::Get().mode(); }
bool Audio::hasDevice() { return System::Get().hasDevice(); }
bool Audio::loopbackAvailable() { return audio_detail::Loopback().open != nullptr; }
bool Audio::RenderLoopback(int frameCount, float* interleavedStereo) {
  return System::Get().Render(frameCount, interleavedStereo);
}
void Audio::SetMasterVolume(float decibels) { System::Get().SetMasterVolume(decibels); }
float Audio::masterVolume() { return System::Get().masterVolume(); }
int Audio::activeVoiceCount() { return System::Get().activeVoices(); }
int Audio::stolenVoiceCount() { return System::Get().stolenVoices(); }

}  // namespace engine
