/*
 * Runs each asset generator again and compares its output byte for byte with the committed assets.
 * A change to a generator therefore has to be committed together with the files it makes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a generator into a fresh folder and checks that every file it writes
// is committed under assets/ with the same bytes.
void ExpectCommittedOutput(const std::string& generator) {
  // The process id keeps test processes running side by side apart, and clearing the folder first
  // removes leftovers that would be taken for output.
  fs::path out = fs::temp_directory_path() / ("zv-generated-" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  std::string cmd = "'" + generator + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const fs::path assets = fs::path(ZV_SOURCE_DIR) / "assets";
  int files = 0;
  // Walks the generated files only, so assets that no generator makes are no error.
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    fs::path rel = fs::relative(entry.path(), out);
    fs::path committed = assets / rel;
    ASSERT_TRUE(fs::exists(committed)) << rel << " is generated but not committed; run the generator into assets/";
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(committed)) << rel << " differs from what the generator makes";
  }
  // Without this, a generator that succeeds but writes nothing would pass.
  EXPECT_GT(files, 0);
  fs::remove_all(out);
}

}  // namespace

TEST(GeneratedAssetsTest, TheEnemyRigIsWhatItsGeneratorMakes) { ExpectCommittedOutput(ZV_MAKE_RIG_BINARY); }

TEST(GeneratedAssetsTest, TheAimPicturesAreWhatTheirGeneratorMakes) { ExpectCommittedOutput(ZV_MAKE_UI_ART_BINARY); }
TEST(GeneratedAssetsTest, TheHitMarkerImageIsWhatItsGeneratorMakes) { ExpectCommittedOutput(ZV_HITMARKER_BINARY); }
TEST(GeneratedAssetsTest, TheStageSceneriesAreWhatTheirGeneratorMakes) { ExpectCommittedOutput(ZV_MAKE_STAGE_BINARY); }
