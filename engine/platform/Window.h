#pragma once
// The desktop window with its OpenGL 3.3 core context. Events become pointer
// input (mouse = pointer 0, touches keep small ids of their own) and screen sizes.
#include <memory>
#include <string>

namespace engine {

class Window {
 public:
  struct Options {
    std::string title = "zorvane";
    int width = 540;  // portrait 9:16
    int height = 960;
    bool hidden = false;     // never shown: tests and screenshots
    bool showLater = false;  // opened hidden, shown by Show() once drawn into
    bool vsync = true;
  };

  // None, with one log line, when no window or GL context can be made.
  static std::unique_ptr<Window> Open(const Options& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Takes this frame's events: pointers to Input, sizes to Screen.
  void PumpEvents();
  void SwapBuffers();
  // Shows a window opened hidden (it can be drawn into first).
  void Show();
  bool quitRequested() const { return quit_; }
  void RequestQuit() { quit_ = true; }
  int drawableWidth() const { return drawableW_; }
  int drawableHeight() const { return drawableH_; }

 private:
  Window() = default;
  void UpdateSize();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool quit_ = false;
  int drawableW_ = 0, drawableH_ = 0;
};

}  // namespace engine
