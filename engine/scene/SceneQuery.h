#pragma once
// Components of a type across every loaded scene of a world, in scene order,
// then hierarchy order (each root depth-first, the object before its children).
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

// The world an object lives in; the current world for one in no scene yet.
inline World* WorldOf(const GameObject* go) {
  return go && go->scene() ? go->scene()->world() : World::Current();
}

template <class T>
void FindObjectsOfType(const World& world, std::vector<T*>& out, bool includeInactive = false) {
  for (const auto& scene : world.scenes()) {
    if (!scene->isLoaded()) continue;
    for (const auto& root : scene->roots()) root->GetComponentsInChildren<T>(out, includeInactive);
  }
}

template <class T>
T* FindObjectOfType(const World& world, bool includeInactive = false) {
  for (const auto& scene : world.scenes()) {
    if (!scene->isLoaded()) continue;
    for (const auto& root : scene->roots()) {
      if (T* t = root->GetComponentInChildren<T>(includeInactive)) return t;
    }
  }
  return nullptr;
}

}  // namespace engine
