/*
 * Plays music on two channels that take turns and effects on a fixed pool, all fed by one clip
 * manager. ManualStart builds the channels and the clip manager; before it, and again after
 * Dispose, play requests return without effect. A play request loads its clip and hands it to a
 * channel; ManualUpdate then polls the loads, moves the master fade and passes the summed levels
 * on. For music, nextBgmChannelIndex names the channel for the next track and the other one is
 * current; PlayBgmInternal flips it at the end of a request.
 */
#include "framework/sound/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace Zorvane {

ZV_DEFINE_TYPE(SoundManager)
void SoundManager::Describe(engine::Fields<SoundManager>& f) {
  f.Field("seChannelCount", &SoundManager::seChannelCount)
      .Field("masterVolume", &SoundManager::masterVolume)
      .Field("bgmVolume", &SoundManager::bgmVolume)
      .Field("seVolume", &SoundManager::seVolume)
      .Field("assetRootPath", &SoundManager::assetRootPath)
      .Field("silenceDb", &SoundManager::silenceDb)
      .Field("clipCacheSize", &SoundManager::clipCacheSize);
}

SoundManager* SoundManager::Instance = nullptr;

// An amplitude of 0.5 gives about -6.02 dB and 0.1 gives -20 dB. Zero and below have no logarithm;
// the most negative float stands in for them and comes back as 0 from FromDecibel.
float SoundManager::ToDecibel(float value) {
  return value > 0 ? 20.0f * std::log10(value) : -std::numeric_limits<float>::max();
}

float SoundManager::FromDecibel(float decibel) { return std::pow(10.0f, decibel / 20.0f); }

SoundManager::~SoundManager() {
  if (Instance == this) Instance = nullptr;
}

void SoundManager::OnDestroy() { Dispose(); }

// Channels go first, while the clips they refer to are still loaded, then the clip manager, whose
// destructor releases the sounds. The music pointers are null if ManualStart did not get that far,
// hence the check. A second call finds nothing left to do.
void SoundManager::Dispose() {
  for (auto& c : bgmChannels) {
    if (c) c->Dispose();
    c.reset();
  }
  for (auto& c : seChannels) c->Dispose();
  seChannels.clear();
  clipManager.reset();
  if (Instance == this) Instance = nullptr;
}

std::unique_ptr<Channel> SoundManager::MakeChannel(const std::string& name) {
  engine::GameObject* go = gameObject()->scene()->world()->CreateGameObject(name, transform());
  auto* source = go->AddComponent<engine::AudioSource>();
  // The source has to stay silent until its channel starts it.
  source->playOnAwake = false;
  return std::make_unique<Channel>(go, source);
}

void SoundManager::ManualStart() {
  // The clip manager doubles as the started flag. A second pass would replace the music channels
  // and append another set of effect channels.
  if (clipManager) {
    engine::Debug::LogWarning("SoundManager: already started");
    return;
  }
  // MakeChannel follows these pointers without checking them again.
  if (!gameObject() || !gameObject()->scene() || !gameObject()->scene()->world()) {
    engine::Debug::LogError("SoundManager: needs a scene object in a running world");
    return;
  }
  bgmChannels[0] = MakeChannel("BgmChannel0");
  bgmChannels[1] = MakeChannel("BgmChannel1");
  // A negative count makes no effect channels, and PlaySe then answers kNoChannel.
  for (std::int32_t i = 0; i < std::max(0, seChannelCount); ++i) {
    seChannels.push_back(MakeChannel("SeChannel" + std::to_string(i)));
  }
  clipManager = std::make_unique<ClipManager>(assetRootPath, clipCacheSize);
  Instance = this;
}

void SoundManager::ManualUpdate(float deltaTime) {
  if (!clipManager) return;
  // Loads are polled before the channels run, so a clip that finishes now is there for them in the
  // same update.
  clipManager->ManualUpdate(deltaTime);
  // A duration above 0 marks a fade. From 0 to -80 dB over 2 s, t is 0.25 after 0.5 s and the
  // level is -20 dB. The duration stays set at the end, so the target is written again on later
  // updates until SetMasterVolume zeroes it; change the level through that method.
  if (masterVolumeFadeDuration > 0) {
    masterVolumeFadeTimer += deltaTime;
    float t = std::clamp(masterVolumeFadeTimer / masterVolumeFadeDuration, 0.0f, 1.0f);
    masterVolume = masterVolumeFadeStart + (masterVolumeFadeTarget - masterVolumeFadeStart) * t;
  }
  for (auto& c : seChannels) c->ManualUpdate(deltaTime, masterVolume + seVolume, silenceDb);
  for (auto& c : bgmChannels) c->ManualUpdate(deltaTime, masterVolume + bgmVolume, silenceDb);
  // After a reservation the index has already flipped, so the next channel is the one still
  // playing the older track and the current one holds the paused successor. The test comes after
  // the channel updates, so it sees their state of this frame.
  if (bgmReserved && !bgmChannels[nextBgmChannelIndex]->Busy()) {
    CurrentBgm()->SetPaused(false);
    bgmReserved = false;
  }
}

// ---- levels ---------------------------------------------------------------------

void SoundManager::SetMasterVolume(float decibels) {
  masterVolume = decibels;
  masterVolumeFadeDuration = 0;
}

void SoundManager::FadeMasterVolume(float targetVolume, float duration) {
  if (!(duration > 0)) {
    SetMasterVolume(targetVolume);
    return;
  }
  masterVolumeFadeStart = masterVolume;
  masterVolumeFadeTarget = targetVolume;
  masterVolumeFadeDuration = duration;
  masterVolumeFadeTimer = 0;
}

// ---- music --------------------------------------------------------------------------

void SoundManager::PlayBgm(const std::string& name, float volume, bool loop, float fadeOutDuration,
                           float fadeInDuration, float overlapDuration, bool ignoreSame) {
  // A request too quiet to hear is dropped whole, and the playing track goes on. With silenceDb at
  // -80, a master of -50, a group of -20 and a volume of -10 add up to -80 and are dropped.
  if (masterVolume + bgmVolume + volume <= silenceDb) return;
  PlayBgmInternal(name, volume, loop, fadeOutDuration, fadeInDuration, overlapDuration, ignoreSame);
}

void SoundManager::ReserveBgm(const std::string& name, float volume, bool loop, float fadeInDuration,
                              bool ignoreSame) {
  if (masterVolume + bgmVolume + volume <= silenceDb) return;
  PlayBgmInternal(name, volume, loop, 0, fadeInDuration, OverlapDurationUntilEnd, ignoreSame);
}

// The empty name loads nothing but still stops the current track and drops a reserved one. Going
// straight to PlayBgmInternal skips the silence test, so music can be stopped at any level.
void SoundManager::StopBgm(float fadeDuration) { PlayBgmInternal("", 0, false, fadeDuration, 0, 0, false); }

void SoundManager::PlayBgmInternal(const std::string& clipName, float volume, bool loop, float fadeOut,
                                   float fadeIn, float overlap, bool ignoreSame) {
  if (!clipManager) return;
  // While a track is reserved, BgmName gives the reserved one, so asking for it again leaves the
  // reservation as it is.
  if (ignoreSame && clipName == BgmName()) return;
  if (bgmReserved) {
    // The reserved track never started: drop it, so the playing track is the
    // current one again and a new request fades it out (or waits for it).
    CurrentBgm()->StopImmediately();
    nextBgmChannelIndex = 1 - nextBgmChannelIndex;
    bgmReserved = false;
  }
  // The marker must be replaced by 0 here: left at minus infinity, fadeOut - overlap would make an
  // infinite delay below. The playing track is not stopped; the new one is requested paused and
  // ManualUpdate releases it.
  if (overlap == OverlapDurationUntilEnd) {
    bgmReserved = true;
    overlap = 0;
    fadeOut = 0;
  } else if (CurrentBgm()->Busy()) {
    CurrentBgm()->Stop(fadeOut, silenceDb);
  } else {
    // With nothing to fade out, a positive overlap is dropped so the delay cannot go negative. A
    // negative one is kept as a gap: -1 starts the track after 1 s.
    fadeOut = 0;
    overlap = std::min(overlap, 0.0f);
  }
  if (!clipName.empty()) {
    // The start delay is fadeOut - overlap: a fade-out of 2 s with an overlap of 0.5 s starts the
    // new track after 1.5 s.
    bgmChannels[nextBgmChannelIndex]->RequestPlay(clipManager->Load(clipName, false), volume,
                                                  bgmVolume + masterVolume, loop, 1, fadeOut - overlap, fadeIn,
                                                  bgmReserved, silenceDb);
  }
  nextBgmChannelIndex = 1 - nextBgmChannelIndex;
}

bool SoundManager::BgmPlaying() const {
  return bgmChannels[0] && (bgmChannels[0]->Playing || bgmChannels[1]->Playing);
}

bool SoundManager::BgmLooping() const {
  return bgmChannels[0] && CurrentBgm()->Playing && CurrentBgm()->Looping();
}

std::string SoundManager::BgmName() const { return bgmChannels[0] ? CurrentBgm()->ClipName() : std::string(); }

// ---- effects --------------------------------------------------------------------------

std::int32_t SoundManager::PlaySe(const std::string& name, float volume, bool loop, bool stopSame, float pitch,
                                  float delay, bool useNativeAudio) {
  if (!clipManager || seChannels.empty()) return kNoChannel;
  if (masterVolume + seVolume + volume <= silenceDb) return kNoChannel;
  std::int32_t idle = -1;
  std::int32_t endsFirst = -1;
  std::int32_t same = -1;
  // The scan goes on past the first idle channel, because with stopSame a later one may still be
  // playing the same name, and that one is preferred.
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(seChannels.size()); ++i) {
    Channel& c = *seChannels[i];
    if (!c.Busy()) {
      if (idle < 0) idle = i;
      continue;
    }
    if (stopSame && c.ClipName() == name) {
      c.StopImmediately();
      same = i;
      break;
    }
    if (endsFirst < 0 || c.EstimatedEndTime < seChannels[endsFirst]->EstimatedEndTime) endsFirst = i;
  }
  // One of the three is set by now: the pool is not empty, and a channel is either idle or busy.
  // If three busy channels end at 5, 3 and 4, the second is taken over.
  std::int32_t chosen = same >= 0 ? same : idle >= 0 ? idle : endsFirst;
  std::shared_ptr<Clip> clip = clipManager->Load(name, useNativeAudio);
  // A clip known to have failed plays nothing, and the channel is left as it was.
  if (clip->Exception) return kNoChannel;
  seChannels[chosen]->RequestPlay(clip, volume, seVolume + masterVolume, loop, pitch, delay, 0, false, silenceDb);
  return chosen;
}

// kNoChannel is negative and gives null here, so the result of PlaySe can go straight to the
// setters and StopSe. An index names a channel and not a sound: once the channel is reused, it
// acts on the newer sound.
Channel* SoundManager::SeChannel(std::int32_t index) const {
  if (index < 0 || index >= static_cast<std::int32_t>(seChannels.size())) return nullptr;
  return seChannels[index].get();
}

void SoundManager::SetSePitch(std::int32_t channelIndex, float pitch) {
  if (Channel* c = SeChannel(channelIndex)) c->SetPitch(pitch);
}

void SoundManager::SetSeVolume(std::int32_t channelIndex, float volume) {
  if (Channel* c = SeChannel(channelIndex)) c->SetFadedVolume(volume);
}

void SoundManager::StopSe(std::int32_t channelIndex, float fadeDuration) {
  if (Channel* c = SeChannel(channelIndex)) c->Stop(fadeDuration, silenceDb);
}

void SoundManager::StopSe(const std::string& name, float fadeDuration) {
  for (auto& c : seChannels) {
    // Several channels may play the same name, so the loop does not stop at the first match.
    if (c->Clip && c->ClipName() == name) c->Stop(fadeDuration, silenceDb);
  }
}

void SoundManager::StopAllLoopSe() {
  for (auto& c : seChannels) {
    if (c->Looping()) c->StopImmediately();
  }
}

void SoundManager::StopAllSe() {
  for (auto& c : seChannels) c->StopImmediately();
}

void SoundManager::StopAll(bool immediately) {
  // The flag concerns the music alone, which otherwise fades for half a second; effects are cut
  // either way.
  StopBgm(immediately ? 0.0f : 0.5f);
  StopAllSe();
}

// ---- clips ----------------------------------------------------------------------------

void SoundManager::Preload(const std::string& name, bool useNativeAudio) {
  // No reference is taken, so a preloaded clip counts as idle and may be evicted once the cache is
  // over its size.
  if (clipManager) clipManager->Load(name, useNativeAudio);
}

void SoundManager::Preload(const std::vector<std::string>& names, bool useNativeAudio) {
  for (const std::string& n : names) Preload(n, useNativeAudio);
}

bool SoundManager::IsClipLoading(const std::string& name) const {
  return clipManager && clipManager->IsLoading(name);
}

bool SoundManager::IsAnyClipLoading(const std::vector<std::string>& names) const {
  return std::any_of(names.begin(), names.end(), [this](const std::string& n) { return IsClipLoading(n); });
}

void SoundManager::UnloadUnused() {
  if (clipManager) clipManager->UnloadUnused();
}

void SoundManager::ResetAudioDevice() { engine::Audio::Reset(); }

}  // namespace Zorvane
