/*
 * Acts as a raycast target covering the whole screen and keeps a record of each pointer for game
 * code to read. Raycast() does more than report a hit: it stores the position and stamps the
 * record with the frame. ManualLateUpdate() drops the records whose stamp is old, so it has to run
 * after the frame's raycasts. Beside the records by id there is one main pointer, which follows
 * whichever pointer was handled last.
 */
#include "framework/input/FullScreenInputHandler.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

namespace Zorvane {

ZV_DEFINE_TYPE(FullScreenInputHandler)
void FullScreenInputHandler::Describe(engine::Fields<FullScreenInputHandler>& f) {
  f.Field("canUse", &FullScreenInputHandler::canUse)
      .Field("attachedCamera", &FullScreenInputHandler::attachedCamera)
      .Field("distanceFromCamera", &FullScreenInputHandler::distanceFromCamera);
}

// ---- Pointer ----------------------------------------------------------------

FullScreenInputHandler::Pointer::Pointer(std::int32_t id)
    : screenPosition_(static_cast<float>(engine::Screen::width()) * 0.5f,
                      static_cast<float>(engine::Screen::height()) * 0.5f),
      id_(id) {}

engine::Vector2 FullScreenInputHandler::Pointer::NormalizedScreenPosition() const {
  return NormalizePointer(screenPosition_);
}

engine::Vector2 FullScreenInputHandler::Pointer::DownNormalizedScreenPosition() const {
  return NormalizePointer(downScreenPosition_);
}

engine::Vector2 FullScreenInputHandler::Pointer::DownNormalizedScreenPositionDelta() const {
  // Each end normalised on its own, so the result matches the two positions
  // game code reads.
  return NormalizePointer(screenPosition_) - NormalizePointer(downScreenPosition_);
}

// Moving the press origin to the current position makes the drag delta zero until the pointer
// moves again.
void FullScreenInputHandler::Pointer::ResetDownPointer() {
  down_ = false;
  downScreenPosition_ = screenPosition_;
}

// Leaves the press origin alone, so the delta keeps growing during a drag.
void FullScreenInputHandler::Pointer::Update(engine::Vector2 screenPosition, std::int32_t frame) {
  screenPosition_ = screenPosition;
  updateFrame_ = frame;
}

void FullScreenInputHandler::Pointer::OnDown(engine::Vector2 screenPosition, std::int32_t frame) {
  down_ = true;
  updateFrame_ = frame;
  downTime_ = std::chrono::system_clock::now();
  screenPosition_ = screenPosition;
  // Both positions start equal, so a press begins with a zero delta.
  downScreenPosition_ = screenPosition;
}

// ---- main pointer -------------------------------------------------------------

IPointer& FullScreenInputHandler::MainPointer() { return Main(); }

void FullScreenInputHandler::SetMainPointer(IPointer* pointer) {
  // Null and other IPointer types both give null here. The main pointer is then cleared, and
  // Main() makes a new one at the next use.
  auto* record = dynamic_cast<Pointer*>(pointer);
  if (!record) {
    mainPointer_.reset();
    return;
  }
  std::shared_ptr<Pointer> shared = record->weak_from_this().lock();
  // A record owned by a shared_ptr is shared, so later updates through either path reach the same
  // object, and it outlives its removal from pointers_. One without such an owner is copied and no
  // longer follows its source.
  mainPointer_ = shared ? std::move(shared) : std::make_shared<Pointer>(*record);
}

// Main() runs first so that the result is not null. A caller's copy stays alive after
// SetMainPointer() picks another record, but is then no longer the one updated as main.
std::shared_ptr<IPointer> FullScreenInputHandler::ShareMainPointer() {
  Main();
  return mainPointer_;
}

FullScreenInputHandler::Pointer& FullScreenInputHandler::Main() {
  if (!mainPointer_) mainPointer_ = std::make_shared<Pointer>(kMainPointerId);
  return *mainPointer_;
}

// ---- event system -------------------------------------------------------------

engine::Camera* FullScreenInputHandler::eventCamera() const { return attachedCamera.get(); }

void FullScreenInputHandler::Raycast(const engine::PointerEventData& eventData,
                                     std::vector<engine::RaycastResult>& resultAppendList) {
  if (!canUse) return;
  const engine::Vector2 pos = eventData.position;
  // Written so that a NaN coordinate fails too.
  const bool onScreen = pos.x >= 0.0f && pos.y >= 0.0f && pos.x < static_cast<float>(engine::Screen::width()) &&
                        pos.y < static_cast<float>(engine::Screen::height());
  // The upper edges are excluded: on a screen 1080 wide, x = 1079.5 counts and 1080 does not. A
  // pointer outside gets no new stamp, so ManualLateUpdate() drops its record.
  if (!onScreen) return;

  // Without a camera the hit is placed as if seen from the origin looking
  // along +Z, so the event system still gets a usable world point.
  engine::Vector3 origin = engine::Vector3::zero();
  engine::Vector3 forward = engine::Vector3::forward();
  if (engine::Camera* cam = attachedCamera.get()) {
    origin = cam->transform()->position();
    forward = cam->transform()->forward();
  }

  engine::RaycastResult hit;
  hit.gameObject = gameObject();
  hit.module = this;
  hit.distance = distanceFromCamera;
  // The list's size before the push, so the hit's index is its own position in the list.
  hit.index = static_cast<float>(resultAppendList.size());
  hit.depth = 0;
  hit.sortingLayer = 0;
  hit.sortingOrder = 0;
  hit.worldPosition = origin + forward * distanceFromCamera;
  hit.worldNormal = -forward;
  hit.screenPosition = pos;
  resultAppendList.push_back(hit);

  const std::int32_t frame = engine::Time::frameCount();
  Main().Update(pos, frame);
  // Adds a record for a pointer that only hovers, too, before any press.
  FindOrAdd(eventData.pointerId).Update(pos, frame);
}

void FullScreenInputHandler::OnPointerDown(engine::PointerEventData& eventData) {
  if (!canUse) return;
  // The reference stays valid because the list holds shared_ptrs and Main() does not touch the
  // list.
  Pointer& record = FindOrAdd(eventData.pointerId);
  const std::int32_t frame = engine::Time::frameCount();
  record.OnDown(eventData.position, frame);
  // The latest press wins: a second finger moves the main press origin.
  Main().OnDown(eventData.position, frame);
}

void FullScreenInputHandler::OnPointerUp(engine::PointerEventData& eventData) {
  if (!canUse) return;
  // The record stays in the list after release; only a missing stamp removes it.
  FindOrAdd(eventData.pointerId).OnUp();
  // Any finger lifted releases the main pointer, even with others still down.
  Main().OnUp();
}

void FullScreenInputHandler::ManualLateUpdate() {
  Pointer& main = Main();
  const std::int32_t frame = engine::Time::frameCount();
  // In frame 100 a record stamped 99 goes and one stamped 100 stays. While canUse is false nothing
  // is stamped, so the records run out and the main pointer is released.
  const auto removed = std::erase_if(
      pointers_, [frame](const std::shared_ptr<Pointer>& p) { return p->UpdateFrame() < frame; });
  // A finger that vanished without a release must not leave the main pointer held.
  if (removed > 0) main.OnUp();
}

// ---- records --------------------------------------------------------------------

IPointer* FullScreenInputHandler::GetPointer(std::int32_t id) { return Find(id); }

// Gives a raw pointer that may dangle once ManualLateUpdate() removes the record, so look it up
// again each frame.
FullScreenInputHandler::Pointer* FullScreenInputHandler::Find(std::int32_t id) {
  auto it = std::find_if(pointers_.begin(), pointers_.end(),
                         [id](const std::shared_ptr<Pointer>& p) { return p->Id() == id; });
  return it == pointers_.end() ? nullptr : it->get();
}

FullScreenInputHandler::Pointer& FullScreenInputHandler::FindOrAdd(std::int32_t id) {
  if (Pointer* p = Find(id)) return *p;
  pointers_.push_back(std::make_shared<Pointer>(id));
  return *pointers_.back();
}

// Both axes are divided by the shorter side, so equal distances stay equal in x and y. On 1080 x
// 1920, (540, 960) becomes (0.5, 0.89), and the long axis runs to about 1.78.
engine::Vector2 FullScreenInputHandler::NormalizePointer(engine::Vector2 screenPosition) {
  const float side = static_cast<float>(std::min(engine::Screen::width(), engine::Screen::height()));
  return {screenPosition.x / side, screenPosition.y / side};
}

}  // namespace Zorvane
