#pragma once
// A resources root in a temporary folder that is the shipped assets (every
// entry by link) with some files replaced or added: damaged content without
// copying the game. Removed with everything in it when it goes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zvtest {

class OverlayAssets {
 public:
  explicit OverlayAssets(const std::string& name, std::string shipped = ZV_SOURCE_ASSETS_DIR)
      : shipped_(std::filesystem::absolute(shipped)),
        root_(std::filesystem::temp_directory_path() / ("zv-overlay-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    LinkEntries(shipped_, root_);
  }
  ~OverlayAssets() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  OverlayAssets(const OverlayAssets&) = delete;
  OverlayAssets& operator=(const OverlayAssets&) = delete;

  std::string root() const { return root_.string(); }

  // `path` below the root, e.g. "LevelTables/046HA.json".
  void Write(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    fs::path rel(path);
    fs::path at = root_, from = shipped_;
    for (auto it = rel.begin(); std::next(it) != rel.end(); ++it) {
      at /= *it;
      from /= *it;
      // A linked folder becomes a real one of links, so a file can go in it.
      if (fs::is_symlink(at)) {
        fs::remove(at);
        LinkEntries(from, at);
      } else if (!fs::exists(at)) {
        fs::create_directories(at);
      }
    }
    fs::path file = root_ / rel;
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  static void LinkEntries(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
      std::filesystem::create_symlink(e.path(), to / e.path().filename());
    }
  }

  std::filesystem::path shipped_;
  std::filesystem::path root_;
};

}  // namespace zvtest
