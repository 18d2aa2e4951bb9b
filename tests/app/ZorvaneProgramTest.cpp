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

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

RunResult RunZorvane(const std::string& args) {
  std::string cmd = std::string(ZV_ZORVANE_BINARY) + " " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), buf.size(), p)) r.output += buf.data();
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

class ZorvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = fs::temp_directory_path() / ("zv-app-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dataDir);
  }
  void TearDown() override { fs::remove_all(dataDir); }
  std::string Common() const { return "--headless --fixed-dt 0.016666 --data-dir " + dataDir.string(); }
  fs::path dataDir;
};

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
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(j["frames"], 600);
  EXPECT_EQ(j["errors"], 0);
  EXPECT_NEAR(j["simulatedSeconds"].get<double>(), 600 * 0.016666, 1e-3);
  // Saves and the log live in the data folder.
  EXPECT_TRUE(fs::exists(dataDir / "prefs.db"));
  EXPECT_NE(ReadFile(dataDir / "zorvane.log").find("stopping after 600 frames"), std::string::npos);
}

TEST_F(ZorvaneProgramTest, OptionsAnswerOrFailWithExitCodeTwo) {
  struct Case {
    const char* args;
    int exitCode;
    const char* text;
  };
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
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST_F(ZorvaneProgramTest, ABrokenAssetGivesAClearLogLineAndTheRunGoesOn) {
  std::string assets = std::string(ZV_TEST_FIXTURES_DIR) + "/assets";
  fs::path report = dataDir / "report.json";
  RunResult r = RunZorvane(Common() + " --frames 30 --assets " + assets + " --report " + report.string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Objects/BrokenProp"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("is not valid JSON"), std::string::npos) << r.output;
  auto j = nlohmann::json::parse(ReadFile(report));
  EXPECT_EQ(j["frames"], 30);
  EXPECT_GE(j["errors"].get<int>(), 1);

  // A broken scene file cannot be played: a clear line and exit code 1, no crash.
  RunResult s = RunZorvane(Common() + " --frames 5 --assets " + assets + " --scene BrokenScene");
  EXPECT_EQ(s.exitCode, 1) << s.output;
  EXPECT_NE(s.output.find("cannot open the scene \"BrokenScene\""), std::string::npos) << s.output;
}

TEST_F(ZorvaneProgramTest, TheSameSeedAndFrameTimeGiveTheSameRun) {
  fs::path a = dataDir / "a.json", b = dataDir / "b.json";
  ASSERT_EQ(RunZorvane(Common() + " --frames 120 --seed 7 --report " + a.string()).exitCode, 0);
  ASSERT_EQ(RunZorvane(Common() + " --frames 120 --seed 7 --report " + b.string()).exitCode, 0);
  auto ja = nlohmann::json::parse(ReadFile(a));
  auto jb = nlohmann::json::parse(ReadFile(b));
  for (const char* key : {"frames", "fixedSteps", "simulatedSeconds", "errors"}) EXPECT_EQ(ja[key], jb[key]) << key;
}

TEST_F(ZorvaneProgramTest, ScreenshotRendersTheDemoSceneOffscreen) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);  // no display here
  fs::path shot = dataDir / "demo.png";
  RunResult r = RunZorvane("--fixed-dt 0.016666 --data-dir " + dataDir.string() +
                           " --scene Scenes/Demo --frames 5 --screenshot " + shot.string() +
                           " --report " + (dataDir / "report.json").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(dataDir / "report.json"));
  EXPECT_EQ(j["errors"], 0) << r.output;
  // A 540x960 PNG: the signature, then the size in the header chunk.
  std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 540);
  EXPECT_EQ(be32(20), 960);
}

TEST_F(ZorvaneProgramTest, AutoplayClearsLevelsInARowAndTheNextRunStartsWhereItStopped) {
  RunResult r = RunZorvane("--headless --autoplay --levels 3 --seed 1 --fixed-dt 0.016666 --data-dir " +
                           dataDir.string() + " --report " + (dataDir / "autoplay.json").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = nlohmann::json::parse(ReadFile(dataDir / "autoplay.json"));
  EXPECT_EQ(j["errors"], 0) << r.output;
  EXPECT_EQ(j["levelsCleared"], 3);
  EXPECT_EQ(j["finalLevelIndex"], 3);
  EXPECT_EQ(j["kills"], 6);  // every enemy of the first three levels: 1 + 2 + 3
  EXPECT_GT(j["shots"], 0);
  // Nothing but shots hurts anyone on these levels, and a hit is counted once.
  EXPECT_GE(j["hits"], j["kills"]);
  EXPECT_LE(j["hits"], j["shots"]);
  RunResult again = RunZorvane("--headless --frames 30 --fixed-dt 0.016666 --data-dir " + dataDir.string() +
                               " --report " + (dataDir / "again.json").string());
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(dataDir / "again.json"))["finalLevelIndex"], 3);
}
