#pragma once
// One audio source of the sound manager: a requested sound waits out its
// delay and its load, plays, fades in or out in decibels, and ends.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/Object.h"

namespace engine {
class AudioSource;
class GameObject;
}  // namespace engine

namespace Zorvane {

class Clip;

class Channel {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Takes the scene object that carries `source`; Dispose destroys it.
  Channel(engine::GameObject* object, engine::AudioSource* source);
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool Playing = false;
  std::shared_ptr<Zorvane::Clip> Clip;
  std::optional<std::runtime_error> Exception;  // never set by the channel itself
  float BaseVolume = 0;                          // dB requested, capped at 0
  float Volume = 0;                              // dB last applied, modifiers included
  TimePoint EstimatedEndTime = TimePoint::min(); // the maximum for looping sounds

  bool Busy() const { return playRequested || Playing; }
  // Empty when the channel holds no clip.
  std::string ClipName() const;
  float Time() const;  // play position, seconds
  bool Looping() const;

  void RequestPlay(const std::shared_ptr<Zorvane::Clip>& clip, float baseVolume, float volumeModifier, bool loop,
                   float pitch, float delay, float fadeDuration, bool startWithPaused, float silenceDb);
  void ManualUpdate(float deltaTime, float volumeModifier, float silenceDb);
  // Fades out from the base level to silence; 0 s stops at the next update
  // with a non-zero frame time.
  void Stop(float fadeDuration, float silenceDb);
  void StopImmediately();
  // Releases the clip and destroys the channel's scene object.
  void Dispose();

  void SetPitch(float pitch);
  void SetFadedVolume(float decibels) { fadedVolume = decibels; }
  void SetPaused(bool value) { paused = value; }

  engine::AudioSource* Source() const;
  bool PlayRequested() const { return playRequested; }
  bool ActuallyStarted() const { return actuallyStarted; }
  bool Paused() const { return paused; }
  float FadeSpeed() const { return fadeSpeed; }
  float FadedVolume() const { return fadedVolume; }
  float Delay() const { return delay; }

 private:
  void Start();
  void ApplyVolume(float decibels);

  engine::Handle<engine::GameObject> object;
  engine::Handle<engine::AudioSource> source;
  bool playRequested = false;
  bool actuallyStarted = false;
  bool seenPlaying = false;  // the source reported playing since it was started
  float delay = 0;
  float fadeSpeed = 0;     // dB per second; 0 = no fade
  float fadedVolume = 0;   // dB before modifiers
  float fadeTarget = 0;    // where a fade-in stops
  bool paused = false;
  float lastTime = 0;
};

}  // namespace Zorvane
