#pragma once
// The device's vibrator. Desktops have none: until a platform motor is set,
// Enabled is false and requests are dropped.
#include <functional>
#include <string>

namespace Zorvane {

class IVibrator {
 public:
  virtual ~IVibrator() = default;
  virtual bool HasVibrator() const = 0;
  virtual bool VibrationEnabled() const = 0;
  virtual void SetEnableVibration(bool enabled) = 0;
  virtual void VibrateWeak() = 0;
  virtual void VibrateStrong() = 0;
};

class Vibrator {
 public:
  static constexpr double kMinInterval = 0.125;  // seconds between started vibrations

  static Vibrator& Instance();
  // The platform's motor call; it throws on a platform failure. Empty: none.
  void SetMotor(std::function<void(long milliseconds)> motor) { motor_ = std::move(motor); }
  bool Enabled() const { return static_cast<bool>(motor_); }
  // Drops a request within kMinInterval of the last one started; a platform
  // failure is logged and reported to OnError. True when one was started.
  bool Vibrate(long milliseconds);
  std::function<void(const std::string&)> OnError;

 private:
  std::function<void(long)> motor_;
  double lastStart_ = -1e9;
};

}  // namespace Zorvane
