#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/BlockAllocator.h"
#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

// In blocks: the physics passes write thousands of them each step, in the order they were made.
class Transform : public Component, public AllocatedInBlocks<Transform> {
  ZV_TYPE(Transform, Component)

 public:
  ~Transform() override;
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void SetLocalPosition(Vector3 v) { localPosition_ = v; }
  void SetLocalRotation(Quaternion q) { localRotation_ = Quaternion::Normalize(q); }
  void SetLocalScale(Vector3 v) {
    localScale_ = v;
    ++parentOrScaleChanges_;
  }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { localRotation_ = Quaternion::Euler(e); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  void SetPosition(Vector3 world);
  void SetRotation(Quaternion world);
  void SetPositionAndRotation(Vector3 p, Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }
  Vector3 TransformVector(Vector3 local) const;
  Vector3 InverseTransformVector(Vector3 world) const;

  void Translate(Vector3 delta, bool worldSpace = false);
  void Rotate(Vector3 eulerDeg, bool worldSpace = false);
  void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

  Transform* parent() const { return parent_; }
  // Counts every change of any transform's parent or local scale: passes over many objects that
  // cache their chains of parents trust the cache while this stays the same.
  static std::uint64_t parentOrScaleChanges() { return parentOrScaleChanges_; }
  // Keeps the world pose unless asked not to.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* ancestor) const;
  // Takes ownership of an object that has no parent or scene yet (copies,
  // templates) as the last child; its scene becomes this one's.
  void AdoptChild(std::unique_ptr<GameObject> child);
  // Takes `go` out of its parent's children or its scene's roots.
  static std::unique_ptr<GameObject> TakeFromOwner(GameObject* go);
  // Gives up a child of a template or copy not yet placed in a world.
  std::unique_ptr<GameObject> ReleaseChild(int index);
  // A path of child names separated by '/', below this transform.
  Transform* Find(std::string_view path) const;

  // Asks the cache for the parent and local pose, ahead of a pass that reads many transforms.
  void PrefetchPose() const {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&parent_);
    __builtin_prefetch(reinterpret_cast<const char*>(&localScale_) + sizeof localScale_ - 1);
#endif
  }

 private:
  friend class GameObject;
  friend class World;
  // The parent and the local pose lie together: passes over many objects read them and nothing else.
  Transform* parent_ = nullptr;
  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  static inline std::uint64_t parentOrScaleChanges_ = 0;
  std::vector<std::unique_ptr<GameObject>> children_;
};

}  // namespace engine
