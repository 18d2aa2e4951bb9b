#pragma once
// Figures a run gathers for its report file (`--report`): subsystems add
// named sections; the program writes them at exit.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

class RunReport {
 public:
  // Replaces the section of that name.
  static void Set(const std::string& key, const Json& value);
  // Runs every collector first, so figures kept elsewhere are taken as of now.
  static std::vector<std::pair<std::string, Json>> Sections();
  static void Clear();
  // Called by Sections(); the id removes it again.
  static int AddCollector(std::function<void()> collector);
  static void RemoveCollector(int id);
};

}  // namespace engine
