// The window in the browser: the page's canvas "#canvas" with a WebGL 2
// context. The page sizes the canvas in CSS pixels (portrait, fitted to the
// browser window); its back buffer follows at the device pixel ratio. The
// mouse is pointer 0, touches get small ids of their own, as on the desktop.
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/platform/Input.h"
#include "engine/platform/Screen.h"
#include "engine/platform/Window.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";

// What the event callbacks share with the window.
struct CanvasState {
  std::unordered_map<long, int> touches;  // the browser's touch identifiers to ours (1, 2, ...)
  double cssW = 1, cssH = 1;
  int drawableW = 1, drawableH = 1;
  bool resized = true;

  // CSS pixels relative to the canvas to back-buffer pixels, origin bottom-left.
  Vector2 ToPixels(long x, long y) const {
    float sx = static_cast<float>(drawableW / std::max(1.0, cssW));
    float sy = static_cast<float>(drawableH / std::max(1.0, cssH));
    return Vector2(static_cast<float>(x) * sx, static_cast<float>(drawableH) - static_cast<float>(y) * sy);
  }

  int TouchId(long browserId, bool starting) {
    auto it = touches.find(browserId);
    if (it != touches.end()) return it->second;
    if (!starting) return -1;
    int id = 1;  // 0 is the mouse; the smallest free one is reused
    while (std::any_of(touches.begin(), touches.end(), [id](const auto& kv) { return kv.second == id; })) ++id;
    touches[browserId] = id;
    return id;
  }
};

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
  auto* impl = static_cast<CanvasState*>(user);
  if (type != EMSCRIPTEN_EVENT_MOUSEMOVE && e->button != 0) return EM_FALSE;
  PointerAction action = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? PointerAction::Down
                         : type == EMSCRIPTEN_EVENT_MOUSEUP ? PointerAction::Up
                                                            : PointerAction::Move;
  Input::PushPointer({0, action, impl->ToPixels(e->targetX, e->targetY), true});
  return EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto* impl = static_cast<CanvasState*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    int id = impl->TouchId(t.identifier, type == EMSCRIPTEN_EVENT_TOUCHSTART);
    if (id < 0) continue;
    PointerAction action = type == EMSCRIPTEN_EVENT_TOUCHSTART   ? PointerAction::Down
                           : type == EMSCRIPTEN_EVENT_TOUCHEND    ? PointerAction::Up
                           : type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? PointerAction::Cancel
                                                                  : PointerAction::Move;
    Input::PushPointer({id, action, impl->ToPixels(t.targetX, t.targetY), false});
    if (action == PointerAction::Up || action == PointerAction::Cancel) impl->touches.erase(t.identifier);
  }
  return EM_TRUE;  // no scrolling or zooming of the page under a finger
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* user) {
  static_cast<CanvasState*>(user)->resized = true;
  return EM_FALSE;
}

}  // namespace

struct Window::Impl {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  CanvasState canvas;
};

std::unique_ptr<Window> Window::Open(const Options&) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_TRUE;
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;  // the renderer does its own multisampling
  attrs.premultipliedAlpha = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &attrs);
  if (ctx <= 0) {
    Debug::LogError("cannot create a WebGL 2 context on the page (error " + std::to_string(static_cast<long>(ctx)) + ")");
    return nullptr;
  }
  emscripten_webgl_make_context_current(ctx);
  std::unique_ptr<Window> w(new Window());
  w->impl_ = std::make_unique<Impl>();
  w->impl_->context = ctx;
  CanvasState* impl = &w->impl_->canvas;
  EMSCRIPTEN_RESULT results[] = {
      emscripten_set_mousedown_callback(kCanvas, impl, EM_TRUE, OnMouse),
      // Releases and moves are taken on the whole page, so a drag that leaves the canvas still ends.
      emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, impl, EM_TRUE, OnMouse),
      emscripten_set_mousemove_callback(kCanvas, impl, EM_TRUE, OnMouse),
      emscripten_set_touchstart_callback(kCanvas, impl, EM_TRUE, OnTouch),
      emscripten_set_touchmove_callback(kCanvas, impl, EM_TRUE, OnTouch),
      emscripten_set_touchend_callback(kCanvas, impl, EM_TRUE, OnTouch),
      emscripten_set_touchcancel_callback(kCanvas, impl, EM_TRUE, OnTouch),
      emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, impl, EM_TRUE, OnResize),
  };
  for (EMSCRIPTEN_RESULT r : results) {
    if (r != EMSCRIPTEN_RESULT_SUCCESS) {
      Debug::LogError("cannot listen to the page's pointer events (error " + std::to_string(r) + "); input is off");
      break;
    }
  }
  Screen::SetRefreshRate(60);
  w->UpdateSize();
  return w;
}

Window::~Window() {
  if (!impl_) return;
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  if (impl_->context > 0) emscripten_webgl_destroy_context(impl_->context);
}

void Window::UpdateSize() {
  CanvasState& c = impl_->canvas;
  c.resized = false;
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
  c.cssW = std::max(1.0, cssW);
  c.cssH = std::max(1.0, cssH);
  // A sharp picture on high-density screens, within what a phone's GPU fills.
  double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, 3.0);
  drawableW_ = c.drawableW = std::max(1, static_cast<int>(std::lround(c.cssW * ratio)));
  drawableH_ = c.drawableH = std::max(1, static_cast<int>(std::lround(c.cssH * ratio)));
  emscripten_set_canvas_element_size(kCanvas, drawableW_, drawableH_);
  Screen::SetSize(drawableW_, drawableH_);
  Screen::SetDpi(static_cast<float>(96.0 * ratio));  // a CSS pixel is 1/96 inch
}

void Window::PumpEvents() {
  // Pointer events arrive through the callbacks between frames; sizes are taken here.
  if (impl_->canvas.resized) UpdateSize();
}

// The browser shows the frame when the animation-frame callback returns.
void Window::SwapBuffers() {}

// The canvas is on the page from the start; the browser shows a frame only once drawn.
void Window::Show() {}

}  // namespace engine
#endif  // __EMSCRIPTEN__
