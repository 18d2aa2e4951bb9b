#pragma once
// Figures a run gathers for its report file (`--report`): subsystems add
// named sections; the program writes them at exit.
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

class RunReport {
 public:
  // Replaces the section of that name.
  static void Set(const std::string& key, const Json& value);
  static std::vector<std::pair<std::string, Json>> Sections();
  static void Clear();
};

}  // namespace engine
