/*
 * Resolves the folder for saves and logs: a path set for this run wins, else one is worked out
 * from the environment on every call. Nothing is created until EnsureDirectory is called.
 */
#include "engine/platform/DataDir.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"

namespace engine {

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A variable set to an empty string counts as unset.
  if (xdg && *xdg) return (std::filesystem::path(xdg) / "zorvane").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (std::filesystem::path(home) / ".local" / "share" / "zorvane").string();
  return (std::filesystem::current_path() / "zorvane-data").string();
}

namespace {
std::string& RunDataDir() {
  static std::string dir;
  return dir;
}
}  // namespace

// Setting an empty path brings the default back.
std::string DataDir() { return RunDataDir().empty() ? DefaultDataDir() : RunDataDir(); }
void SetDataDir(std::string dir) { RunDataDir() = std::move(dir); }

bool EnsureDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    Debug::LogError("cannot create the data folder " + dir);
    return false;
  }
  return true;
}

}  // namespace engine
