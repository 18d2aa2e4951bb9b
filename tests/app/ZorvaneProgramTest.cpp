/*
 * Starts the built program as a child process through the shell and judges it from outside: by its
 * exit code, its terminal output and the files it leaves behind. The fixture names a data folder
 * per test, and the option strings pass that folder to the program, so saves, log and JSON reports
 * land where the test can read them. A typical test runs the program, asserts the exit code and
 * only then parses the report, because parsing a file that was not written throws. Runs that share
 * a folder build on each other's saves, so their order inside a test matters.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/Preferences.h"

namespace fs = std::filesystem;

namespace {

// If the process cannot be started, exitCode stays -1, which matches none of the codes 0, 1 and 2
// that the tests compare with.
struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// `env` goes before the program, e.g. "env -u DISPLAY ".
RunResult RunZorvane(const std::string& args, const std::string& env = "") {
  // The shell splits this string at spaces, which is how one args string carries several options.
  // Paths placed in it must therefore hold no spaces or shell characters. The redirection comes
  // last so that messages on either stream end up in the captured output.
  std::string cmd = env + std::string(ZV_ZORVANE_BINARY) + " " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // A line longer than 4095 characters arrives in several pieces; appending them joins it again.
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
  // The output is read to its end first, since a child blocked on a full pipe would never exit and
  // pclose waits for that exit.
  int status = pclose(p);
  // A program killed by a signal has no exit code, so it gets 128 plus the signal number, as
  // shells do: a segmentation fault, signal 11, gives 139 and cannot pass for a normal failure.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Gives every test a folder path of its own and removes that folder before and after the test.
class ZorvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart, and the test name does the
    // same for tests within one process.
    dataDir = fs::temp_directory_path() / ("zv-app-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left. The folder is not created
    // again here; the program has to do that before it writes its report.
    fs::remove_all(dataDir);
  }
  void TearDown() override { fs::remove_all(dataDir); }
  // The fixed step makes simulated time depend on the frame count and not on the speed of the
  // machine. Tests that need a window, or that check the fallback to headless, must not use this
  // string because it contains --headless.
  std::string Common() const { return "--headless --fixed-dt 0.016666 --data-dir " + dataDir.string(); }
  fs::path dataDir;
};

// A missing file gives an empty string and no error. The JSON parser then throws and a text search
// finds nothing, so the test still fails. PNG bytes also come through unchanged, as POSIX streams
// do not translate line ends.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST_F(ZorvaneProgramTest, RunsTheGameSceneHeadlessForAFixedNumberOfFrames) {
  fs::path report = dataDir / "report.json";
  RunResult r = RunZorvane(Common() + " --frames 600 --report " + report.string());
  // Stops here on failure and prints the program's output, which tells more than a parse error on
  // a missing report would.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(j["frames"], 600);
  EXPECT_EQ(j["errors"], 0);
  // 600 steps of 0.016666 make 9.9996 seconds; the tolerance leaves room for rounding in the sum.
  EXPECT_NEAR(j["simulatedSeconds"].get<double>(), 600 * 0.016666, 1e-3);
  // Saves and the log live in the data folder.
  EXPECT_TRUE(fs::exists(dataDir / "prefs.db"));
  // The log must name the frame limit as the reason for stopping, so a run that ended early for
  // another reason does not pass.
  EXPECT_NE(ReadFile(dataDir / "zorvane.log").find("stopping after 600 frames"), std::string::npos);
}

TEST_F(ZorvaneProgramTest, OptionsAnswerOrFailWithExitCodeTwo) {
  struct Case {
    const char* args;
    int exitCode;
    const char* text;
  };
  // Bad options give 2, which keeps them apart from the 1 of a scene that cannot be opened. The
  // number cases cover text, zero, a negative, nan, which no comparison finds above 0, and 1e-300,
  // which is above 0 as a double but becomes 0 in single precision. The text is matched as a
  // substring, so --help appears twice to look for two parts of the same answer.
  const Case cases[] = {
      {"--help", 0, "--fixed-dt SECONDS"},
      {"--version", 0, "zorvane "},
      {"--frobnicate", 2, "unknown option '--frobnicate'"},
      {"--frames", 2, "--frames needs"},
      {"--frames ten", 2, "--frames needs a whole number"},
      {"--fixed-dt 0", 2, "--fixed-dt needs seconds above 0"},
      {"--fixed-dt nan", 2, "--fixed-dt needs"},
      {"--seed -3", 2, "--seed needs"},
      {"--headless=yes", 2, "--headless takes no value"},
      {"--fixed-dt 1e-300", 2, "--fixed-dt needs seconds above 0"},
      {"--autoplay=no", 2, "--autoplay takes no value"},
      {"--help", 0, "--screenshot FILE"},
      {"--screenshot", 2, "--screenshot needs a PNG file"},
      {"--headless --screenshot x.png", 2, "--screenshot needs a window"},
  };
  for (const Case& c : cases) {
    RunResult r = RunZorvane(c.args);
    // EXPECT lets the remaining cases run after a failure, and the printed args tell which case it
    // was.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST_F(ZorvaneProgramTest, ABrokenAssetGivesAClearLogLineAndTheRunGoesOn) {
  std::string assets = std::string(ZV_TEST_FIXTURES_DIR) + "/assets";
  fs::path report = dataDir / "report.json";
  // The fixture assets replace the normal ones for this run and include the broken prop on
  // purpose.
  RunResult r = RunZorvane(Common() + " --frames 30 --assets " + assets + " --report " + report.string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Objects/BrokenProp"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("is not valid JSON"), std::string::npos) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(j["frames"], 30);
  // The exit code stays 0 although the error is counted, so a caller who cares about broken assets
  // has to look at this number.
  EXPECT_GE(j["errors"].get<int>(), 1);

  // A broken scene file cannot be played: a clear line and exit code 1, no crash.
  RunResult s = RunZorvane(Common() + " --frames 5 --assets " + assets + " --scene BrokenScene");
  EXPECT_EQ(s.exitCode, 1) << s.output;
  EXPECT_NE(s.output.find("cannot open the scene \"BrokenScene\""), std::string::npos) << s.output;
}

// Both runs use one data folder, so the second starts on whatever the first saved. The compared
// figures must not depend on that.
TEST_F(ZorvaneProgramTest, TheSameSeedAndFrameTimeGiveTheSameRun) {
  fs::path a = dataDir / "a.json", b = dataDir / "b.json";
  ASSERT_EQ(RunZorvane(Common() + " --frames 120 --seed 7 --report " + a.string()).exitCode, 0);
  ASSERT_EQ(RunZorvane(Common() + " --frames 120 --seed 7 --report " + b.string()).exitCode, 0);
  auto ja = nlohmann::json::parse(ReadFile(a));
  auto jb = nlohmann::json::parse(ReadFile(b));
  // Only these four figures are compared; other entries of the report may differ without failing
  // the test.
  for (const char* key : {"frames", "fixedSteps", "simulatedSeconds", "errors"}) EXPECT_EQ(ja[key], jb[key]) << key;
}

TEST_F(ZorvaneProgramTest, ScreenshotRendersTheDemoSceneOffscreen) {
  // The child inherits this variable. It also stays set for later tests in the same process, which
  // is why the test without a display removes it explicitly.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // no display here
  fs::path shot = dataDir / "demo.png";
  // The options are spelled out because Common() contains --headless, and the program refuses
  // --screenshot together with it.
  RunResult r = RunZorvane("--fixed-dt 0.016666 --data-dir " + dataDir.string() +
                           " --scene Scenes/Demo --frames 5 --screenshot " + shot.string() +
                           " --report " + (dataDir / "report.json").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(dataDir / "report.json"));
  EXPECT_EQ(j["errors"], 0) << r.output;
  // A 540x960 PNG: the signature, then the size in the header chunk.
  std::string png = ReadFile(shot);
  // 8 bytes of signature, 4 of chunk length, 4 of chunk type and 4 each for width and height make
  // 24. Without this stop the reads below could run past the end.
  ASSERT_GT(png.size(), 24u);
  // The signature begins with a byte that is not text, so the letters start at index 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG stores numbers with the highest byte first. The casts matter where char is signed: 960 is
  // stored as 0, 0, 3, 192, and 192 read as a signed char is -64, whose sign bits would turn the
  // whole result into -64.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 540);
  EXPECT_EQ(be32(20), 960);
}

TEST_F(ZorvaneProgramTest, AutoplayClearsLevelsInARowAndTheNextRunStartsWhereItStopped) {
  // There is no --frames here: the run has to end by itself once three levels are cleared.
  RunResult r = RunZorvane("--headless --autoplay --levels 3 --seed 1 --fixed-dt 0.016666 --data-dir " +
                           dataDir.string() + " --report " + (dataDir / "autoplay.json").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(dataDir / "autoplay.json"));
  EXPECT_EQ(j["errors"], 0) << r.output;
  EXPECT_EQ(j["levelsCleared"], 3);
  // The index counts from 0, so after clearing levels 0, 1 and 2 the game stands at 3.
  EXPECT_EQ(j["finalLevelIndex"], 3);
  EXPECT_EQ(j["kills"], 6);  // every enemy of the first three levels: 1 + 2 + 3
  EXPECT_GT(j["shots"], 0);
  // Nothing but shots hurts anyone on these levels, and a hit is counted once.
  EXPECT_GE(j["hits"], j["kills"]);
  // With the check above this gives kills <= hits <= shots: each kill needs a hit and each hit a
  // shot.
  EXPECT_LE(j["hits"], j["shots"]);
  // This run has no --autoplay and clears nothing, so an index of 3 can only come from the saves
  // of the first run in the same folder.
  RunResult again = RunZorvane("--headless --frames 30 --fixed-dt 0.016666 --data-dir " + dataDir.string() +
                               " --report " + (dataDir / "again.json").string());
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(dataDir / "again.json"))["finalLevelIndex"], 3);
}

// The scripted shots and the drop reach every reactive enemy: each flinches,
// turns its head, takes shock, loses lift, heals, stands and hangs slack in the air.
TEST_F(ZorvaneProgramTest, TheReactiveLabReportsEveryBodysReactions) {
  fs::path report = dataDir / "report.json";
  // 1800 frames are about 30 simulated seconds, within which the whole script, the healing and the
  // drop must have happened.
  RunResult r = RunZorvane(Common() + " --scene Scenes/ReactiveLab --frames 1800 --report " + report.string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(j["errors"], 0);
  EXPECT_EQ(j["warnings"], 0);
  const auto& bodies = j["reactiveLab"]["bodies"];
  // Has to stop the test: the loop below would pass without checking anything if the list were
  // empty.
  ASSERT_EQ(bodies.size(), 3u);
  for (const auto& b : bodies) {
    // Adds the body's name to any failure inside the loop, as the checks are the same for all
    // three.
    SCOPED_TRACE(b["name"].get<std::string>());
    EXPECT_GE(b["flinches"].get<int>(), 1);
    EXPECT_GE(b["maxHeadTurnDeg"].get<double>(), 10);
    // The extra 0.01 degree allows for rounding when the turn is held at its limit.
    EXPECT_LE(b["maxHeadTurnDeg"].get<double>(), 45.01);  // the neck's limit
    EXPECT_GT(b["peakShock"].get<double>(), 0);
    EXPECT_LT(b["liftAfterHits"].get<double>(), 1);
    EXPECT_GT(b["healthHealed"].get<double>(), 0);
    // An exact count: a missed shot and a shot counted twice both fail here.
    EXPECT_EQ(b["hits"].get<int>(), 2);
    EXPECT_TRUE(b["upright"].get<bool>());
    EXPECT_TRUE(b["fellInAir"].get<bool>());
  }
}

// Every weapon hit leaves its marks, most bodies visibly give, and the
// figures are the whole run's, taken at exit.
TEST_F(ZorvaneProgramTest, AutoplayReportsHitEffectsAndConsistentCounts) {
  fs::path report = dataDir / "effects.json";
  RunResult r = RunZorvane(Common() + " --autoplay --levels 5 --seed 1 --report " + report.string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(j["errors"], 0) << r.output;
  for (const char* key : {"sparks", "bulletHoles", "bloodDecals", "hitMarkers", "bodyReactions"}) {
    // The counts depend on how the run plays out, so each kind of mark only has to occur at least
    // once.
    EXPECT_GT(j["effects"][key].get<long>(), 0) << key;
  }
  // Four out of five hits are enough: with 20 hits at least 16 must have moved a body.
  EXPECT_GE(j["effects"]["bodyReactions"].get<double>(), 0.8 * j["hits"].get<double>());
  EXPECT_LE(j["kills"].get<long>(), j["hits"].get<long>());
  EXPECT_LE(j["hits"].get<long>(), j["shots"].get<long>());
  // Head kills are counted among the kills as well, so they can never exceed them.
  EXPECT_LE(j["headKills"].get<long>(), j["kills"].get<long>());
  EXPECT_EQ(j["otherKills"], 0);  // nothing else kills on these levels
}

TEST_F(ZorvaneProgramTest, ARunStoppedMidLevelReportsItsShots) {
  // 100 frames: the first enemy is shot at but the level is not cleared yet.
  fs::path report = dataDir / "mid.json";
  RunResult r = RunZorvane(Common() + " --autoplay --frames 100 --seed 1 --report " + report.string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  // Stops if the level was cleared after all, since the checks below are about figures reported
  // from an unfinished level.
  ASSERT_EQ(j["levelsCleared"], 0);
  EXPECT_GT(j["releases"].get<long>(), 0);
  // A release fires at least one shot and may fire several, so the two counts need not be equal.
  EXPECT_GE(j["shots"].get<long>(), j["releases"].get<long>());
  EXPECT_GT(j["hits"].get<long>(), 0);
}

TEST_F(ZorvaneProgramTest, AnUnwritableReportFailsTheRun) {
  // The parent folder does not exist, and the program is expected to report that instead of
  // creating it.
  const std::string bad = (dataDir / "no-such-folder" / "report.json").string();
  RunResult r = RunZorvane(Common() + " --frames 5 --report " + bad);
  // Any failing code will do, but the message must name the full path. That also rules out a run
  // that failed for some other reason.
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("cannot write the report " + bad), std::string::npos) << r.output;
}

// Without a display the program says so once and plays headless; its own and
// the libraries' chatter go to the log file, not the terminal.
TEST_F(ZorvaneProgramTest, WithNoDisplayItSaysSoInOneLineAndRunsHeadless) {
  fs::path report = dataDir / "nodisplay.json";
  // Common() would pass --headless and hide the fallback under test. The env prefix removes both
  // display variables and the SDL driver choice that another test may have set in this process.
  RunResult r = RunZorvane("--frames 30 --fixed-dt 0.016666 --data-dir " + dataDir.string() + " --report " +
                               report.string(),
                           "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string line = "no display to open a window on; running headless";
  const auto first = r.output.find(line);
  ASSERT_NE(first, std::string::npos) << r.output;
  // Searching again from one character past the first match finds a second copy of the line, if
  // there is one.
  EXPECT_EQ(r.output.find(line, first + 1), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[Log]"), std::string::npos) << r.output;
  // The option was not given, so the report has to show the mode the program really ran in.
  EXPECT_TRUE(nlohmann::json::parse(ReadFile(report))["headless"]);
  EXPECT_NE(ReadFile(dataDir / "zorvane.log").find("stopping after 30 frames"), std::string::npos);
}

TEST_F(ZorvaneProgramTest, AdsFollowTheStoredIntervalTheReviewComesOnceAndOfflineTheGameGoesOn) {
  // A single frame is enough to make the program write its save data, which the block below then
  // edits.
  ASSERT_EQ(RunZorvane(Common() + " --frames 1").exitCode, 0);
  {
    // The stored group of the "AdInterval" test, and play time just short of the review.
    engine::Preferences prefs((dataDir / "prefs.db").string());
    const char* key = "Zorvane.HyperCasual.SystemService.SaveData";
    // The default keeps parsing valid if the key is missing; the assignments below then create the
    // fields they need.
    auto record = nlohmann::json::parse(prefs.GetString(key, "{}"));
    record["testGroupValues"][1] = "AdInterval_5";
    // The first play must pass the review point within its four levels, while the setup frame
    // alone must not have reached it.
    record["totalPlayTime"] = 1190.0;
    prefs.SetString(key, record.dump());
    // The change has to be in the file before the next child process opens it, and the block ends
    // here so that this connection is gone by then too.
    prefs.Save();
  }
  // Each call continues from the saves of the call before. It uses EXPECT because the ASSERT
  // macros return without a value, which a lambda that returns the report cannot do.
  auto play = [&](const std::string& extra, const char* name) {
    fs::path report = dataDir / name;
    RunResult r = RunZorvane(Common() + " --autoplay --seed 2 " + extra + " --report " + report.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return nlohmann::json::parse(ReadFile(report));
  };
  auto first = play("--levels 4", "first.json");
  EXPECT_EQ(first["errors"], 0);
  EXPECT_EQ(first["reviewsRequested"], 1);
  EXPECT_GE(first["interstitialsShown"], 2);
  std::vector<double> shownAt;
  int reviews = 0;
  // One JSON object per line. The file is read before the second play, so it covers only the setup
  // frame and the first play.
  std::ifstream events(dataDir / "events.jsonl");
  for (std::string line; std::getline(events, line);) {
    auto e = nlohmann::json::parse(line);
    // Events without a "show" field give the empty default and are skipped, where plain indexing
    // could not be compared safely.
    if (e.value("show", "") == "interstitial") shownAt.push_back(e["total_play_time"]);
    // The comparison adds 1 for a review event and 0 for others.
    reviews += e.value("event", "") == "zv_store_review";
  }
  EXPECT_EQ(reviews, 1);
  // The 5.0 belongs to the "AdInterval_5" group stored above: ads at 1195 and 1200.5 seconds of
  // play time would be 5.5 apart and pass.
  for (std::size_t i = 1; i < shownAt.size(); ++i) EXPECT_GE(shownAt[i] - shownAt[i - 1], 5.0) << i;

  auto second = play("--levels 2", "second.json");
  EXPECT_EQ(second["reviewsRequested"], 0) << "once per install";
  // The shorter play still shows an ad, so the zero in the offline play below comes from being
  // offline and not from the length of the run.
  EXPECT_GE(second["interstitialsShown"], 1);

  auto offline = play("--levels 2 --offline", "offline.json");
  EXPECT_EQ(offline["levelsCleared"], 2) << "the bot closes the no-connection window and plays on";
  EXPECT_EQ(offline["interstitialsShown"], 0);
  EXPECT_EQ(offline["bannerShown"], 0);
  EXPECT_NE(ReadFile(dataDir / "zorvane.log").find("NoConnectionWindow: no connection"), std::string::npos);
}
