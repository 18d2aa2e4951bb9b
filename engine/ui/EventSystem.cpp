/*
 * Turns the frame's queued pointer input into press, drag, release and click calls on scene
 * objects. A phase hook runs Process, which raycasts for each pointer through the shared raycaster
 * list, keeps the front hit and then hands the event to Press, Release or the drag handler. The
 * state kept per pointer links these steps: Press records which object took the press and which
 * takes drags, and Release relies on that record to decide whether a click happened.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/platform/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

ZV_DEFINE_TYPE(BaseRaycaster)
void BaseRaycaster::Describe(Fields<BaseRaycaster>&) {}

namespace {
EventSystem* g_current = nullptr;
std::vector<BaseRaycaster*>& Raycasters() {
  static std::vector<BaseRaycaster*> r;
  return r;
}

// Climbs from the object to the nearest ancestor with a handler, so a hit on a label inside a
// button finds the button. Disabled behaviours are passed over. When nothing is found, owner is
// left untouched, so callers set it to null first.
template <class H>
H* HandlerUpward(GameObject* go, GameObject** owner) {
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    for (auto& c : t->gameObject()->components()) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (b && !b->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<H*>(c.get())) {
        if (owner) *owner = t->gameObject();
        return h;
      }
    }
  }
  return nullptr;
}

template <class H>
void SendToObject(GameObject* go, void (H::*fn)(PointerEventData&), PointerEventData& data) {
  if (!go) return;
  // Handlers are collected before the first call, because a handler that adds or removes
  // components would disturb a loop over the component list.
  std::vector<H*> handlers;
  for (auto& c : go->components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (b && !b->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) handlers.push_back(h);
  }
  for (H* h : handlers) (h->*fn)(data);
}
}  // namespace

void BaseRaycaster::OnEnable() { EventSystem::RegisterRaycaster(this); }
void BaseRaycaster::OnDisable() { EventSystem::UnregisterRaycaster(this); }

EventSystem::EventSystem(World& world) : world_(world) {
  previous_ = g_current;
  g_current = this;
  // The hook captures this, so the destructor has to remove it before the object goes.
  hookId_ = world_.AddPhaseHook(FramePhase::PointerEvents, [this] { Process(); });
}

EventSystem::~EventSystem() {
  world_.RemovePhaseHook(hookId_);
  if (g_current == this) g_current = previous_;
}

EventSystem* EventSystem::current() { return g_current; }

void EventSystem::RegisterRaycaster(BaseRaycaster* r) {
  auto& list = Raycasters();
  if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
}

void EventSystem::UnregisterRaycaster(BaseRaycaster* r) { std::erase(Raycasters(), r); }

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
  results.clear();
  // Iterates over a copy, since a raycast that enables or disables a raycaster changes the shared
  // list.
  auto modules = Raycasters();
  for (BaseRaycaster* m : modules) {
    if (m->isActiveAndEnabled()) m->Raycast(eventData, results);
  }
  // Puts the front hit first. Module priorities are compared only between different modules, and
  // ties fall through to layer, order and depth, where larger wins, then to distance, where nearer
  // wins. A module of priority 5 thus beats one of 0 even when its hit is farther away.
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.module != b.module) {
      int pa = a.module->sortOrderPriority(), pb = b.module->sortOrderPriority();
      if (pa != pb) return pa > pb;
      int ra = a.module->renderOrderPriority(), rb = b.module->renderOrderPriority();
      if (ra != rb) return ra > rb;
    }
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
  });
}

EventSystem::Pointer& EventSystem::PointerFor(int id) {
  for (auto& p : pointers_) {
    if (p->data.pointerId == id) return *p;
  }
  // Each pointer has its own allocation, so the reference returned here stays valid when the
  // vector grows.
  auto p = std::make_unique<Pointer>();
  p->data.pointerId = id;
  pointers_.push_back(std::move(p));
  return *pointers_.back();
}

void EventSystem::Press(Pointer& p) {
  PointerEventData& d = p.data;
  d.pressed = true;
  d.pressPosition = d.position;
  d.pointerPressRaycast = d.pointerCurrentRaycast;
  d.eligibleForClick = true;
  GameObject* hit = d.pointerCurrentRaycast.gameObject.get();
  GameObject* owner = nullptr;
  // A press handler is preferred over a click handler. With only a click handler the object still
  // becomes pointerPress, because Release needs it to recognise the click.
  if (auto* h = HandlerUpward<IPointerDownHandler>(hit, &owner)) {
    d.pointerPress = owner;
    (void)h;
    SendToObject<IPointerDownHandler>(owner, &IPointerDownHandler::OnPointerDown, d);
  } else if (HandlerUpward<IPointerClickHandler>(hit, &owner)) {
    d.pointerPress = owner;
  } else {
    d.pointerPress.reset();
  }
  // Looked up separately from the press, so a button can take the press while a parent of it takes
  // the drag.
  GameObject* dragOwner = nullptr;
  HandlerUpward<IDragHandler>(hit, &dragOwner);
  d.pointerDrag = dragOwner;
}

void EventSystem::Release(Pointer& p, bool cancelled) {
  PointerEventData& d = p.data;
  // Cleared before the handlers run, so they already see the pointer as up, while pointerPress
  // stays readable until they have returned.
  d.pressed = false;
  GameObject* press = d.pointerPress.get();
  // The release goes to the object that took the press, even if the pointer has since moved off
  // it.
  if (press) SendToObject<IPointerUpHandler>(press, &IPointerUpHandler::OnPointerUp, d);
  if (!cancelled && press && d.eligibleForClick) {
    GameObject* owner = nullptr;
    HandlerUpward<IPointerClickHandler>(d.pointerCurrentRaycast.gameObject.get(), &owner);
    // A click needs the object now under the pointer to lead up to the same owner as the press;
    // pressing one button and releasing over another clicks neither.
    if (owner == press) SendToObject<IPointerClickHandler>(press, &IPointerClickHandler::OnPointerClick, d);
  }
  d.pointerPress.reset();
  d.pointerDrag.reset();
  d.eligibleForClick = false;
}

void EventSystem::Process() {
  int frame = world_.time().frameCount;
  std::vector<RaycastResult> results;
  std::vector<PointerInput> events = Input::TakePointerEvents();
  // Pointers with no event this frame are seen by every module first, so that
  // the pointers that did move or press are the last ones reported.
  for (auto& p : pointers_) {
    bool hasEvent = std::any_of(events.begin(), events.end(),
                                [&](const PointerInput& e) { return e.id == p->data.pointerId; });
    if (hasEvent) continue;
    p->lastFrame = frame;
    p->data.delta = {};
    RaycastAll(p->data, results);
    p->data.pointerCurrentRaycast = results.empty() ? RaycastResult{} : results.front();
  }
  for (const PointerInput& e : events) {
    Pointer& p = PointerFor(e.id);
    // Once an event has marked the pointer as hovering it stays so, which keeps it from being
    // removed at the end when it is not pressed.
    p.hover = p.hover || e.hover;
    p.lastFrame = frame;
    // Taken before the position is overwritten: moving from (10, 10) to (15, 10) gives (5, 0).
    p.data.delta = e.position - p.data.position;
    p.data.position = e.position;
    // Raycast again for every event, so that a press and a release in the same frame are each
    // tested at their own position.
    RaycastAll(p.data, results);
    p.data.pointerCurrentRaycast = results.empty() ? RaycastResult{} : results.front();
    switch (e.action) {
      case PointerAction::Down:
        // A second Down without an Up ends the earlier press as cancelled: its object gets
        // OnPointerUp but no click.
        if (p.data.pressed) Release(p, true);
        Press(p);
        break;
      case PointerAction::Up:
      case PointerAction::Cancel:
        if (p.data.pressed) Release(p, e.action == PointerAction::Cancel);
        break;
      case PointerAction::Move:
        // Moves that leave the position unchanged send no drag call.
        if (p.data.pressed && p.data.pointerDrag && p.data.delta.sqrMagnitude() > 0) {
          SendToObject<IDragHandler>(p.data.pointerDrag.get(), &IDragHandler::OnDrag, p.data);
        }
        break;
    }
  }
  // A lifted finger is gone; a mouse stays.
  std::erase_if(pointers_, [](const std::unique_ptr<Pointer>& p) { return !p->data.pressed && !p->hover; });
}
}  // namespace engine
