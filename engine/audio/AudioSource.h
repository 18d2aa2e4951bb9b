#pragma once
// A sound emitter that follows its transform, and the listener.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Behaviour.h"

namespace engine {

namespace audio_detail {
struct Voice;
class System;
}  // namespace audio_detail

class AudioSource : public Behaviour {
  ZV_TYPE(AudioSource, Behaviour)

 public:
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  bool playOnAwake = true;  // plays each time it is enabled
  bool loop = false;
  float volume = 1.0f;      // 0..1
  float pitch = 1.0f;       // playback rate, 0..10
  bool mute = false;
  float spatialBlend = 0.0f;  // 0 = 2D .. 1 = 3D
  float minDistance = 1.0f;   // full volume up to here
  float maxDistance = 500.0f; // no quieter beyond here

  // Starts the clip from the beginning (again, if it was playing).
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  // Plays a clip once over whatever this source plays; cut by Stop or disable.
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);

  // The clip started by Play is sounding (not paused, not ended).
  bool isPlaying() const;
  // Seconds into the clip.
  float time() const;
  void SetTime(float seconds);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class audio_detail::System;
  enum class State { Stopped, Playing, Paused };
  audio_detail::Voice* voice_ = nullptr;
  State state_ = State::Stopped;
  float clock_ = 0;      // playhead while no voice plays the clip
  int startFrame_ = -1;  // the frame Play ran; the clock runs from the next
  World* world_ = nullptr;
};

// Hears for the world: its position and orientation follow its transform.
// With several enabled, the first enabled one hears.
class AudioListener : public Behaviour {
  ZV_TYPE(AudioListener, Behaviour)

 public:
  ~AudioListener() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class audio_detail::System;
  World* world_ = nullptr;
};

}  // namespace engine
