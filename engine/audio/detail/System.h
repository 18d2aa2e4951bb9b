#pragma once
// The mixer behind Audio, AudioClip and the audio components: the output
// device, a fixed set of voices, and the per-frame sync of each world.
#include <memory>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"

namespace engine {
class AudioListener;
class AudioSource;
class Component;
class World;
}  // namespace engine

namespace engine::audio_detail {

struct Voice {
  unsigned alSource = 0;
  AudioSource* owner = nullptr;  // none when free
  std::shared_ptr<AudioClip> clip;
  bool oneShot = false;
  float volumeScale = 1.0f;
  unsigned long long order = 0;  // when it started, for stealing the oldest one-shot
};

World* WorldOf(const Component& c);

class System {
 public:
  static System& Get();

  bool Open(AudioOutput mode);
  void Close();
  bool Reset();
  bool Render(int frames, float* out);
  AudioOutput mode() const { return mode_; }
  bool hasDevice() const { return context_ != nullptr; }
  unsigned generation() const { return generation_; }
  void SetMasterVolume(float db);
  float masterVolume() const { return masterDb_; }
  int activeVoices() const;
  int stolenVoices() const { return stolen_; }

  // Clip buffers live as long as the output that made them.
  unsigned MakeBuffer(const AudioClip& clip);
  void DeleteBuffer(unsigned buffer);

  void AddSource(AudioSource* s);
  void RemoveSource(AudioSource* s);  // stops its voices
  void AddListener(AudioListener* l);
  void RemoveListener(AudioListener* l);

  // Starts the source's clip at its clock; false when there is no voice.
  bool StartMain(AudioSource& s);
  void StartOneShot(AudioSource& s, const std::shared_ptr<AudioClip>& clip, float volumeScale);
  void StopVoices(AudioSource& s, bool oneShotsToo);
  void PauseMain(AudioSource& s, bool pause);
  bool VoiceSounding(const Voice& v) const;
  float VoiceOffset(const Voice& v) const;
  void SetVoiceOffset(const Voice& v, float seconds);

  // Once a frame, at its end: positions, levels, and which clips ended.
  void Sync(World* world, float unscaledDelta);

 private:
  struct Pose {
    Vector3 position;
    Quaternion rotation = Quaternion::identity();
  };
  Pose ListenerOf(World* world) const;  // the first enabled listener's, or the origin
  Voice* Acquire(AudioSource* owner, bool oneShot);
  void Release(Voice& v);
  void StartVoice(Voice& v, float offset, bool loop);
  void ApplyParams(Voice& v);
  void EnsureHook(World* world);

  AudioOutput mode_ = AudioOutput::None;
  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  unsigned generation_ = 1;
  float masterDb_ = 0.0f;
  int stolen_ = 0;
  bool toldFull_ = false;
  unsigned long long order_ = 0;
  std::vector<Voice> voices_;
  std::vector<unsigned> buffers_;  // made by the current output
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;
};

}  // namespace engine::audio_detail
