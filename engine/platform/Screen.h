#pragma once
// The screen (or window back buffer) in pixels, origin bottom-left.

namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static int refreshRate();
  // The platform sets these when the window opens or changes size.
  static void SetSize(int width, int height);
  static void SetDpi(float dpi);
  static void SetRefreshRate(int hz);
};

}  // namespace engine
