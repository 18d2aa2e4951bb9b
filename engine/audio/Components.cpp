// Audio sources and the listener: settings and their mixer bookkeeping.
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/audio/detail/System.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

using audio_detail::System;
using audio_detail::WorldOf;

ZV_DEFINE_TYPE(AudioSource)
void AudioSource::Describe(Fields<AudioSource>& f) {
  f.Field("clip", &AudioSource::clip)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("mute", &AudioSource::mute)
      .Field("spatialBlend", &AudioSource::spatialBlend)
      .Field("minDistance", &AudioSource::minDistance)
      .Field("maxDistance", &AudioSource::maxDistance)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause);
}

// The system keeps raw pointers to sources, so they must be withdrawn before the memory goes.
AudioSource::~AudioSource() { System::Get().RemoveSource(this); }

// The world is looked up at each enable, before AddSource, which needs it to install the frame
// hook.
void AudioSource::OnEnable() {
  world_ = WorldOf(*this);
  System::Get().AddSource(this);
  if (playOnAwake) Play();
}

// The source stays registered while disabled; being Stopped is what makes Sync skip it.
void AudioSource::OnDisable() {
  System::Get().StopVoices(*this, true);
  state_ = State::Stopped;
  clock_ = 0;
}

void AudioSource::Play() {
  if (!world_) world_ = WorldOf(*this);
  System::Get().AddSource(this);
  // StartMain begins at clock_, so it must be zeroed first.
  clock_ = 0;
  startFrame_ = world_ ? world_->time().frameCount : -1;
  if (!clip || clip->empty()) {
    System::Get().StopVoices(*this, false);
    state_ = State::Stopped;
    return;
  }
  state_ = State::Playing;
  // The result is ignored on purpose of state: without a voice the source stays Playing and Sync
  // runs its clock.
  System::Get().StartMain(*this);
}

void AudioSource::Stop() {
  System::Get().StopVoices(*this, true);
  state_ = State::Stopped;
  clock_ = 0;
}

void AudioSource::Pause() {
  if (state_ != State::Playing) return;
  // Saved because time() reads clock_ while paused, and so does a restart after the output
  // reopens.
  if (voice_) clock_ = System::Get().VoiceOffset(*voice_);
  System::Get().PauseMain(*this, true);
  state_ = State::Paused;
}

// Without a voice only the state changes, and the clock runs on from where it was paused.
void AudioSource::UnPause() {
  if (state_ != State::Paused) return;
  state_ = State::Playing;
  System::Get().PauseMain(*this, false);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot || oneShot->empty() || !isActiveAndEnabled()) return;
  if (!world_) world_ = WorldOf(*this);
  System::Get().AddSource(this);
  System::Get().StartOneShot(*this, oneShot, volumeScale);
}

bool AudioSource::isPlaying() const {
  if (state_ != State::Playing) return false;
  // Asking the voice catches a clip that has ended before Sync marks it Stopped. Without a voice
  // the state alone decides.
  return !voice_ || System::Get().VoiceSounding(*voice_);
}

float AudioSource::time() const {
  if (voice_ && state_ == State::Playing) return System::Get().VoiceOffset(*voice_);
  return clock_;
}

void AudioSource::SetTime(float seconds) {
  float length = clip ? clip->length() : 0.0f;
  // Without a clip the length is 0, so the playhead stays at 0; NaN and infinity also give 0.
  clock_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, length) : 0.0f;
  if (voice_) System::Get().SetVoiceOffset(*voice_, clock_);
}

ZV_DEFINE_TYPE(AudioListener)
void AudioListener::Describe(Fields<AudioListener>&) {}

AudioListener::~AudioListener() { System::Get().RemoveListener(this); }

void AudioListener::OnEnable() {
  world_ = WorldOf(*this);
  System::Get().AddListener(this);
}

// Leaving the list lets the next enabled listener of the world take over.
void AudioListener::OnDisable() { System::Get().RemoveListener(this); }

}  // namespace engine
