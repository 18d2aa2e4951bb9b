#pragma once
// Music on two alternating channels (fade-out, fade-in, overlap, a reserved
// track to follow the current one) and effects on a fixed pool of channels
// that steals the one ending first. Levels are decibels, added up (master +
// group + sound) and turned into a gain only at the audio source. Nothing
// runs on its own: SystemService calls ManualStart once and ManualUpdate
// every frame.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "framework/service/ISoundManagerHost.h"
#include "framework/sound/Channel.h"
#include "framework/sound/Clip.h"

namespace Zorvane {

class SoundManager : public engine::Behaviour, public HyperCasual::ISoundManagerHost {
  ZV_TYPE(SoundManager, engine::Behaviour)

 public:
  // The running manager: set by ManualStart, cleared when it is destroyed.
  static SoundManager* Instance;
  static constexpr float OverlapDurationUntilEnd = -std::numeric_limits<float>::infinity();
  // What PlaySe returns when it started nothing.
  static constexpr std::int32_t kNoChannel = -2147483647;

  // 20 log10(value), or the most negative float for value <= 0.
  static float ToDecibel(float value);
  static float FromDecibel(float decibel);

  // Settings.
  std::int32_t seChannelCount = 4;
  float masterVolume = 0;
  float bgmVolume = 0;
  float seVolume = 0;
  std::string assetRootPath;
  float silenceDb = -80;
  std::int32_t clipCacheSize = 32;

  ~SoundManager() override;

  void ManualStart() override;
  // `deltaTime`: unscaled seconds.
  void ManualUpdate(float deltaTime) override;

  float MasterVolume() const override { return masterVolume; }
  // Also cancels a running master fade.
  void SetMasterVolume(float decibels);
  float SeVolume() const { return seVolume; }
  void SetSeVolume(float decibels) { seVolume = decibels; }
  float BgmVolume() const { return bgmVolume; }
  void SetBgmVolume(float decibels) { bgmVolume = decibels; }
  float SilenceThresholdDb() const override { return silenceDb; }
  // Linear in decibels; a duration of 0 or less sets the target at once.
  void FadeMasterVolume(float targetVolume, float duration) override;

  void PlayBgm(const std::string& name, float volume = 0, bool loop = true, float fadeOutDuration = 0,
               float fadeInDuration = 0, float overlapDuration = 0, bool ignoreSame = true);
  // The track starts when the current one ends.
  void ReserveBgm(const std::string& name, float volume = 0, bool loop = true, float fadeInDuration = 0,
                  bool ignoreSame = true);
  void StopBgm(float fadeDuration);
  bool BgmPlaying() const;
  bool BgmLooping() const;
  std::string BgmName() const;  // empty when no track

  // The channel index, or kNoChannel when nothing was started.
  std::int32_t PlaySe(const std::string& name, float volume = 0, bool loop = false, bool stopSame = false,
                      float pitch = 1, float delay = 0, bool useNativeAudio = false);
  void SetSePitch(std::int32_t channelIndex, float pitch);
  void SetSeVolume(std::int32_t channelIndex, float volume);
  void StopSe(std::int32_t channelIndex, float fadeDuration);
  void StopSe(const std::string& name, float fadeDuration);
  void StopAllLoopSe();
  void StopAllSe() override;
  void StopAll(bool immediately);

  void Preload(const std::string& name, bool useNativeAudio = false);
  void Preload(const std::vector<std::string>& names, bool useNativeAudio = false);
  bool IsClipLoading(const std::string& name) const;
  bool IsAnyClipLoading(const std::vector<std::string>& names) const;
  void UnloadUnused();
  // Restarts the sound output with its current configuration.
  void ResetAudioDevice();

  // Read access for SystemService and tests.
  const std::vector<std::unique_ptr<Channel>>& SeChannels() const { return seChannels; }
  Channel* BgmChannel(int index) const { return bgmChannels[index & 1].get(); }
  std::int32_t NextBgmChannelIndex() const { return nextBgmChannelIndex; }
  bool BgmReserved() const { return bgmReserved; }
  ClipManager* GetClipManager() const { return clipManager.get(); }

 protected:
  void OnDestroy() override;

 private:
  void PlayBgmInternal(const std::string& clipName, float volume, bool loop, float fadeOut, float fadeIn,
                       float overlap, bool ignoreSame);
  Channel* CurrentBgm() const { return bgmChannels[1 - nextBgmChannelIndex].get(); }
  Channel* SeChannel(std::int32_t index) const;
  std::unique_ptr<Channel> MakeChannel(const std::string& name);
  void Dispose();

  std::vector<std::unique_ptr<Channel>> seChannels;
  std::unique_ptr<Channel> bgmChannels[2];
  std::int32_t nextBgmChannelIndex = 0;
  std::unique_ptr<ClipManager> clipManager;
  bool bgmReserved = false;
  float masterVolumeFadeStart = 0;
  float masterVolumeFadeDuration = 0;
  float masterVolumeFadeTarget = 0;
  float masterVolumeFadeTimer = 0;
};

}  // namespace Zorvane
