#pragma once
// The engine log: typed messages with stack text, told to listeners, the
// console and a log file in the data folder.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Log, Warning, Error, Exception, Assert };

const char* LogTypeName(LogType type);

struct LogMessage {
  LogType type = LogType::Log;
  std::string message;
  std::string stackTrace;
};

class Debug {
 public:
  using Listener = std::function<void(const LogMessage&)>;

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);
  static void LogException(std::string_view message);
  static void LogAssertion(std::string_view message);
  static void Write(LogType type, std::string_view message);

  // Listeners are told of every message; the id removes one again.
  static int AddListener(Listener listener);
  static void RemoveListener(int id);

  // Appends every later message to this file (creating folders as needed).
  // An empty path closes the file.
  static bool OpenLogFile(const std::string& path);
  static const std::string& LogFilePath();
  // From now until the log file closes, whatever libraries print to standard
  // error lands in the log file; the console echo still reaches the terminal.
  // False without an open log file.
  static bool CaptureStandardError();

  // Console echo (stderr); tests turn it down to warnings and worse.
  static void SetConsoleLevel(LogType minimum);
  static void SetConsoleEnabled(bool enabled);

  // Stack text of the caller, one frame a line, innermost first.
  static std::string CaptureStack(int skipFrames = 0);

  // Warnings and worse that repeat (the same text, numbers aside) are written
  // in full kFullRepeats times; later copies are only counted, with a count
  // line at every power of ten, so one broken object cannot fill the disk.
  static constexpr int kFullRepeats = 10;
  // Forgets the counts (tests start each case afresh).
  static void ResetRepeats();
  // Copies held back since the start or the last reset.
  static long SuppressedCount();
};

// Counts messages by type while alive; for tests and run reports.
class LogCounter {
 public:
  LogCounter();
  ~LogCounter();
  LogCounter(const LogCounter&) = delete;
  LogCounter& operator=(const LogCounter&) = delete;
  int Count(LogType type) const { return counts_[static_cast<int>(type)]; }
  int Errors() const { return Count(LogType::Error) + Count(LogType::Exception); }
  // True when some message of at least this type contains the text.
  bool Saw(std::string_view text) const;
  const std::string& Last() const { return last_; }

 private:
  int id_ = 0;
  int counts_[5] = {};
  std::string all_;
  std::string last_;
};

}  // namespace engine
