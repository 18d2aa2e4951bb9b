/*
 * Turns an event into one line of JSON and appends it to a text file in the chosen folder. The
 * folder and the last path that failed live in one shared state, so SetDirectory decides where
 * later Append calls write.
 */
#include "framework/service/EventLog.h"

#include <filesystem>
#include <fstream>

#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/FileTimes.h"

namespace Zorvane::HyperCasual {

namespace {
struct LogState {
  std::string dir;
  std::string failedPath;  // said once per path
};
// A function-local static is built on first use, so a call made during static start-up finds it
// ready.
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

void LocalEventLog::SetDirectory(std::string dir) { State().dir = std::move(dir); }

std::string LocalEventLog::Path() {
  const std::string& dir = State().dir.empty() ? engine::DataDir() : State().dir;
  return (std::filesystem::path(dir) / kFileName).string();
}

void LocalEventLog::Append(const engine::Json& entry) {
  engine::Json line = engine::Json::object();
  line["utc"] = engine::UtcNowText();
  if (entry.is_object()) {
    // Members are copied after "utc" is set, so an entry's own "utc" replaces the stamp.
    for (auto it = entry.begin(); it != entry.end(); ++it) line[it.key()] = it.value();
  }
  std::string path = Path();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::app);
  // An indent of -1 keeps the object on one line, and the replace handler swaps invalid UTF-8 for
  // a substitute character instead of throwing.
  if (out) out << line.dump(-1, ' ', false, engine::Json::error_handler_t::replace) << '\n';
  if (!out) {
    if (State().failedPath != path) {
      State().failedPath = path;
      engine::Debug::LogWarning("cannot write the event log " + path + "; events are not kept");
    }
  }
}

}  // namespace Zorvane::HyperCasual
