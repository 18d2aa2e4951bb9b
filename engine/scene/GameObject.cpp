/*
 * Owns an object's components, answers whether it is active, and passes changes on to the world
 * when the object is live. Activation is worked out lazily up the parent chain and cached against
 * the shared hierarchyEpoch_, which SetActive advances. Both ways of adding attach the component
 * and take a fresh version, but only AddComponent goes on to register and activate a behaviour.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/World.h"

namespace engine {

ZV_DEFINE_TYPE(GameObject)
void GameObject::Describe(Fields<GameObject>&) {}

GameObject::GameObject(std::string name) {
  SetName(std::move(name));
  auto t = std::make_unique<Transform>();
  transform_ = t.get();  // first, so the Transform caches itself
  t->AttachTo(this);
  components_.push_back(std::move(t));
}

// The Transform was added first, so it goes last and the other components' cached pointers to it
// hold through their destructors.
GameObject::~GameObject() {
  // Children go first, then components in reverse order of adding.
  transform_->children_.clear();
  while (!components_.empty()) components_.pop_back();
}

bool GameObject::activeInHierarchy() const {
  // The epoch starts at 1 and activeEpoch_ at 0, so the first call computes. For an active child
  // under an inactive parent, the parent caches false, then the child does, and both answer from
  // the cache until the epoch moves.
  if (activeEpoch_ == hierarchyEpoch_) return activeCached_;
  const Transform* parent = transform_ ? transform_->parent() : nullptr;
  activeCached_ = activeSelf_ && (!parent || parent->gameObject()->activeInHierarchy());
  activeEpoch_ = hierarchyEpoch_;
  return activeCached_;
}

bool GameObject::IsLive() const { return scene_ != nullptr && scene_->world() != nullptr; }

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Read before activeSelf_ flips, because ApplyHierarchyActivation is given the old state.
  bool was = activeInHierarchy();
  activeSelf_ = active;
  HierarchyChanged();
  if (IsLive()) scene_->world()->ApplyHierarchyActivation(this, was);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  if (!type.create || !type.IsA(Component::StaticType())) {
    Debug::LogError("\"" + type.name + "\" is not a component type that can be added");
    return nullptr;
  }
  if (type.IsA(Transform::StaticType())) {
    Debug::LogError("an object has exactly one Transform");
    return nullptr;
  }
  return AddComponent(std::unique_ptr<Component>(static_cast<Component*>(type.create())));
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->AttachTo(this);
  components_.push_back(std::move(component));
  componentsVersion_ = NextComponentsVersion();
  if (IsLive()) {
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
      World* w = scene_->world();
      // On an inactive object the behaviour is registered here but not activated.
      w->OnBehaviourAttached(b);
      if (activeInHierarchy()) w->Activate(b);
    }
  }
  return c;
}

Component* GameObject::AddComponentUnstarted(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->AttachTo(this);
  components_.push_back(std::move(component));
  componentsVersion_ = NextComponentsVersion();
  return c;
}

Component* GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& c : components_) {
    if (c->GetType().IsA(type)) return c.get();
  }
  return nullptr;
}

void GameObject::RemoveComponentNow(Component* component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [component](const std::unique_ptr<Component>& c) { return c.get() == component; });
  // Erasing deletes the component, so the caller's pointer dangles afterwards.
  if (it != components_.end()) components_.erase(it);
  componentsVersion_ = NextComponentsVersion();
}

// Roots go last to first, while physics_ is still alive.
Scene::~Scene() {
  while (!roots_.empty()) roots_.pop_back();
}

}  // namespace engine
