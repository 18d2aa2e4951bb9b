/*
 * Bridges C++ to the page's JavaScript: Post passes two C strings to zv_page_post, which logs them
 * and then calls the page's handler; other builds get stubs.
 */
#include "engine/platform/Page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

namespace {
// clang-format off
EM_JS(void, zv_page_post, (const char* channel, const char* json), {
  var c = UTF8ToString(channel);
  var text = UTF8ToString(json);
  console.log("zorvane " + c + " " + text);
  if (typeof Module.onGameMessage === "function") {
    // Parsing sits inside the try too, so malformed JSON is logged like a throwing handler and
    // neither reaches the C++ caller.
    try { Module.onGameMessage(c, JSON.parse(text)); }
    catch (e) { console.error("zorvane: the page's message handler failed: " + e); }
  }
});
// clang-format on
}  // namespace
#endif

namespace engine {

#ifdef __EMSCRIPTEN__
bool Page::Available() { return true; }
void Page::Post(const std::string& channel, const std::string& json) { zv_page_post(channel.c_str(), json.c_str()); }
#else
bool Page::Available() { return false; }
void Page::Post(const std::string&, const std::string&) {}
#endif

}  // namespace engine
