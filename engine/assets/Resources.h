#pragma once
// Assets by path below the resources root: "Levels/Forest/Level1" is the
// file assets/Levels/Forest/Level1.json. A missing asset, a broken file or one
// of the wrong type gives none and a log line.
//
// An asset stays loaded while a handle outside it refers to any of its
// objects; hold a Handle, not a raw pointer, to keep one.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"

namespace engine {

class GameObject;
class Scene;

class Resources {
 public:
  static void SetRoot(std::string dir);
  static const std::string& Root();
  static std::string FilePath(std::string_view assetPath);
  static bool Exists(std::string_view assetPath);
  // A non-JSON file (image, sound, font, mesh) by its path with extension
  // below the root; empty when the path would leave the root.
  static std::string RawFilePath(std::string_view relativePath);

  // Data asset, template root object, its transform or a component on it.
  template <class T>
  static T* Load(std::string_view path) {
    std::vector<Object*> cands = LoadCandidates(path);
    for (Object* o : cands) {
      if (auto* t = dynamic_cast<T*>(o)) return t;
    }
    if (!cands.empty()) ReportWrongType(path, T::StaticType().name);
    return nullptr;
  }

  // Everything a reference to the asset may stand for; empty when missing.
  static std::vector<Object*> LoadCandidates(std::string_view path);
  // The template's root object, or none.
  static const GameObject* LoadTemplate(std::string_view path);

  template <class T>
  struct Request {
    AsyncOperation operation;
    Handle<T> asset;
    bool isDone() const { return operation.isDone(); }
  };
  template <class T>
  static Request<T> LoadAsync(std::string_view path) {
    Request<T> r;
    r.asset = Load<T>(path);
    r.operation.Complete();
    return r;
  }

  // Frees every asset that no handle outside itself refers to.
  static AsyncOperation UnloadUnusedAssets();
  static void UnloadAll();
  // Forgets one asset, so that the next load reads its file again; handles
  // to its objects read as none from then on.
  static void Unload(std::string_view path);
  static std::size_t LoadedCount();
  // The path of the loaded asset holding this object, or empty.
  static std::string PathOf(const Object* object);

 private:
  static void ReportWrongType(std::string_view path, const std::string& wanted);
};

enum class LoadSceneMode { Single, Additive };

class SceneManager {
 public:
  // "Game" is the asset "Scenes/Game"; a path with a '/' is taken as it is.
  static Scene* LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single,
                          bool localPhysics = false);
  static AsyncOperation LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode, bool localPhysics = false);
  static Scene* GetSceneByName(std::string_view name);
};

// Prints an object hierarchy in the asset file format.
std::string DescribeObject(const GameObject* root, bool pretty = true);

}  // namespace engine
