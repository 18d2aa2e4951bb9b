/*
 * Opens an SDL window with an OpenGL context and turns SDL's event queue into pointer input and
 * screen metrics. Open creates window and context, then calls UpdateSize, so sizes are known
 * before the first PumpEvents. PumpEvents drains the queue, calling UpdateSize when the size
 * changes and pushing mouse and finger positions to Input in drawable pixels. Those conversions
 * rest on the sizes UpdateSize last cached: window points in Impl, drawable pixels in Window.
 */
#include "engine/platform/Window.h"

// The browser build has its own window on the page's canvas (WindowWeb.cpp).
#ifndef __EMSCRIPTEN__
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/platform/Input.h"
#include "engine/platform/Screen.h"

namespace engine {

// The pointers stay null until Open gets that far, which is why the destructor tests each one.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool mouseDown = false;
  std::unordered_map<SDL_FingerID, int> fingers;  // SDL's finger ids to ours (1, 2, ...)
  int windowW = 1, windowH = 1;
};

std::unique_ptr<Window> Window::Open(const Options& options) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Debug::LogError(std::string("cannot open a window: ") + SDL_GetError());
    return nullptr;
  }
  // With no display SDL settles on a driver that shows nothing; a visible
  // window is only worth opening on one that shows it (or when asked for).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  // With SDL_VIDEODRIVER=dummy the window opens anyway; with it unset and SDL settling on
  // "offscreen", Open returns null unless options.hidden is set.
  if (invisible && !options.hidden && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    Debug::LogWarning("no display to open a window on; running headless");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches come as touches only
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // Both options start the window hidden, but only `hidden` also passes the driver check above.
  if (options.hidden || options.showLater) flags |= SDL_WINDOW_HIDDEN;
  // From here on an early return destroys `w`, and its destructor releases whatever was made so
  // far. Plain `new` is needed because make_unique cannot reach the private constructor.
  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  w->impl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      std::max(1, options.width), std::max(1, options.height), flags);
  if (!w->impl_->window) {
    Debug::LogError(std::string("cannot open a window: ") + SDL_GetError());
    return nullptr;
  }
  w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
  if (!w->impl_->context) {
    Debug::LogError(std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError());
    return nullptr;
  }
  // The version is major * 10 + minor, so 3.3 reads as 33. The query needs a current context,
  // which SDL_GL_CreateContext has just provided.
  if (epoxy_gl_version() < 33) {
    Debug::LogError("cannot use OpenGL: version " + std::to_string(epoxy_gl_version()) + " is below 3.3");
    return nullptr;
  }
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  w->UpdateSize();
  return w;
}

void Window::Show() {
  if (impl_ && impl_->window) SDL_ShowWindow(impl_->window);
}

Window::~Window() {
  if (!impl_) return;
  // The context goes before the window it was created for, and the video subsystem last.
  if (impl_->context) SDL_GL_DeleteContext(impl_->context);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::UpdateSize() {
  SDL_GetWindowSize(impl_->window, &impl_->windowW, &impl_->windowH);
  SDL_GL_GetDrawableSize(impl_->window, &drawableW_, &drawableH_);
  // If no drawable size is reported, one pixel per window point is assumed.
  if (drawableW_ <= 0 || drawableH_ <= 0) {
    drawableW_ = impl_->windowW;
    drawableH_ = impl_->windowH;
  }
  Screen::SetSize(drawableW_, drawableH_);
  int display = SDL_GetWindowDisplayIndex(impl_->window);
  float ddpi = 0;
  if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) {
    // The display's DPI is scaled by pixels per point: 96 DPI with 540 points across 1080 pixels
    // gives 192. If a query fails, Screen keeps its earlier value.
    Screen::SetDpi(ddpi * static_cast<float>(drawableW_) / static_cast<float>(std::max(1, impl_->windowW)));
  }
  SDL_DisplayMode mode;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    Screen::SetRefreshRate(mode.refresh_rate);
  }
}

void Window::PumpEvents() {
  // Window points to drawable pixels, origin bottom-left.
  auto toPixels = [this](float x, float y) {
    // For a 540x960 window with a 1080x1920 drawable both scales are 2, so point (100, 200)
    // becomes (200, 1520).
    float sx = static_cast<float>(drawableW_) / static_cast<float>(std::max(1, impl_->windowW));
    float sy = static_cast<float>(drawableH_) / static_cast<float>(std::max(1, impl_->windowH));
    return Vector2(x * sx, static_cast<float>(drawableH_) - y * sy);
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // Only the flag is set; the rest of the queue is still handled, and the caller reads
        // quitRequested().
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        // Updating at once lets later events in the same queue use the new scale. One resize can
        // raise both events; the second call just reads the sizes again.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) UpdateSize();
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Skips mouse events SDL made up from touches, and buttons other than the left.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        impl_->mouseDown = e.type == SDL_MOUSEBUTTONDOWN;
        Input::PushPointer({0, impl_->mouseDown ? PointerAction::Down : PointerAction::Up,
                            toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), true});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        // A move without a button held is a hover.
        Input::PushPointer({0, PointerAction::Move,
                            toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)), true});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Ids start at 1 (0 is the mouse) and the smallest free one is reused.
        auto it = impl_->fingers.find(e.tfinger.fingerId);
        int id = 0;
        if (it != impl_->fingers.end()) {
          id = it->second;
        } else {
          // A move or release from a finger with no recorded press is dropped, as it has no id.
          if (e.type != SDL_FINGERDOWN) break;
          // With ids 1 and 3 held, a new finger gets 2. The search ends because the map is finite.
          for (id = 1;; ++id) {
            bool used = std::any_of(impl_->fingers.begin(), impl_->fingers.end(),
                                    [id](const auto& kv) { return kv.second == id; });
            if (!used) break;
          }
          impl_->fingers[e.tfinger.fingerId] = id;
        }
        PointerAction action = e.type == SDL_FINGERDOWN ? PointerAction::Down
                               : e.type == SDL_FINGERUP ? PointerAction::Up
                                                        : PointerAction::Move;
        // Finger positions are 0..1 of the window.
        Vector2 p(e.tfinger.x * static_cast<float>(drawableW_), (1.0f - e.tfinger.y) * static_cast<float>(drawableH_));
        Input::PushPointer({id, action, p, false});
        // Forgotten only after its Up has been pushed, so the id becomes free for the next finger
        // down.
        if (e.type == SDL_FINGERUP) impl_->fingers.erase(e.tfinger.fingerId);
        break;
      }
      default:
        break;
    }
  }
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(impl_->window); }

}  // namespace engine

#endif  // __EMSCRIPTEN__
