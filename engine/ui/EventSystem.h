#pragma once
// The UI event system: at its point of each frame it asks every raycaster
// module for hits at each live pointer and delivers presses and releases to
// the object hit first.
#include <climits>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class BaseRaycaster;
class Camera;
class GameObject;
class World;

struct RaycastResult {
  Handle<GameObject> gameObject;
  BaseRaycaster* module = nullptr;
  float distance = 0;
  float index = 0;
  int depth = 0;
  int sortingLayer = 0;
  int sortingOrder = 0;
  Vector3 worldPosition;
  Vector3 worldNormal;
  Vector2 screenPosition;
  bool isValid() const { return module != nullptr && gameObject; }
};

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  Handle<GameObject> pointerPress;  // the object that took the press
  Handle<GameObject> pointerDrag;   // the object that takes this press's drags
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  bool eligibleForClick = false;
  bool pressed = false;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};

class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};

// Moves of a pressed pointer, sent to the nearest drag handler at or above
// what the press hit, on each frame the pointer moved.
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};

// A module that reports what a pointer hits. Modules of higher priority come
// first (canvas elements before a full-screen surface).
class BaseRaycaster : public Behaviour {
  ZV_TYPE(BaseRaycaster, Behaviour)

 public:
  virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
  virtual Camera* eventCamera() const { return nullptr; }
  virtual int sortOrderPriority() const { return INT_MIN; }
  virtual int renderOrderPriority() const { return INT_MIN; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class EventSystem {
 public:
  // Installs itself at the pointer-event point of the world's frame.
  explicit EventSystem(World& world);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  static EventSystem* current();
  static void RegisterRaycaster(BaseRaycaster* r);
  static void UnregisterRaycaster(BaseRaycaster* r);

  // Takes the queued pointer events and delivers them; also raycasts at
  // every live pointer that had no event this frame.
  void Process();
  void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
  int LivePointerCount() const { return static_cast<int>(pointers_.size()); }

 private:
  struct Pointer {
    PointerEventData data;
    bool hover = false;
    int lastFrame = -1;
  };
  Pointer& PointerFor(int id);
  void Press(Pointer& p);
  void Release(Pointer& p, bool cancelled);

  World& world_;
  int hookId_ = 0;
  std::vector<std::unique_ptr<Pointer>> pointers_;
  EventSystem* previous_ = nullptr;
};

}  // namespace engine
