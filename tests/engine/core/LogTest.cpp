/*
 * Drives the static Debug log through its public calls: a test hooks up a listener or opens a log
 * file, logs some messages, unhooks, and then checks what arrived. Listeners and the current log
 * file are shared by the whole process, so a test that adds a listener removes it by its id, and a
 * test that opens a file first saves the earlier path and reopens it. The files live in temporary
 * directories with the process id in their names, which keeps parallel runs apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

using namespace engine;

// Exported and not inlined, so that it shows in the stack text by name.
__attribute__((noinline)) void ZvLogTestCallerWithAName() {
  Debug::LogWarning("from a named function");
  asm volatile("");  // keeps the call from becoming a tail call
}

TEST(LogTest, ListenersHearEveryTypeWithStackTextUntilRemoved) {
  std::vector<LogMessage> heard;
  int id = Debug::AddListener([&](const LogMessage& m) { heard.push_back(m); });
  Debug::Log("a");
  ZvLogTestCallerWithAName();
  Debug::LogError("c");
  Debug::LogException("d");
  Debug::LogAssertion("e");
  // Removal comes before the ASSERT below, which leaves the test at once on failure. The listener
  // holds a reference to `heard`, so it must be gone before that vector is.
  Debug::RemoveListener(id);
  Debug::Log("after removal");
  // An ASSERT, because the checks below index five entries without looking at the size again.
  ASSERT_EQ(heard.size(), 5u);
  const LogType types[] = {LogType::Log, LogType::Warning, LogType::Error, LogType::Exception, LogType::Assert};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(heard[i].type, types[i]);
  EXPECT_EQ(heard[1].message, "from a named function");
  // The stack text starts at the caller, not inside the log.
  EXPECT_NE(heard[1].stackTrace.find("ZvLogTestCallerWithAName"), std::string::npos) << heard[1].stackTrace;
  EXPECT_EQ(heard[1].stackTrace.find("Debug::Write"), std::string::npos);
}

TEST(LogTest, AListenerThatLogsDoesNotRecurse) {
  int calls = 0;
  int id = Debug::AddListener([&](const LogMessage&) {
    ++calls;
    // This logs from inside a delivery. If it reached the listener again, each call would start
    // another and `calls` would pass 1.
    Debug::LogWarning("listener speaking");
  });
  Debug::Log("one");
  Debug::RemoveListener(id);
  EXPECT_EQ(calls, 1);
}

TEST(LogTest, MessagesGoToTheLogFileWithTheirType) {
  auto dir = std::filesystem::temp_directory_path() / ("zv-log-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The directory was just removed, so opening the file succeeds only if OpenLogFile creates both
  // missing levels.
  std::string file = (dir / "sub" / "zorvane.log").string();
  std::string before = Debug::LogFilePath();
  ASSERT_TRUE(Debug::OpenLogFile(file));
  Debug::Log("hello file");
  Debug::LogError("レベルがないよ!! Levels/X");
  Debug::OpenLogFile(before);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  EXPECT_NE(text.find("[Log] hello file"), std::string::npos);
  // The search compares bytes, so the Japanese text must reach the file unchanged.
  EXPECT_NE(text.find("[Error] レベルがないよ!! Levels/X"), std::string::npos);
  std::filesystem::remove_all(dir);
  // Directories cannot be created under /proc, so this open has to fail and report false.
  EXPECT_FALSE(Debug::OpenLogFile("/proc/no/such/place/zorvane.log"));
}

TEST(LogTest, CounterCountsByTypeAndRemembersTexts) {
  LogCounter c;
  Debug::LogError("x1");
  Debug::LogException("x2");
  Debug::LogWarning("x3");
  // The exception counts as an error too: x1 and x2 make 2, while the warning stays out.
  EXPECT_EQ(c.Errors(), 2);
  EXPECT_EQ(c.Count(LogType::Warning), 1);
  EXPECT_TRUE(c.Saw("x2"));
  EXPECT_FALSE(c.Saw("x4"));
  EXPECT_EQ(c.Last(), "x3");
}

TEST(LogTest, RepeatedWarningsAreWrittenAFewTimesThenCountedAtPowersOfTen) {
  auto dir = std::filesystem::temp_directory_path() / ("zv-log-repeat-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::string file = (dir / "zorvane.log").string();
  std::string before = Debug::LogFilePath();
  ASSERT_TRUE(Debug::OpenLogFile(file));
  std::vector<LogMessage> heard;
  int id = Debug::AddListener([&](const LogMessage& m) { heard.push_back(m); });
  // One broken object logging every step, its numbers changing each time.
  for (int i = 0; i < 1000; ++i) Debug::LogError("body at z=-" + std::to_string(i * 1.5) + " is not finite");
  Debug::LogError("another message");
  for (int i = 0; i < 3; ++i) Debug::Log("plain line " + std::to_string(i));  // plain lines are never held back
  Debug::RemoveListener(id);
  Debug::OpenLogFile(before);
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::filesystem::remove_all(dir);

  // Listeners are spared the held-back copies as well, so index kFullRepeats is the first entry
  // after the repeats.
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(Debug::kFullRepeats + 1 + 3));
  EXPECT_EQ(heard[Debug::kFullRepeats].message, "another message");
  EXPECT_EQ(Debug::SuppressedCount(), 1000 - Debug::kFullRepeats);
  auto count = [&](const std::string& s) {
    std::size_t n = 0;
    for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("is not finite"), static_cast<std::size_t>(Debug::kFullRepeats) + 3);  // and the lines at 1, 10 and 100 held back
  EXPECT_EQ(count("repeats from here on are counted, not written"), 1u);
  // The total includes copies written in full: 10 of those and 100 held back make 110.
  EXPECT_EQ(count("110 times so far"), 1u);
  EXPECT_EQ(count("1010 times so far"), 0u);  // 1000 copies in all
  EXPECT_EQ(count("plain line"), 3u);
  EXPECT_LT(text.size(), 20000u) << "a thousand repeats with stack text would be far more";
}
