#pragma once
// The local event log the service stand-ins write instead of sending: one JSON
// object a line, in the user's data folder, readable with any text tool.
#include <string>

#include "engine/core/Json.h"

namespace Zorvane::HyperCasual {

class LocalEventLog {
 public:
  static constexpr const char* kFileName = "events.jsonl";

  // The folder the log goes to; until set, engine::DefaultDataDir().
  static void SetDirectory(std::string dir);
  static std::string Path();
  // Appends one line (the object gains a "utc" member first). A file that
  // cannot be written is said once; the line is then lost.
  static void Append(const engine::Json& entry);
};

}  // namespace Zorvane::HyperCasual
