#pragma once
// The running world: scenes, time, the frame loop, routines, destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace engine {

class Behaviour;
class Component;
class GameObject;
class Object;
class Scene;
class Transform;

// Points in the frame where engine subsystems hook in.
enum class FramePhase {
  FixedStep,      // after the fixed-step calls of each step (automatic physics)
  PointerEvents,  // the UI event system
  Animation,      // animators evaluate
  Render,
  EndOfFrame,     // after destruction
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world that Time, Instantiate and Destroy act on: the newest alive.
  static World* Current();

  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }

  Scene* activeScene() const { return activeScene_; }
  void SetActiveScene(Scene* scene);
  Scene* CreateScene(const std::string& name);
  Scene* FindScene(const std::string& name) const;
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
  // Destroys every object of the scene now and removes it.
  void UnloadScene(Scene* scene);
  // Moves a root object (and its hierarchy) into the scene that loading a
  // scene alone leaves standing.
  void DontDestroyOnLoad(GameObject* root);
  static constexpr const char* kDontDestroyOnLoadScene = "DontDestroyOnLoad";

  GameObject* CreateGameObject(const std::string& name, Transform* parent = nullptr);

  // One frame of `unscaledDelta` real seconds, in the engine's order.
  void Frame(float unscaledDelta);

  // Deferred to the end of the frame; the object answers until then.
  void Destroy(Object* object);
  // At the end of the first frame whose scaled time reaches the delay.
  void Destroy(Object* object, float delaySeconds);
  void DestroyImmediate(Object* object);

  int AddPhaseHook(FramePhase phase, std::function<void()> hook);
  void RemovePhaseHook(int id);

  RoutineScheduler& routines() { return routines_; }

  // Per-world state of an engine subsystem (physics, audio, animation), one
  // of each type: default-constructed on first use, destroyed with the world
  // after every scene, newest first (one made while another is constructed
  // counts as older, so it outlives the one that asked for it).
  template <class T>
  T& Extension();
  // The world's T, or null before its first use.
  template <class T>
  T* FindExtension() const;

  // Life-cycle bookkeeping, called by GameObject and Behaviour.
  void OnBehaviourAttached(Behaviour* b);
  void OnBehaviourDetached(Behaviour* b);
  void Activate(Behaviour* b);    // Awake when first active, OnEnable when enabled
  void Deactivate(Behaviour* b);  // OnDisable, stop routines
  void ApplyHierarchyActivation(GameObject* go, bool wasActive);
  void RunPendingStarts();
  // A behaviour's base FixedUpdate, Update or LateUpdate ran: it has none of
  // its own, so the frame loop stops calling it for that phase.
  enum IdlePhase : std::uint8_t { kIdleFixedUpdate = 1, kIdleUpdate = 2, kIdleLateUpdate = 4 };
  void MarkIdle(const Behaviour* b, IdlePhase phase);

  // Places a parentless copy in the active scene; starts the life cycle of a
  // placed hierarchy (every field is set before the first Awake).
  void AdoptRoot(std::unique_ptr<GameObject> go);
  void StartLifeCycle(GameObject* root);

  std::size_t BehaviourCount() const;
  std::size_t PendingDestroyCount() const { return pendingDestroy_.size(); }

 private:
  void RunFixedStep();
  void RunHooks(FramePhase phase);
  void ProcessDestroyQueue();
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void CallDestroyCallbacks(GameObject* go);
  void Retire(Behaviour* b);  // OnDisable, stop routines, OnDestroy
  void CompactBehaviours();

  // One key per extension type; types in unnamed namespaces get their own.
  template <class T>
  static const void* ExtensionKey() {
    static const char key = 0;
    return &key;
  }
  void* FindExtension(const void* key) const;
  void AddExtension(const void* key, void* object, void (*destroy)(void*));
  void DestroyExtensions();

  struct ExtensionEntry {
    const void* key;
    std::unique_ptr<void, void (*)(void*)> object;
  };

  TimeState time_;
  std::vector<ExtensionEntry> extensions_;  // oldest first
  RoutineScheduler routines_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  std::vector<Behaviour*> behaviours_;
  // Beside behaviours_, index for index: the IdlePhase bits of each, read
  // before the behaviour itself is touched.
  std::vector<std::uint8_t> idle_;
  bool behavioursDirty_ = false;
  std::vector<Behaviour*> pendingStarts_;
  std::vector<Handle<Object>> pendingDestroy_;
  struct TimedDestroy {
    Handle<Object> object;
    double due;
  };
  std::vector<TimedDestroy> timedDestroy_;
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  int runningHooks_ = 0;
  int nextSceneHandle_ = 1;
  World* previous_ = nullptr;
  bool tearingDown_ = false;
};

template <class T>
T& World::Extension() {
  if (void* found = FindExtension(ExtensionKey<T>())) return *static_cast<T*>(found);
  // Made before it is stored: its constructor may ask for other extensions.
  auto made = std::make_unique<T>();
  T* raw = made.get();
  AddExtension(ExtensionKey<T>(), made.release(), [](void* p) { delete static_cast<T*>(p); });
  return *raw;
}

template <class T>
T* World::FindExtension() const {
  return static_cast<T*>(FindExtension(ExtensionKey<T>()));
}

// Copies of templates (prefab assets or live objects). References inside the
// copied hierarchy point to the copies; the rest stay as they are.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
template <class T>
T* Instantiate(const T* original, Transform* parent = nullptr, bool worldPositionStays = false);
template <class T>
T* Instantiate(const T* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

// A copy that belongs to no world: templates built from other templates.
std::unique_ptr<GameObject> CloneTemplate(const GameObject* original);

void Destroy(Object* object);
void Destroy(Object* object, float delaySeconds);
void DestroyImmediate(Object* object);

namespace detail {
// Copies `original`'s object hierarchy; returns the copy of `original` itself
// and the copy of `component` (when given) through `componentCopy`.
GameObject* InstantiateWith(const GameObject* original, Transform* parent, bool worldPositionStays,
                            const Vector3* position, const Quaternion* rotation, const Component* component,
                            Component** componentCopy);
}  // namespace detail

template <class T>
T* Instantiate(const T* original, Transform* parent, bool worldPositionStays) {
  if (!original) return nullptr;
  Component* copy = nullptr;
  detail::InstantiateWith(original->gameObject(), parent, worldPositionStays, nullptr, nullptr, original, &copy);
  return static_cast<T*>(copy);
}

template <class T>
T* Instantiate(const T* original, Vector3 position, Quaternion rotation, Transform* parent) {
  if (!original) return nullptr;
  Component* copy = nullptr;
  detail::InstantiateWith(original->gameObject(), parent, false, &position, &rotation, original, &copy);
  return static_cast<T*>(copy);
}

}  // namespace engine
