#pragma once
// Points the resources root at tests/fixtures/assets while alive.
#include <string>

#include "engine/assets/Resources.h"

namespace zvtest {

class FixtureAssets {
 public:
  FixtureAssets() : previous_(engine::Resources::Root()) {
    engine::Resources::SetRoot(std::string(ZV_TEST_FIXTURES_DIR) + "/assets");
  }
  ~FixtureAssets() { engine::Resources::SetRoot(previous_); }
  FixtureAssets(const FixtureAssets&) = delete;
  FixtureAssets& operator=(const FixtureAssets&) = delete;

 private:
  std::string previous_;
};

}  // namespace zvtest
