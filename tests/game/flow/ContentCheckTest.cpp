// The shipped content as a player meets it: every level of every table is
// played by the bot from a fresh save, and every game component type is
// placed by some asset.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/platform/Preferences.h"
#include "support/ContentTables.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordKey = "Zorvane.HyperCasual.SystemService.SaveData";
// Simulated seconds the bot may take over one level; the slowest takes about 17.
constexpr int kFramesPerLevel = 45 * 60;

// Game component types no asset has to place, with the reason.
const std::set<std::string> kMayStayUnused = {
    // Abstract bases and the bases of a family.
    "ActiveRagdollBase", "ActiveRagdollPartBase", "CameraControllerBase", "CameraTargetBase", "ChargeProjectile",
    "CrosshairBase", "EnemyBase", "PartControllerBase", "PlayerBase", "ProjectileBase", "ProjectileBase019",
    "SoundGeneratorBase", "WeaponBase", "WeaponBase017", "WeaponBase019", "ReactiveRagdollBody",
    "ReactiveRagdollPart",
    // Typed twins of the earlier reactive enemy that nothing starts: a template
    // placing them would hold a body that never moves.
    "ActiveRagdoll019", "ActiveRagdollPart019",
    // Made in code: the bot by the program, pooled sounds by sound generators,
    // the watched children by the light controller.
    "AutoPlayer", "PooledSound", "MonitoredChild",
    // Its listener lists are filled from code only, and nothing subscribes.
    "InputReceiver",
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every string value of a "type" or "kind" key anywhere in the JSON.
void CollectTypes(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if ((it.key() == "type" || it.key() == "kind") && it.value().is_string()) out.insert(it.value().get<std::string>());
      CollectTypes(it.value(), out);
    }
  } else if (j.is_array()) {
    for (const auto& v : j) CollectTypes(v, out);
  }
}

// The component types the game layer defines, from its sources.
std::set<std::string> GameTypes() {
  std::set<std::string> types;
  const std::regex define(R"(ZV_DEFINE_TYPE\((\w+)\))");
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ZV_SOURCE_DIR) / "game")) {
    if (e.path().extension() != ".cpp") continue;
    const std::string text = ReadAll(e.path());
    for (std::sregex_iterator m(text.begin(), text.end(), define), end; m != end; ++m) types.insert((*m)[1]);
  }
  return types;
}

struct RunResult {
  int exitCode = -1;
  std::string output;
};

RunResult RunZorvane(const std::string& args) {
  const std::string cmd = std::string(ZV_ZORVANE_BINARY) + " " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

class ContentLevelTest : public ::testing::TestWithParam<zvtest::ContentLevel> {
 protected:
  void SetUp() override {
    const auto& c = GetParam();
    dataDir_ = fs::temp_directory_path() /
               ("zv-content-" + std::to_string(::getpid()) + "-" + c.table + "-" + std::to_string(c.index));
    fs::remove_all(dataDir_);
    fs::create_directories(dataDir_);
  }
  void TearDown() override { fs::remove_all(dataDir_); }

  // A player of the table's group who has reached this level with the
  // starting weapon and no reward still to show.
  void StoreSave(const zvtest::ContentLevel& c) {
    nlohmann::json user = {{"levelIndex", c.index}, {"reachedRewardIndex", 1000}};
    nlohmann::json record = {
        {"testGroupAssigned", true},
        {"testGroupValues", {"LevelTable_" + c.table, "AdInterval_30", "WeaponSelectLevel_off", "ClearWait_2000"}},
        {"userData", user.dump()}};
    engine::Preferences prefs((dataDir_ / "prefs.db").string());
    prefs.SetString(kRecordKey, record.dump());
    prefs.Save();
  }

  fs::path dataDir_;
};

TEST_P(ContentLevelTest, TheBotClearsItInTimeWithoutErrorsOrWarnings) {
  const auto& c = GetParam();
  StoreSave(c);
  const fs::path report = dataDir_ / "report.json";
  const RunResult r = RunZorvane("--headless --autoplay --seed 1 --fixed-dt 0.016666 --levels 1 --frames " +
                          std::to_string(kFramesPerLevel) + " --data-dir " + dataDir_.string() + " --report " +
                          report.string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto j = nlohmann::json::parse(ReadAll(report));
  const std::string log = ReadAll(dataDir_ / "zorvane.log");
  EXPECT_EQ(j["finalLevelIndex"], c.index + 1) << c.name << " was not the level played";
  EXPECT_EQ(j["levelsCleared"], 1) << c.name << " not cleared within " << kFramesPerLevel << " frames";
  EXPECT_EQ(j["errors"], 0) << log;
  EXPECT_EQ(j["warnings"], 0) << log;
}

std::string CaseName(const ::testing::TestParamInfo<zvtest::ContentLevel>& info) {
  std::string n = info.param.table + "_" + info.param.name.substr(info.param.name.rfind('/') + 1);
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

INSTANTIATE_TEST_SUITE_P(EveryTable, ContentLevelTest, ::testing::ValuesIn(zvtest::ContentLevels()), CaseName);

TEST(ContentCheckTest, ThereAreTablesAndTheDefaultHasThirtyLevels) {
  const auto levels = zvtest::ContentLevels();
  std::set<std::string> tables;
  int defaults = 0;
  for (const auto& l : levels) {
    tables.insert(l.table);
    defaults += l.table == "046HA";
  }
  EXPECT_GE(tables.size(), 2u);
  EXPECT_GE(defaults, 30);
}

// A type no asset places never reaches a player.
TEST(ContentCheckTest, EveryGameComponentTypeIsPlacedBySomeAsset) {
  std::set<std::string> used;
  for (const auto& e : fs::recursive_directory_iterator(ZV_SOURCE_ASSETS_DIR)) {
    if (e.path().extension() != ".json") continue;
    const auto j = nlohmann::json::parse(ReadAll(e.path()), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << e.path() << " is not JSON";
    CollectTypes(j, used);
  }
  const std::set<std::string> game = GameTypes();
  ASSERT_GT(game.size(), 50u) << "the game's sources were not found";
  for (const std::string& t : game) {
    if (kMayStayUnused.count(t)) continue;
    EXPECT_TRUE(used.count(t)) << t << " is registered but no asset uses it";
  }
  // The list stays honest: a type that is placed after all leaves it.
  for (const std::string& t : kMayStayUnused) {
    EXPECT_FALSE(used.count(t)) << t << " is used by an asset; take it off the list";
  }
}

}  // namespace
