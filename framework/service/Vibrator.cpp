/*
 * Starts the platform motor through one shared instance, spacing the starts and turning a motor
 * exception into a false result.
 */
#include "framework/service/Vibrator.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Zorvane {

Vibrator& Vibrator::Instance() {
  static Vibrator v;
  return v;
}

bool Vibrator::Vibrate(long milliseconds) {
  if (!motor_ || milliseconds <= 0) return false;
  double now = engine::Time::realtimeSinceStartup();
  if (now - lastStart_ < kMinInterval) return false;
  // Recorded before the motor runs, so a failed attempt also holds off the next one.
  lastStart_ = now;
  try {
    motor_(milliseconds);
  } catch (const std::exception& e) {
    engine::Debug::LogException(std::string("Vibrator: ") + e.what());
    if (OnError) OnError(e.what());
    return false;
  }
  return true;
}

}  // namespace Zorvane
