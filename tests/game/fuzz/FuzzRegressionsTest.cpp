// Every input a fuzz target once failed on (fuzz/regressions/TARGET/) runs
// through the same entry again; a finding aborts, so a failure here is loud.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "fuzz/FuzzEntries.h"

namespace fs = std::filesystem;

namespace {

// Returns the raw bytes of each file in the target's folder. A folder that can't be opened gives
// an empty list instead of an exception, because the error goes into ec.
std::vector<std::string> Inputs(const std::string& target) {
  std::vector<std::string> out;
  const fs::path dir = fs::path(ZV_SOURCE_DIR) / "fuzz" / "regressions" / target;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// The entry gets a pointer into the string, valid only during the call.
void Replay(const std::string& target, void (*entry)(const std::uint8_t*, std::size_t)) {
  for (const std::string& input : Inputs(target)) {
    entry(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace

TEST(FuzzRegressionsTest, KeptInputsOfEveryTargetRunCleanly) {
  const std::string root = engine::Resources::Root();
  // Replaying an empty list would pass without running anything, so a wrong source path has to be
  // caught here.
  ASSERT_FALSE(Inputs("prefs").empty()) << "the damaged read-only database found by the prefs target";
  Replay("prefs", fuzz::PrefsInput);
  Replay("records", fuzz::RecordInput);
  fuzz::AssetsSetUp(ZV_SOURCE_ASSETS_DIR);
  Replay("assets", fuzz::AssetInput);
  // Puts back the asset root saved at the top, so later tests load from where they expect.
  engine::Resources::SetRoot(root);
  fuzz::EndScratch();
  EXPECT_FALSE(fs::exists(fuzz::Scratch() + "/assets")) << "a fresh scratch folder holds nothing";
  fuzz::EndScratch();
}
