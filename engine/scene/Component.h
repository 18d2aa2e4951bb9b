#pragma once
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace engine {

class GameObject;
class Transform;
struct CopyContext;

class Component : public Object {
  ZV_TYPE(Component, Object)

 public:
  GameObject* gameObject() const { return gameObject_; }
  // Cached at attach: an object's Transform is made with it and never replaced.
  Transform* transform() const { return transform_; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  // Set by the engine before any field is read or copied.
  void AttachTo(GameObject* go);
  // Copies state that is not a settings field; fields are copied already.
  virtual void CopyExtra(const Component& /*source*/, CopyContext& /*ctx*/) {}
  bool IsDestroyScheduled() const { return destroyScheduled_; }
  void MarkDestroyScheduled() { destroyScheduled_ = true; }

 private:
  GameObject* gameObject_ = nullptr;
  Transform* transform_ = nullptr;
  bool destroyScheduled_ = false;
};

}  // namespace engine
