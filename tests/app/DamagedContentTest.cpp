// The program on damaged content and saves, as a modder or a broken install
// would give it: each run ends on its own with a clear log line, and the log
// stays small.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "engine/platform/Preferences.h"
#include "support/OverlayAssets.h"
#include "support/Spawn.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file that is missing gives an empty string, so callers can poll a log that the program has not
// created yet.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

json ReadJsonFile(const fs::path& p) { return json::parse(ReadText(p)); }

// 102400 bytes. The 200 enemies piled on one spot form 19900 pairs, so even ten bytes logged per
// pair would go over it.
constexpr std::size_t kLogLimit = 100 * 1024;

class DamagedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side out of each other's store, log
    // and report.
    dataDir = fs::temp_directory_path() / ("zv-damaged-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
  }
  void TearDown() override { fs::remove_all(dataDir); }

  struct Run {
    // Stays -1 when the command could not be started, which no expected exit code matches.
    int exitCode = -1;
    std::string output;
    std::string log;
    json report;
  };
  // The program on `assets`, headless with a fixed frame time; killed if it
  // has not ended within a minute (a hang fails the test, not the suite).
  Run Play(const std::string& assets, const std::string& extra) {
    const fs::path report = dataDir / "report.json";
    // The command goes through a shell unquoted: `extra` may hold several options, and the paths
    // must not contain spaces. The closing 2>&1 puts error output into the text that failures
    // print.
    std::string cmd = "timeout -s KILL 60 " + std::string(ZV_ZORVANE_BINARY) +
                      " --headless --fixed-dt 0.016666 --seed 3 --data-dir " + dataDir.string() + " --report " +
                      report.string() + (assets.empty() ? "" : " --assets " + assets) + " " + extra + " 2>&1";
    Run r;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      std::array<char, 4096> buf;
      while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
      int status = pclose(p);
      // A death by signal is mapped as shells do it, so SIGKILL (9) gives 137 and can't pass for a
      // clean exit.
      r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.log = ReadText(dataDir / "zorvane.log");
    if (fs::exists(report)) r.report = ReadJsonFile(report);
    // Play can run several times in one test, so the log goes once it is read and the next size
    // check starts from nothing.
    fs::remove(dataDir / "zorvane.log");
    return r;
  }

  // A copy of the default table with some fields replaced.
  static std::string Table(const json& changes) {
    // Only top-level fields are replaced, each as a whole; a key the table lacks is added.
    json t = ReadJsonFile(std::string(ZV_SOURCE_ASSETS_DIR) + "/LevelTables/046HA.json");
    for (auto it = changes.begin(); it != changes.end(); ++it) t[it.key()] = it.value();
    return t.dump();
  }
  // The first level with its enemies replaced by `extra` children.
  static std::string FirstLevelWith(const json& extra) {
    json l = ReadJsonFile(std::string(ZV_SOURCE_ASSETS_DIR) + "/Levels/046HA/Rooftop1.json");
    json kids = json::array();
    for (auto& k : l["root"]["children"]) {
      // Having a "prefab" key is what marks a child as an enemy here. The other children keep
      // their order and the extra ones follow them.
      if (!k.contains("prefab")) kids.push_back(k);
    }
    for (auto& e : extra) kids.push_back(e);
    l["root"]["children"] = kids;
    return l.dump();
  }
  // `level` with its child named "Chain" replaced by `text`: a chain too deep
  // for a JSON value of this program to hold safely goes in as text.
  static std::string Spliced(const std::string& level, const std::string& text) {
    // Matches only the compact form that dump() writes without an indent, and only a child with no
    // other field. If the mark is absent, find gives npos and replace throws.
    const std::string mark = R"({"name":"Chain"})";
    std::string out = level;
    out.replace(out.find(mark), mark.size(), text);
    return out;
  }
  static json Enemy(double x, double y, double z) {
    return {{"prefab", "Enemies/EnemyRed"}, {"position", {x, y, z}}, {"rotation", {0, 180, 0}}};
  }

  fs::path dataDir;
};

}  // namespace

TEST_F(DamagedContentTest, BrokenTablesAndLevelsEndOnTheirOwnWithALineSayingWhat) {
  // Children before names: each level of such text, once held, copied all below it.
  std::string chain = R"({"children":[)";
  // Each pass opens one object and its array, and the second loop must close exactly as many. With
  // one pass the text would be {"children":[{"children":[{}],"name":"n"}],"name":"Tower"}.
  for (int i = 0; i < 20000; ++i) chain += R"({"children":[)";
  chain += "{}";
  for (int i = 0; i < 20000; ++i) chain += R"(],"name":"n"})";
  chain += R"(],"name":"Tower"})";
  json wall = {{"name", "Wall"}, {"position", {0, 1, 10}}, {"components", json::array()}};
  // The boxes are 0.2 deep and shifted by 0.001 each, the last by 0.399, so they overlap heavily
  // and a body touching the wall can meet many at once.
  for (int i = 0; i < 400; ++i) {
    wall["components"].push_back({{"type", "BoxCollider"}, {"size", {4, 2, 0.2}}, {"center", {0, 0, i * 0.001}}});
  }
  json pile = json::array();
  for (int i = 0; i < 200; ++i) pile.push_back(Enemy(0, 0, 9));
  struct Case {
    const char* what;
    std::string table;  // empty: the shipped one
    std::string level;  // empty: the shipped first level
    // Text the log must contain; when empty, only the exit code, frame count and log size are
    // checked.
    const char* said;
  };
  // The two warm-up cases look for different text: one for the rejected value, the other for the
  // allowed range and the fallback.
  const Case cases[] = {
      {"a warm-up of 1e9 s", Table({{"physicsWarmupTime", 1e9}}), "", "physics warm-up of 1000000000"},
      {"a warm-up of 1e6 s", Table({{"physicsWarmupTime", 1e6}}), "", "outside 0..60 s; using 0.2 s"},
      {"2147483647 steps a second", Table({{"fixedUpdateFrameRate", 2147483647}}), "",
       "asks for 2147483647 fixed steps a second, outside 1..1000; using 120"},
      {"a child chain 20000 deep", "", Spliced(FirstLevelWith(json::array({{{"name", "Chain"}}})), chain),
       "nests deeper than 256 levels"},
      {"an enemy at z = -1e308", "", FirstLevelWith(json::array({Enemy(0, 0, 9), Enemy(0, 0, -1e308)})),
       "expected finite numbers within a float's range"},
      {"a wall of 400 colliders", "", FirstLevelWith(json::array({Enemy(0, 0, 9), wall})), ""},
      {"200 enemies on one spot", "", FirstLevelWith(pile), "new contacts between moving bodies wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvtest::OverlayAssets overlay("damaged");
    if (!c.table.empty()) overlay.Write("LevelTables/046HA.json", c.table);
    if (!c.level.empty()) overlay.Write("Levels/046HA/Rooftop1.json", c.level);
    // Without this a case could start from progress stored by the one before and not load the
    // first level.
    fs::remove(dataDir / "prefs.db");
    const auto start = std::chrono::steady_clock::now();
    Run r = Play(overlay.root(), "--frames 30");
    std::printf("%s: %.2f s, log %zu bytes\n", c.what,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), r.log.size());
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    // Without a report the value is null, and indexing it gives null, so this fails as a plain
    // mismatch instead of throwing.
    EXPECT_EQ(r.report["frames"], 30);
    if (*c.said) {
      EXPECT_NE(r.log.find(c.said), std::string::npos) << r.log.substr(0, 3000);
    }
    EXPECT_LE(r.log.size(), kLogLimit);
  }
}

// Seeds the store with the largest int, clears one level, then compares the index the run reports
// with the one it stored.
TEST_F(DamagedContentTest, TheLargestStoredLevelIndexIsClearedWithoutOverflowAndStaysThere) {
  {
    // The inner scope destroys this store object before the program opens the same database.
    engine::Preferences prefs((dataDir / "prefs.db").string());
    // The game record is stored as text inside the outer record, which is why reading it back
    // below parses twice.
    json game = {{"levelIndex", INT_MAX}, {"unlockedWeaponPrefabPath", {"Pistol"}}};
    prefs.SetString("Zorvane.HyperCasual.SystemService.SaveData",
                    json{{"testGroupAssigned", true}, {"userData", game.dump(4)}}.dump());
  }
  Run r = Play("", "--autoplay --levels 1 --frames 6000");
  ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
  EXPECT_EQ(r.report["levelsCleared"], 1);
  // 2147483647 + 1 does not fit an int, so it is read as long long. The running index moves on
  // while the stored one stays at INT_MAX.
  EXPECT_EQ(r.report["finalLevelIndex"].get<long long>(), 2147483648LL) << "counted on past the stored width";
  EXPECT_NE(r.log.find("the level index cannot be stored past 2147483647"), std::string::npos);
  engine::Preferences prefs((dataDir / "prefs.db").string());
  json stored = json::parse(prefs.GetString("Zorvane.HyperCasual.SystemService.SaveData"));
  EXPECT_EQ(json::parse(stored["userData"].get<std::string>())["levelIndex"], INT_MAX) << "not wrapped negative";
}

// Runs the command directly because Play always names a report path inside the existing data
// directory. Here the parent directories "no/such" are never made by the test.
TEST_F(DamagedContentTest, AReportThatCannotBeWrittenFailsTheRun) {
  const std::string cmd = std::string(ZV_ZORVANE_BINARY) + " --headless --frames 2 --fixed-dt 0.016666 --data-dir " +
                          dataDir.string() + " --report " + (dataDir / "no" / "such" / "r.json").string() +
                          " > /dev/null 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadText(dataDir / "zorvane.log").find("cannot write the report"), std::string::npos);
}

// No frame count is passed, so the run is not bounded by one and the signal has to end it.
TEST_F(DamagedContentTest, ATermSignalEndsEvenALongFrameAndTheReportIsWritten) {
  // A warm-up of a minute on a heap of enemies: one frame of many seconds.
  json pile = json::array();
  for (int i = 0; i < 60; ++i) pile.push_back(Enemy(0, 0, 9));
  zvtest::OverlayAssets overlay("signal");
  // 60 is the top of the accepted range; anything above it would fall back to 0.2 s and the frame
  // would be short.
  overlay.Write("LevelTables/046HA.json", Table({{"physicsWarmupTime", 60}}));
  overlay.Write("Levels/046HA/Rooftop1.json", FirstLevelWith(pile));
  const fs::path report = dataDir / "report.json";
  // Spawned rather than run through Play, because the test needs the process id to signal it.
  pid_t child = zvtest::SpawnZorvane({"--headless", "--fixed-dt", "0.016666", "--data-dir", dataDir.string(),
                                      "--assets", overlay.root(), "--report", report.string()});
  ASSERT_GE(child, 0);
  // Signalled once the level is loading (its log says so), or after 3 s at most.
  for (int i = 0; i < 300 && ReadText(dataDir / "zorvane.log").find("SystemService.ManualStart") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Gives the load time to get into the long warm-up, so that the signal lands inside the frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The child has not been waited for yet, so its id cannot have been reused, even if it has
  // already ended.
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1000 && done == 0; ++i) {  // ten seconds at most
    // With WNOHANG this returns 0 while the child still runs, its id once it has ended, and -1 on
    // an error, which also stops the loop.
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    // Kill and reap before FAIL, which returns from the test at once and would leave the child
    // running.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "SIGTERM did not end the run within 10 s";
  }
  // An unhandled SIGTERM would end the process by signal and fail here; a normal exit shows that
  // the program caught it and shut down itself.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(report));
  // Zero is allowed because the signal may arrive before the first frame is finished.
  EXPECT_GE(ReadJsonFile(report)["frames"].get<int>(), 0);
  EXPECT_NE(ReadText(dataDir / "zorvane.log").find("stopped by a signal"), std::string::npos);
}
