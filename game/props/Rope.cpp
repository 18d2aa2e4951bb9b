/*
 * Keeps line renderers drawn along chains of objects and splits such a chain in two on demand.
 * Start gathers the points once, from direct children with a joint in Rope and from nested
 * segments in Rope027, and Update then rewrites the renderer's positions from them. RopeElement027
 * works out a segment's two ends from its capsule. Cut moves part of the hierarchy under a new
 * object and gathers again, so the hierarchy decides which segments belong to a rope.
 */
#include "game/props/Rope.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

namespace game {

ZV_DEFINE_TYPE(Rope)
void Rope::Describe(engine::Fields<Rope>&) {}

void Rope::Start() {
  _lineRenderer = GetComponent<engine::LineRenderer>();
  _points.clear();
  engine::Transform* t = transform();
  for (int i = 0; i < t->childCount(); ++i) {
    engine::Transform* child = t->GetChild(i);
    if (child->GetComponent<engine::Joint>()) _points.emplace_back(child);
  }
}

void Rope::Update() {
  if (!_lineRenderer) return;
  _lineRenderer->positions.resize(_points.size());
  for (std::size_t i = 0; i < _points.size(); ++i) {
    // A point that is gone is skipped, not removed: its slot keeps the position written last and
    // the other indices stay put.
    if (_points[i]) _lineRenderer->positions[i] = _points[i]->position();
  }
}

// ---------------------------------------------------------------------------

ZV_DEFINE_TYPE(RopeElement027)
void RopeElement027::Describe(engine::Fields<RopeElement027>&) {}

void RopeElement027::Start() { _collider = GetComponent<engine::CapsuleCollider>(); }

engine::Joint* RopeElement027::Joint() const { return GetComponent<engine::Joint>(); }

engine::CapsuleCollider* RopeElement027::Capsule() const {
  // Asked before its own Start when the rope starts first.
  if (!_collider) _collider = GetComponent<engine::CapsuleCollider>();
  return _collider.get();
}

// Half the capsule's height laid along one axis. Height 2 and direction 1 give (0, 1, 0), so a
// segment at y = 5 starts at y = 6 and ends at y = 4.
engine::Vector3 RopeElement027::HalfHeightAxis() const {
  const engine::CapsuleCollider* c = Capsule();
  if (!c) return {};
  const float h = c->height() * 0.5f;
  switch (c->direction()) {
    case 0: return {h, 0, 0};
    case 1: return {0, h, 0};
    case 2: return {0, 0, h};
    default: return {};
  }
}

engine::Vector3 RopeElement027::GetStartPoint() const {
  const engine::CapsuleCollider* c = Capsule();
  // Without this check a bad direction would yield the segment's own position, because
  // HalfHeightAxis returns zero for it.
  if (!c || c->direction() < 0 || c->direction() > 2) return {};
  return transform()->position() + HalfHeightAxis();
}

engine::Vector3 RopeElement027::GetEndPoint() const {
  const engine::CapsuleCollider* c = Capsule();
  if (!c || c->direction() < 0 || c->direction() > 2) return {};
  return transform()->position() - HalfHeightAxis();
}

// ---------------------------------------------------------------------------

ZV_DEFINE_TYPE(Rope027)
void Rope027::Describe(engine::Fields<Rope027>& f) { f.Method("Cut", &Rope027::Cut); }

void Rope027::Start() {
  _lineRenderer = GetComponent<engine::LineRenderer>();
  Collect();
}

void Rope027::Collect() {
  _elements.clear();
  engine::Transform* t = transform();
  for (int i = 0; i < t->childCount(); ++i) AddPoint(t->GetChild(i));
}

// Walks depth first, so segments are stored from the top of the rope down. A child without the
// element ends its branch: nothing beneath it is collected.
void Rope027::AddPoint(engine::Transform* child) {
  auto* element = child->GetComponent<RopeElement027>();
  if (!element) return;
  _elements.emplace_back(element);
  for (int i = 0; i < child->childCount(); ++i) AddPoint(child->GetChild(i));
}

void Rope027::Update() {
  if (!_lineRenderer) return;
  std::vector<RopeElement027*> live;
  for (const auto& e : _elements) {
    if (e) live.push_back(e.get());
  }
  _lineRenderer->positions.resize(live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    // One point per live segment: three segments give start, start, end, so the line reaches the
    // tip of the last one.
    _lineRenderer->positions[i] = i + 1 == live.size() ? live[i]->GetEndPoint() : live[i]->GetStartPoint();
  }
}

void Rope027::Cut(RopeElement027* element) {
  if (!element) return;
  bool ours = std::any_of(_elements.begin(), _elements.end(), [&](const auto& e) { return e.get() == element; });
  if (!ours) {
    engine::Debug::LogWarning("Rope027: '" + element->gameObject()->name() + "' is not a segment of '" +
                              gameObject()->name() + "'; not cut");
    return;
  }
  engine::World* world = engine::World::Current();
  if (!world) return;
  engine::GameObject* rope = world->CreateGameObject("Rope", transform()->parent());
  rope->transform()->SetPosition(element->transform()->position());
  // The lower segments are descendants of this one, so they move along with it.
  element->transform()->SetParent(rope->transform(), true);
  if (engine::Joint* joint = element->Joint()) engine::Destroy(joint);
  if (_lineRenderer) {
    auto* line = rope->AddComponent<engine::LineRenderer>();
    line->startWidth = _lineRenderer->startWidth;
    line->endWidth = _lineRenderer->endWidth;
    line->startColor = _lineRenderer->startColor;
    line->endColor = _lineRenderer->endColor;
    line->useWorldSpace = _lineRenderer->useWorldSpace;
    rope->AddComponent<Rope027>();
  }
  // The moved segments no longer hang below this transform, so gathering again drops them from
  // this rope.
  Collect();
}

}  // namespace game
