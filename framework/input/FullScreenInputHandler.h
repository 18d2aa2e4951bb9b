#pragma once
// The whole screen as one input surface. As a raycaster module it reports a
// hit at every on-screen position, so the event system hands every press and
// release to this object; it keeps one record per pointer id and one merged
// main pointer that follows the pointer raycast or pressed last.
//
// Lifetimes: the handler owns every record through shared_ptr. A record may
// be held twice (the main pointer written with a per-id record, or records of
// another handler), so dropping it from one place never frees it under the
// other. References and pointers handed out stay valid while the handler
// holds the record: a per-id one until ManualLateUpdate prunes it, the main
// one until the next SetMainPointer. A reader that must outlive a write of
// the main pointer takes ShareMainPointer() instead.
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <ranges>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "framework/input/IPointer.h"

namespace engine {
class Camera;
}

namespace Zorvane {

class FullScreenInputHandler : public engine::BaseRaycaster,
                               public engine::IPointerDownHandler,
                               public engine::IPointerUpHandler {
  ZV_TYPE(FullScreenInputHandler, engine::BaseRaycaster)

 public:
  class Pointer final : public IPointer, public std::enable_shared_from_this<Pointer> {
   public:
    // Starts at the screen centre, not pressed.
    explicit Pointer(std::int32_t id);

    engine::Vector2 ScreenPosition() const override { return screenPosition_; }
    engine::Vector2 NormalizedScreenPosition() const override;
    engine::Vector2 DownScreenPosition() const override { return downScreenPosition_; }
    engine::Vector2 DownNormalizedScreenPosition() const override;
    engine::Vector2 DownScreenPositionDelta() const override { return screenPosition_ - downScreenPosition_; }
    engine::Vector2 DownNormalizedScreenPositionDelta() const override;
    bool Down() const override { return down_; }
    std::int32_t Id() const override { return id_; }
    std::chrono::system_clock::time_point DownTime() const override { return downTime_; }
    void ResetDownPointer() override;

    // Engine frame of the last position update or press.
    std::int32_t UpdateFrame() const { return updateFrame_; }

    void Update(engine::Vector2 screenPosition, std::int32_t frame);
    void OnDown(engine::Vector2 screenPosition, std::int32_t frame);
    void OnUp() { down_ = false; }

   private:
    engine::Vector2 screenPosition_;
    engine::Vector2 downScreenPosition_;
    bool down_ = false;
    std::chrono::system_clock::time_point downTime_ = std::chrono::system_clock::time_point::min();
    std::int32_t id_;
    std::int32_t updateFrame_ = 0;
  };

  // Id of the merged main pointer: no device reports it.
  static constexpr std::int32_t kMainPointerId = std::numeric_limits<std::int32_t>::min();

  bool canUse = true;
  engine::Handle<engine::Camera> attachedCamera;
  float distanceFromCamera = 0;

  // Creates a fresh main pointer first when there is none.
  IPointer& MainPointer();
  // Keeps `pointer` only if it is a Pointer record; anything else, or null,
  // drops the main pointer so that the next read starts a fresh one. A
  // record not owned by a shared_ptr cannot be shared, so a copy is kept.
  void SetMainPointer(IPointer* pointer);
  // The main pointer with shared ownership, for readers that outlive a write.
  std::shared_ptr<IPointer> ShareMainPointer();

  engine::Camera* eventCamera() const override;
  void Raycast(const engine::PointerEventData& eventData,
               std::vector<engine::RaycastResult>& resultAppendList) override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

  // Drops records no raycast reached this frame (their finger has gone). Call
  // once per frame after the event system has run.
  void ManualLateUpdate();

  // The per-id records in first-seen order, main pointer excluded. The view
  // reads the live records each time it is walked; do not raycast, press,
  // release or prune while walking it.
  auto GetPointers() {
    return std::ranges::transform_view(pointers_,
                                       [](const std::shared_ptr<Pointer>& p) -> IPointer& { return *p; });
  }
  IPointer* GetPointer(std::int32_t id);

  // Divides by the shorter screen side: that side spans 0..1 whatever the
  // orientation.
  static engine::Vector2 NormalizePointer(engine::Vector2 screenPosition);

 private:
  Pointer& Main();
  Pointer* Find(std::int32_t id);
  Pointer& FindOrAdd(std::int32_t id);

  // A handful of fingers at most: a linear scan is cheap and keeps the
  // first-seen order game code enumerates in.
  std::vector<std::shared_ptr<Pointer>> pointers_;
  std::shared_ptr<Pointer> mainPointer_;
};

}  // namespace Zorvane
