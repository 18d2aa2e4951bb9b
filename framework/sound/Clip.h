#pragma once
// Sound clips by name, loaded from the resources and kept in a small
// least-recently-used cache. Channels count their references; idle clips
// beyond the cache size are evicted at the manager's update.
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class AudioClip;
}

namespace Zorvane {

// The load of one sound file: a name without an extension is looked up as
// ".wav", then ".ogg". Our engine decodes at once, so the request is done
// when made; its result is taken at the next poll, like any other load.
struct ClipLoadRequest {
  bool isDone = false;
  std::shared_ptr<engine::AudioClip> asset;  // none when missing or not a sound
  std::string path;                          // the file found, below the resources root
  std::string assetTypeName;                 // a non-sound asset of that name, by its type
};
ClipLoadRequest RequestClipLoad(const std::string& path);

class Clip {
 public:
  Clip(std::string name, ClipLoadRequest request, bool useNativeAudio);

  const std::string Name;
  std::optional<std::runtime_error> Exception;  // set when loading failed
  std::shared_ptr<engine::AudioClip> AudioClip;  // none until loaded
  std::list<Clip*>::iterator ListNode;           // its place in the recency list

  float Length() const;  // seconds; 0 while not loaded
  std::chrono::system_clock::duration LengthDuration() const;
  // A clip released while a channel still held it is no longer loading.
  bool Loading() const { return !AudioClip && !Exception && !released; }
  bool Referenced() const { return referenceCount > 0; }
  std::int32_t ReferenceCount() const { return referenceCount; }
  bool UseNativeAudio() const { return useNativeAudio; }

  void AddReference() { ++referenceCount; }
  void RemoveReference() { --referenceCount; }

  // Takes the finished load: the sound, or an error logged as an exception.
  void ManualUpdate();
  // Lets go of the loaded sound (and the engine's cached copy of it).
  void Release();

 private:
  std::int32_t referenceCount = 0;
  ClipLoadRequest loadRequest;
  bool useNativeAudio = false;
  bool released = false;
};

class ClipManager {
 public:
  // `assetRootPath` is the folder of the sound files below the resources root.
  ClipManager(const std::string& assetRootPath, std::int32_t cacheSize);
  ~ClipManager();  // releases every loaded sound
  ClipManager(const ClipManager&) = delete;
  ClipManager& operator=(const ClipManager&) = delete;

  // The cached clip (now the most recent), or a new load. Adds no reference.
  std::shared_ptr<Clip> Load(const std::string& name, bool useNativeAudio);
  void Unload(const std::shared_ptr<Clip>& clip);
  // Drops one reference; unloads the clip when none is left and it has loaded.
  void TryUnload(const std::string& name);
  // Every clip no channel uses and that is not loading.
  void UnloadUnused();
  bool IsLoading(const std::string& name) const;
  float GetClipLength(const std::string& name) const;  // 0 if not cached or not loaded
  std::int32_t Count() const { return static_cast<std::int32_t>(clips.size()); }
  // Polls the loads, then evicts idle clips beyond the cache size, oldest first.
  void ManualUpdate(float deltaTime);

  std::shared_ptr<Clip> Find(const std::string& name) const;
  // Cached names, most recently requested first.
  std::vector<std::string> RankedNames() const;
  const std::string& RootPath() const { return rootPath; }

 private:
  std::unordered_map<std::string, std::shared_ptr<Clip>> clips;
  std::list<Clip*> rankedClips;  // most recently requested first
  std::int32_t cacheSize;
  std::string rootPath;
};

}  // namespace Zorvane
