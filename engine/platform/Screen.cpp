/*
 * Keeps the current screen metrics in file-level variables that hold phone-like defaults until a
 * setter replaces them; nothing here locks them.
 */
#include "engine/platform/Screen.h"

namespace engine {
namespace {
// A portrait phone until a window says otherwise.
int g_width = 1080;
int g_height = 1920;
float g_dpi = 440.0f;
int g_refresh = 60;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
float Screen::dpi() { return g_dpi; }
int Screen::refreshRate() { return g_refresh; }
void Screen::SetSize(int width, int height) {
  // Both sides are taken or neither: a 0 by 600 report leaves the old pair.
  if (width > 0 && height > 0) {
    g_width = width;
    g_height = height;
  }
}
void Screen::SetDpi(float dpi) {
  if (dpi > 0) g_dpi = dpi;
}
void Screen::SetRefreshRate(int hz) {
  if (hz > 0) g_refresh = hz;
}

}  // namespace engine
