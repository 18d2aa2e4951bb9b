#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace engine {

class Scene;
class World;

class GameObject : public Object {
  ZV_TYPE(GameObject, Object)

 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  Transform* transform() const { return transform_; }
  int layer() const { return layer_; }
  void SetLayer(int layer) {
    const int l = layer & 31;
    if (l == layer_) return;
    layer_ = l;
    ++layersChanged_;
  }
  // Counts the layer changes of every object: the physics compares layers only in a step after one.
  static std::uint64_t layersChanged() { return layersChanged_; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);
  Scene* scene() const { return scene_; }
  // True for objects in a running world; templates only hold data.
  bool IsLive() const;

  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(std::unique_ptr<Component>(new T())));
  }
  Component* AddComponent(const TypeInfo& type);
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_) {
      if (T* t = As<T>(c.get())) return t;
    }
    return nullptr;
  }
  Component* GetComponent(const TypeInfo& type) const;
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_) {
      if (T* t = As<T>(c.get())) out.push_back(t);
    }
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Changes whenever a component is added or removed. Unique across objects,
  // so a cache keyed by object and version never takes a new object for an old one.
  std::uint64_t componentsVersion() const { return componentsVersion_; }
  // Grow with every activation or parent change, and every component added
  // or removed, anywhere.
  static std::uint64_t HierarchyEpoch() { return hierarchyEpoch_; }
  static std::uint64_t ComponentsVersions() { return componentsVersions_; }

  // For building templates and copies: adds with no life-cycle call.
  Component* AddComponentUnstarted(std::unique_ptr<Component> component);
  // Detaches and deletes a component now (the end-of-frame step uses it).
  void RemoveComponentNow(Component* component);

 private:
  // A described type is matched by its own description, which is cheaper than
  // a dynamic cast; interfaces and undescribed subclasses take the cast.
  template <class T>
  static T* As(Component* c) {
    if constexpr (requires { typename T::ZvSelf; }) {
      if constexpr (std::is_same_v<typename T::ZvSelf, T>) {
        return c->GetType().IsA(T::StaticType()) ? static_cast<T*>(c) : nullptr;
      } else {
        return dynamic_cast<T*>(c);
      }
    } else {
      return dynamic_cast<T*>(c);
    }
  }

  friend class World;
  friend class Transform;
  // Any activation or parent change anywhere makes every cached answer stale;
  // between changes (most frames) the question costs one compare.
  static void HierarchyChanged() { ++hierarchyEpoch_; }
  static inline std::uint64_t hierarchyEpoch_ = 1;
  static inline std::uint64_t layersChanged_ = 0;
  mutable std::uint64_t activeEpoch_ = 0;
  mutable bool activeCached_ = false;
  bool activeSelf_ = true;
  int layer_ = 0;
  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;
  bool destroyScheduled_ = false;
  std::vector<std::unique_ptr<Component>> components_;
  static std::uint64_t NextComponentsVersion() { return ++componentsVersions_; }
  static inline std::uint64_t componentsVersions_ = 0;
  std::uint64_t componentsVersion_ = NextComponentsVersion();
};

class Scene {
 public:
  Scene(World* world, std::string name) : world_(world), name_(std::move(name)) {}
  ~Scene();
  const std::string& name() const { return name_; }
  World* world() const { return world_; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  bool isLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  int handle() const { return handle_; }
  void SetHandle(int h) { handle_ = h; }
  // Simulated in a physics scene of its own rather than the main one.
  bool hasLocalPhysics() const { return localPhysics_; }
  void SetLocalPhysics(bool local) { localPhysics_ = local; }
  // The scene's own physics state, freed after its objects.
  std::shared_ptr<void>& physicsSlot() { return physics_; }

 private:
  friend class World;
  friend class Transform;
  friend class GameObject;
  World* world_;
  std::string name_;
  std::shared_ptr<void> physics_;  // declared first, so freed after the objects
  std::vector<std::unique_ptr<GameObject>> roots_;
  bool loaded_ = true;
  bool localPhysics_ = false;
  int handle_ = 0;
};

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (int i = 0; i < transform_->childCount(); ++i) {
    if (T* t = transform_->GetChild(i)->gameObject()->template GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return;
  GetComponents<T>(out);
  for (int i = 0; i < transform_->childCount(); ++i) {
    transform_->GetChild(i)->gameObject()->template GetComponentsInChildren<T>(out, includeInactive);
  }
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const Transform* t = transform_; t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (!includeInactive && !go->activeInHierarchy()) continue;
    if (T* c = go->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return gameObject_->GetComponentInParent<T>(includeInactive);
}

}  // namespace engine
