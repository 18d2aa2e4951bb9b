#pragma once
// What game code sees of one pointer (finger or mouse). Positions are pixels
// with the origin bottom-left; normalised ones are divided by the shorter
// screen side, as FullScreenInputHandler::NormalizePointer does.
#include <chrono>
#include <cstdint>

#include "engine/core/Math.h"

namespace Zorvane {

class IPointer {
 public:
  virtual ~IPointer() = default;

  virtual engine::Vector2 ScreenPosition() const = 0;
  virtual engine::Vector2 NormalizedScreenPosition() const = 0;
  virtual engine::Vector2 DownScreenPosition() const = 0;
  virtual engine::Vector2 DownNormalizedScreenPosition() const = 0;
  virtual engine::Vector2 DownScreenPositionDelta() const = 0;
  virtual engine::Vector2 DownNormalizedScreenPositionDelta() const = 0;
  virtual bool Down() const = 0;
  virtual std::int32_t Id() const = 0;
  // Wall-clock time of the last press; time_point::min() before the first.
  virtual std::chrono::system_clock::time_point DownTime() const = 0;
  // Lets a reader consume a press: not down, and the press origin moves here.
  virtual void ResetDownPointer() = 0;
};

}  // namespace Zorvane
