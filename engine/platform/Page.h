#pragma once
// The web page around the browser build. Messages are one JSON object each,
// handed to the page's `Module.onGameMessage(channel, object)` when it has
// one and written to the browser's console as "zorvane <channel> <json>".
// Outside a browser there is no page and nothing is sent.
#include <string>

namespace engine {

class Page {
 public:
  static bool Available();
  // `json` must be one JSON object.
  static void Post(const std::string& channel, const std::string& json);
};

}  // namespace engine
