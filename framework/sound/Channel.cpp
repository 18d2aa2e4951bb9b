/*
 * Plays one sound at a time through a scene audio source. RequestPlay stores the request and takes
 * a reference on the clip; ManualUpdate, called every frame, then waits out delay and loading,
 * starts the source, moves the fade and notices the end. Stop sets up a fade that ManualUpdate
 * carries out, and every ending goes through StopImmediately, which gives the reference back. The
 * source may be destroyed outside, so it is looked up again at each use.
 */
#include "framework/sound/Channel.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "framework/sound/Clip.h"
#include "framework/sound/SoundManager.h"

namespace Zorvane {

Channel::Channel(engine::GameObject* object, engine::AudioSource* source) : object(object), source(source) {}

std::string Channel::ClipName() const { return Clip ? Clip->Name : std::string(); }

float Channel::Time() const {
  engine::AudioSource* s = source.get();
  return s ? s->time() : 0.0f;
}

bool Channel::Looping() const {
  engine::AudioSource* s = source.get();
  return s && s->loop;
}

engine::AudioSource* Channel::Source() const { return source.get(); }

void Channel::SetPitch(float pitch) {
  if (engine::AudioSource* s = source.get()) s->pitch = pitch;
}

void Channel::ApplyVolume(float decibels) {
  if (engine::AudioSource* s = source.get()) s->volume = SoundManager::FromDecibel(decibels);
}

void Channel::RequestPlay(const std::shared_ptr<Zorvane::Clip>& clip, float baseVolume, float volumeModifier,
                          bool loop, float pitch, float delaySeconds, float fadeDuration, bool startWithPaused,
                          float silenceDb) {
  // Checked before the stop, so an unusable clip does not cut off the sound now playing.
  if (!clip || clip->Exception) return;
  StopImmediately();
  BaseVolume = std::min(baseVolume, 0.0f);
  Volume = BaseVolume;
  if (engine::AudioSource* s = source.get()) {
    s->loop = loop;
    s->pitch = pitch;
  }
  Clip = clip;
  // Keeps ClipManager from evicting the clip while this channel holds it.
  Clip->AddReference();
  playRequested = true;
  if (fadeDuration > 0) {
    // From -80 dB to -10 dB in 0.5 s this gives 140 dB per second.
    fadeSpeed = (baseVolume - silenceDb) / fadeDuration;
    fadedVolume = silenceDb;
  } else {
    fadeSpeed = 0;
    fadedVolume = baseVolume;
  }
  fadeTarget = BaseVolume;
  ApplyVolume(fadedVolume + volumeModifier);
  delay = delaySeconds;
  paused = startWithPaused;
  // Starts a loaded, undelayed sound within this call; a zero frame time does not move the fade.
  // It may also drop a clip without audio, hence the test below.
  ManualUpdate(0, volumeModifier, silenceDb);
  // A clip still loading gets its real end when it starts.
  if (Clip) EstimatedEndTime = loop ? TimePoint::max() : std::chrono::system_clock::now() + Clip->LengthDuration();
}

// Clip must hold its audio here; ManualUpdate checks that just before.
void Channel::Start() {
  engine::AudioSource* s = source.get();
  if (!s) return;
  s->clip = Clip->AudioClip;
  s->Play();
  Playing = true;
  actuallyStarted = false;
  seenPlaying = false;
  lastTime = 0;
  if (!s->loop) EstimatedEndTime = std::chrono::system_clock::now() + Clip->LengthDuration();
}

void Channel::ManualUpdate(float deltaTime, float volumeModifier, float silenceDb) {
  if (paused) return;
  if (playRequested) {
    float before = delay;
    delay -= deltaTime;
    // Tests the delay from before the subtraction, so the sound starts on the update after it ran
    // out. The delay also counts down during loading, so the two waits overlap.
    if (before > 0 || (Clip && Clip->Loading())) return;
    playRequested = false;
    if (!Clip || !Clip->AudioClip) {
      StopImmediately();  // the clip failed: let it go so it stays evictable
      return;
    }
    Start();
  }
  if (!Playing) return;

  if (fadeSpeed != 0) {
    // An infinite speed (a stop without fade) waits for a non-zero frame.
    if (deltaTime > 0) fadedVolume += fadeSpeed * deltaTime;
    if (fadeSpeed > 0 && fadedVolume >= fadeTarget) {
      fadedVolume = fadeTarget;
      fadeSpeed = 0;
    }
    fadedVolume = std::clamp(fadedVolume, silenceDb, 0.0f);
    // The clamp has already turned an infinite drop into silenceDb, so a stop without fade ends
    // here too.
    if (fadeSpeed < 0 && fadedVolume <= silenceDb) {
      StopImmediately();
      return;
    }
  }

  engine::AudioSource* s = source.get();
  if (!s) {
    StopImmediately();
    return;
  }
  bool sounding = s->isPlaying();
  if (sounding) {
    lastTime = s->time();
    seenPlaying = true;
  }
  float level = fadedVolume + volumeModifier;
  if (level != Volume) {
    Volume = level;
    ApplyVolume(level);
  }
  if (s->time() != 0) actuallyStarted = true;
  // Seen playing counts too: a clip shorter than a frame may end before any
  // update reads a position past 0.
  if (!sounding && (actuallyStarted || seenPlaying)) {
    if (s->loop) {
      s->Play();  // the platform stopped it (an advertisement, say)
      s->SetTime(lastTime);
    } else {
      StopImmediately();
    }
  }
}

void Channel::Stop(float fadeDuration, float silenceDb) {
  if (!Playing) {
    // Nothing is heard yet: a sound still waiting must not start later.
    if (playRequested) StopImmediately();
    return;
  }
  // The speed comes from the base level: -20 to -80 dB in 1 s is -60 dB per second, so a sound
  // still fading in at -50 ends after 0.5 s. A zero duration gives minus infinity.
  fadeSpeed = (silenceDb - BaseVolume) / fadeDuration;
  if (!(fadeSpeed < 0)) StopImmediately();  // already at or below silence
}

// Clearing Clip after giving back its reference makes a second call harmless.
void Channel::StopImmediately() {
  if (engine::AudioSource* s = source.get()) {
    s->Stop();
    s->clip.reset();
  }
  if (Clip) Clip->RemoveReference();
  Clip.reset();
  playRequested = false;
  actuallyStarted = false;
  seenPlaying = false;
  Playing = false;
  fadeSpeed = 0;
}

void Channel::Dispose() {
  StopImmediately();
  engine::GameObject* go = object.get();
  engine::World* world = go && go->scene() ? go->scene()->world() : nullptr;
  if (world) world->Destroy(go);
}

}  // namespace Zorvane
