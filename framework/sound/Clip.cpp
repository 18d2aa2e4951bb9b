/*
 * Loads sounds by name and caches them, dropping the least recently used ones beyond a limit.
 * ClipManager keeps each clip in a map for lookup and in a list ordered by use, and the two must
 * change together. Loading a name creates a request; the clip takes over its audio, or records an
 * exception, in the next ManualUpdate, which then trims the cache. References held by channels
 * protect a clip from that trimming.
 */
#include "framework/sound/Clip.h"

#include <filesystem>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

namespace Zorvane {
namespace {

// The error_code overload reports a file system failure as false instead of throwing.
bool IsSoundFile(const std::string& relativePath) {
  std::string file = engine::Resources::RawFilePath(relativePath);
  std::error_code ec;
  return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

bool HasSoundExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  return ext == ".wav" || ext == ".ogg";
}

}  // namespace

// Reads the file during the call, so the request comes back done. "bgm/title" tries
// "bgm/title.wav", then "bgm/title.ogg"; the first existing file decides, and an unreadable one
// leaves the asset empty without trying the next.
ClipLoadRequest RequestClipLoad(const std::string& path) {
  ClipLoadRequest r;
  r.isDone = true;
  std::vector<std::string> candidates;
  if (HasSoundExtension(path)) candidates.push_back(path);
  candidates.push_back(path + ".wav");
  candidates.push_back(path + ".ogg");
  for (const std::string& c : candidates) {
    if (!IsSoundFile(c)) continue;
    r.path = c;
    auto clip = engine::AudioClip::Load(c);  // an unreadable file logs its own line
    if (!clip->empty()) r.asset = std::move(clip);
    return r;
  }
  // Not a sound file: perhaps some other asset goes by that name.
  if (engine::Resources::Exists(path)) {
    std::vector<engine::Object*> found = engine::Resources::LoadCandidates(path);
    if (!found.empty()) r.assetTypeName = found.front()->GetType().name;
  }
  return r;
}

// ---- Clip ---------------------------------------------------------------------

Clip::Clip(std::string name, ClipLoadRequest request, bool useNativeAudio)
    : Name(std::move(name)), loadRequest(std::move(request)), useNativeAudio(useNativeAudio) {}

float Clip::Length() const { return AudioClip ? AudioClip->length() : 0.0f; }

std::chrono::system_clock::duration Clip::LengthDuration() const {
  return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(Length()));
}

// Settles a finished request once: either the audio moves into the clip or an exception says why
// there is none.
void Clip::ManualUpdate() {
  if (!Loading() || !loadRequest.isDone) return;
  if (loadRequest.asset) {
    AudioClip = std::move(loadRequest.asset);
    return;
  }
  if (!loadRequest.assetTypeName.empty()) {
    Exception.emplace("the asset is not AudioClip type=" + loadRequest.assetTypeName);
  } else {
    Exception.emplace("can't load asset name=" + Name);
  }
  engine::Debug::LogException(Exception->what());
}

void Clip::Release() {
  // Needs the path with its extension, as found by RequestClipLoad, because the audio was loaded
  // under it.
  if (AudioClip) engine::AudioClip::Uncache(loadRequest.path);
  AudioClip.reset();
  loadRequest.asset.reset();
  released = true;
}

// ---- ClipManager ----------------------------------------------------------------

ClipManager::ClipManager(const std::string& assetRootPath, std::int32_t cacheSize)
    : cacheSize(cacheSize), rootPath(assetRootPath.empty() ? "" : assetRootPath + "/") {}

ClipManager::~ClipManager() {
  for (auto& [name, clip] : clips) clip->Release();
}

std::shared_ptr<Clip> ClipManager::Load(const std::string& name, bool useNativeAudio) {
  if (auto it = clips.find(name); it != clips.end()) {
    Clip* c = it->second.get();
    // Moves the clip to the front as most recently used. Splicing keeps list iterators valid, so
    // ListNode needs no update. On a hit useNativeAudio is ignored, and a clip that failed to load
    // is returned as it is.
    rankedClips.splice(rankedClips.begin(), rankedClips, c->ListNode);
    return it->second;
  }
  auto clip = std::make_shared<Clip>(name, RequestClipLoad(rootPath + name), useNativeAudio);
  rankedClips.push_front(clip.get());
  clip->ListNode = rankedClips.begin();
  clips.emplace(name, clip);
  return clip;
}

// The caller must hold its own pointer, as both callers here do, since erasing the map entry drops
// the manager's.
void ClipManager::Unload(const std::shared_ptr<Clip>& clip) {
  if (!clip) return;
  auto it = clips.find(clip->Name);
  // A clip that is no longer the one cached under its name is left alone.
  if (it == clips.end() || it->second != clip) return;
  rankedClips.erase(clip->ListNode);
  clips.erase(it);
  clip->Release();
}

void ClipManager::TryUnload(const std::string& name) {
  std::shared_ptr<Clip> clip = Find(name);
  if (!clip) return;
  // Gives back one reference on the caller's behalf, then unloads if none is left and loading has
  // ended.
  clip->RemoveReference();
  if (clip->ReferenceCount() <= 0 && !clip->Loading()) Unload(clip);
}

void ClipManager::UnloadUnused() {
  // Collected first, because Unload erases from the map this loop walks.
  std::vector<std::shared_ptr<Clip>> idle;
  for (auto& [name, clip] : clips) {
    if (!clip->Referenced() && !clip->Loading()) idle.push_back(clip);
  }
  for (auto& clip : idle) Unload(clip);
}

bool ClipManager::IsLoading(const std::string& name) const {
  std::shared_ptr<Clip> clip = Find(name);
  return clip && clip->Loading();
}

float ClipManager::GetClipLength(const std::string& name) const {
  std::shared_ptr<Clip> clip = Find(name);
  return clip ? clip->Length() : 0.0f;
}

void ClipManager::ManualUpdate(float /*deltaTime*/) {
  for (auto& [name, clip] : clips) clip->ManualUpdate();
  auto it = rankedClips.end();
  // Walks from the least recently used end. With a limit of 2 and the order A, B, C, D, where D is
  // referenced, it skips D, evicts C and B and keeps A and D. The cache stays above the limit
  // while too many clips are in use or loading.
  while (static_cast<std::int32_t>(rankedClips.size()) > cacheSize && it != rankedClips.begin()) {
    --it;
    Clip* c = *it;
    if (c->Referenced() || c->Loading()) continue;
    auto keep = clips.find(c->Name)->second;  // alive until both containers let go
    // Yields the element after the erased one, so the decrement above moves on to the next older
    // position towards the front.
    it = rankedClips.erase(it);
    clips.erase(c->Name);
    keep->Release();
  }
}

std::shared_ptr<Clip> ClipManager::Find(const std::string& name) const {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second;
}

std::vector<std::string> ClipManager::RankedNames() const {
  std::vector<std::string> names;
  names.reserve(rankedClips.size());
  for (const Clip* c : rankedClips) names.push_back(c->Name);
  return names;
}

}  // namespace Zorvane
