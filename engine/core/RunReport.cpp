/*
 * Keeps named report sections in one process-wide list, beside callbacks that can refresh them
 * through Set. Sections runs those callbacks and then returns a copy of the list.
 */
#include "engine/core/RunReport.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {

std::vector<std::pair<std::string, Json>>& Store() {
  // Built on first use, so initialisers of other statics can already add to it.
  static std::vector<std::pair<std::string, Json>> sections;
  return sections;
}

struct Collector {
  int id;
  std::function<void()> collect;
};

std::vector<Collector>& Collectors() {
  static std::vector<Collector> collectors;
  return collectors;
}

}  // namespace

void RunReport::Set(const std::string& key, const Json& value) {
  // Replacing in place keeps a section's original position in the list.
  for (auto& s : Store()) {
    if (s.first == key) {
      s.second = value;
      return;
    }
  }
  Store().emplace_back(key, value);
}

std::vector<std::pair<std::string, Json>> RunReport::Sections() {
  // A copy: a collector may add or remove collectors.
  std::vector<Collector> collectors = Collectors();
  for (auto& c : collectors) c.collect();
  return Store();
}

int RunReport::AddCollector(std::function<void()> collector) {
  // Ids start at 1 and are not reused after removal.
  static int next = 0;
  Collectors().push_back({++next, std::move(collector)});
  return next;
}

void RunReport::RemoveCollector(int id) {
  auto& all = Collectors();
  std::erase_if(all, [id](const Collector& c) { return c.id == id; });
}

void RunReport::Clear() { Store().clear(); }

}  // namespace engine
