#include "engine/core/RunReport.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

std::vector<std::pair<std::string, Json>>& Store() {
  static std::vector<std::pair<std::string, Json>> sections;
  return sections;
}

}  // namespace

void RunReport::Set(const std::string& key, const Json& value) {
  for (auto& s : Store()) {
    if (s.first == key) {
      s.second = value;
      return;
    }
  }
  Store().emplace_back(key, value);
}

std::vector<std::pair<std::string, Json>> RunReport::Sections() { return Store(); }

void RunReport::Clear() { Store().clear(); }

}  // namespace engine
