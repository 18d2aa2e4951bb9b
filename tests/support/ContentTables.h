#pragma once
// The shipped level tables and their levels, read straight from the asset
// files so test cases can be made per level before any test runs.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace zvtest {

struct ContentLevel {
  std::string table;  // "046HA"
  int index = 0;      // its place in the table's stored level names
  std::string name;   // "046HA/Rooftop1"
};

// Test names show the level, not its bytes.
inline void PrintTo(const ContentLevel& c, std::ostream* os) { *os << c.name; }

// Every table under assets/LevelTables, by name, sorted.
inline std::vector<std::string> ContentTableNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ZV_SOURCE_ASSETS_DIR) / "LevelTables")) {
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<ContentLevel> ContentLevels() {
  std::vector<ContentLevel> levels;
  for (const std::string& table : ContentTableNames()) {
    std::ifstream in(std::filesystem::path(ZV_SOURCE_ASSETS_DIR) / "LevelTables" / (table + ".json"));
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("levelNames")) continue;
    int i = 0;
    for (const auto& n : j["levelNames"]) levels.push_back({table, i++, n.get<std::string>()});
  }
  return levels;
}

}  // namespace zvtest
