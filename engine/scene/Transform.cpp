/*
 * Works out world poses from local ones and moves objects about the hierarchy. No world value is
 * stored: each read climbs the parent chain, and each world setter converts back through the
 * parent before it writes the local field. A placed object is owned by its parent's child list or,
 * for a root, by its scene's root list, while parent_ is a plain back pointer. Reparenting
 * therefore takes the owning pointer from one list, fixes parent_ and scene_, and pushes it into
 * another.
 */
#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

ZV_DEFINE_TYPE(Transform)
void Transform::Describe(Fields<Transform>&) {}

Transform::~Transform() = default;

namespace {
// A zero scale on an axis gives 0 there instead of infinity or NaN: (6, 4, 2) by (2, 0, 1) is (3,
// 0, 2).
Vector3 SafeDivide(Vector3 a, Vector3 b) {
  auto d = [](float x, float y) { return y != 0.0f ? x / y : 0.0f; };
  return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

Vector3 Transform::position() const {
  if (!parent_) return localPosition_;
  return parent_->TransformPoint(localPosition_);
}

Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  return parent_->rotation() * localRotation_;
}

// Multiplies axis by axis and ignores rotation, so it is exact only while uneven scales and turned
// children do not mix.
Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  return Vector3::Scale(parent_->lossyScale(), localScale_);
}

void Transform::SetPosition(Vector3 world) {
  // World poses are derived through the parents, so one NaN stored here would spread to the whole
  // subtree.
  if (!world.IsFinite()) {
    Debug::LogError("refused a non-finite position for \"" + gameObject()->name() + "\"");
    return;
  }
  // Goes through the parent's inverse, not this one's, because localPosition_ is measured in the
  // parent's space.
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

void Transform::SetRotation(Quaternion world) {
  if (!world.IsFinite()) {
    Debug::LogError("refused a non-finite rotation for \"" + gameObject()->name() + "\"");
    return;
  }
  world = Quaternion::Normalize(world);
  // World is parent * local, so local is inverse(parent) * world; normalizing again keeps rounding
  // from building up.
  localRotation_ = parent_ ? Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * world) : world;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  SetPosition(p);
  SetRotation(q);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  // Scale, then rotate, then move: with scale 2, no rotation and position (10, 0, 0), the point
  // (1, 0, 0) becomes (12, 0, 0).
  Vector3 p = localRotation_ * Vector3::Scale(localScale_, local) + localPosition_;
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // The ancestors are undone first, outermost to innermost, then this level in the reverse order
  // of TransformPoint.
  Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  return SafeDivide(Quaternion::Inverse(localRotation_) * (p - localPosition_), localScale_);
}

// Like TransformPoint without the positions; scale still counts, which it does not in
// TransformDirection.
Vector3 Transform::TransformVector(Vector3 local) const {
  Vector3 v = localRotation_ * Vector3::Scale(localScale_, local);
  return parent_ ? parent_->TransformVector(v) : v;
}

Vector3 Transform::InverseTransformVector(Vector3 world) const {
  Vector3 v = parent_ ? parent_->InverseTransformVector(world) : world;
  return SafeDivide(Quaternion::Inverse(localRotation_) * v, localScale_);
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
  // A local delta is turned but not scaled, so its length is in world units whatever the object's
  // scale.
  SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(Vector3 eulerDeg, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDeg);
  if (worldSpace) {
    // Multiplying on the left turns about the world axes, on the right (below) about the object's
    // own.
    SetRotation(r * rotation());
  } else {
    localRotation_ = Quaternion::Normalize(localRotation_ * r);
  }
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
  Vector3 d = worldTarget - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Debug::LogError("child index " + std::to_string(index) + " out of range on \"" + gameObject()->name() + "\"");
    return nullptr;
  }
  return children_[index]->transform();
}

void Transform::AdoptChild(std::unique_ptr<GameObject> child) {
  // Null under a template, in which case the whole adopted subtree has no scene either.
  Scene* s = gameObject()->scene_;
  std::vector<Transform*> stack{child->transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->gameObject()->scene_ = s;
    for (auto& c : t->children_) stack.push_back(c->transform());
  }
  // Must come before the move below, which leaves `child` empty.
  child->transform()->parent_ = this;
  ++parentOrScaleChanges_;
  GameObject::HierarchyChanged();
  children_.push_back(std::move(child));
}

// Leaves the object's parent_ and scene_ as they were; the caller sets them or lets the object go.
// Null when no list holds it.
std::unique_ptr<GameObject> Transform::TakeFromOwner(GameObject* go) {
  Transform* parent = go->transform()->parent_;
  std::vector<std::unique_ptr<GameObject>>* list =
      parent ? &parent->children_ : (go->scene_ ? &go->scene_->roots_ : nullptr);
  if (!list) return nullptr;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->get() == go) {
      std::unique_ptr<GameObject> owned = std::move(*it);
      list->erase(it);
      return owned;
    }
  }
  return nullptr;
}

std::unique_ptr<GameObject> Transform::ReleaseChild(int index) {
  if (index < 0 || index >= childCount()) return nullptr;
  if (gameObject()->IsLive()) {
    Debug::LogError("ReleaseChild is for templates; use SetParent on live objects");
    return nullptr;
  }
  std::unique_ptr<GameObject> c = std::move(children_[index]);
  children_.erase(children_.begin() + index);
  c->transform()->parent_ = nullptr;
  ++parentOrScaleChanges_;
  GameObject::HierarchyChanged();
  return c;
}

int Transform::GetSiblingIndex() const {
  const std::vector<std::unique_ptr<GameObject>>* list = nullptr;
  if (parent_) {
    list = &parent_->children_;
  } else if (gameObject()->scene()) {
    list = &gameObject()->scene()->roots();
  }
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].get() == gameObject()) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  std::vector<std::unique_ptr<GameObject>>* list = nullptr;
  if (parent_) {
    list = &parent_->children_;
  } else if (gameObject()->scene()) {
    list = &gameObject()->scene()->roots_;
  }
  if (!list || list->empty()) return;
  int from = GetSiblingIndex();
  // The index counts after removal: in [A, B, C], moving A to 2 leaves [B, C] and inserts at the
  // end, giving [B, C, A].
  index = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
  auto item = std::move((*list)[from]);
  list->erase(list->begin() + from);
  list->insert(list->begin() + index, std::move(item));
}

// Relies on the clamp in SetSiblingIndex to bring the large index down to the last place.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Starts at this transform, so it counts as its own child; SetParent needs that to refuse an
// object as its own parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == ancestor) return true;
  }
  return false;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" and "/a/b/" both mean "a/b", and an empty path gives this
    // transform.
    if (part.empty() || part == ".") continue;
    const Transform* next = nullptr;
    for (auto& c : t->children_) {
      // The first child of that name is taken with no going back: "a/b" fails if the first "a" has
      // no "b", even if a second one has.
      if (c->name() == part) {
        next = c->transform();
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  GameObject* go = gameObject();
  if (newParent && newParent->IsChildOf(this)) {
    Debug::LogError("cannot make \"" + go->name() + "\" a child of its own descendant");
    return;
  }
  // Read before parent_ changes, since these values are computed through the old parent.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  bool wasActive = go->activeInHierarchy();

  std::unique_ptr<GameObject> owned = TakeFromOwner(go);
  if (!owned) {
    Debug::LogError("\"" + go->name() + "\" has no owner to move from");
    return;
  }

  parent_ = newParent;
  ++parentOrScaleChanges_;
  GameObject::HierarchyChanged();
  if (newParent) {
    newParent->children_.push_back(std::move(owned));
    Scene* s = newParent->gameObject()->scene_;
    if (s != go->scene_) {
      std::vector<Transform*> stack{this};
      while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->scene_ = s;
        for (auto& c : t->children_) stack.push_back(c->transform());
      }
    }
  } else {
    // An object that becomes a root stays in the scene it was in.
    Scene* s = go->scene_;
    if (!s) {
      Debug::LogError("\"" + go->name() + "\" has no scene to become a root of");
      return;
    }
    s->roots_.push_back(std::move(owned));
  }

  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    // Divides out the new parent's scale: world scale 6 under a parent of 2 becomes a local 3.
    localScale_ = parent_ ? SafeDivide(ws, parent_->lossyScale()) : ws;
    ++parentOrScaleChanges_;
  }
  // Comes last, so that OnEnable and OnDisable see the new parent and the final pose.
  if (go->IsLive() && go->scene_ && go->scene_->world()) {
    go->scene_->world()->ApplyHierarchyActivation(go, wasActive);
  }
}

}  // namespace engine
