/*
 * Sends messages to the terminal, a log file and registered listeners, and throttles repeats. The
 * log calls all go through Write, which counts warnings and worse under a key with the numbers
 * blanked, cuts a text short once it has repeated too often, and otherwise captures a stack if
 * needed and delivers under the lock. The state sits in one LogState behind one mutex. Standard
 * error can be redirected into the log file, which needs an open file first and is undone whenever
 * OpenLogFile runs. LogCounter is a listener tied to its object's lifetime.
 */
#include "engine/core/Log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace engine {
namespace {

struct LogState {
  // Recursive because listeners run with it held and may themselves log or add and remove
  // listeners on the same thread.
  std::recursive_mutex mutex;
  std::map<int, Debug::Listener> listeners;
  int nextId = 1;
  std::FILE* file = nullptr;
  std::string filePath;
  bool consoleEnabled = true;
  LogType consoleMinimum = LogType::Log;
  bool dispatching = false;
  // While libraries' standard error goes to the log file: the terminal's own.
  std::FILE* console = nullptr;
  int savedStderr = -1;
  std::unordered_map<std::string, long> repeats;
  long suppressed = 0;
};

LogState& State() {
  static LogState* state = new LogState();  // outlives static destructors that log
  return *state;
}

// Ranks types for the console threshold, since the enum's own order would put Assert above
// Exception instead of between Warning and Error.
int Severity(LogType t) {
  switch (t) {
    case LogType::Log: return 0;
    case LogType::Warning: return 1;
    case LogType::Assert: return 2;
    case LogType::Error: return 3;
    case LogType::Exception: return 4;
  }
  return 0;
}

std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

std::string Demangle(const char* symbol) {
  // backtrace_symbols gives "file(mangled+0xoff) [addr]".
  std::string s = symbol;
  auto open = s.find('(');
  auto plus = s.find('+', open == std::string::npos ? 0 : open);
  // A frame such as "app(+0x1f) [addr]" has no name between bracket and plus, so it is returned
  // whole.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return s;
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                              std::free);
  if (status != 0 || !name) return mangled;
  return name.get();
}

// Messages that differ only in their numbers (a position, an index, a count)
// are one message for the repeat limit.
std::string RepeatKey(LogType type, std::string_view message) {
  // The leading type digit keeps a warning and an error with the same text apart.
  std::string key(1, static_cast<char>('0' + static_cast<int>(type)));
  key.reserve(message.size() + 1);
  bool inNumber = false;
  for (char c : message) {
    // Point, exponent and signs count only once a digit has begun the number: the Warning "at
    // -1.5e-3, 12" gives "1at -#, #".
    bool digit = (c >= '0' && c <= '9') || (inNumber && (c == '.' || c == 'e' || c == '-' || c == '+'));
    if (digit) {
      if (!inNumber) key += '#';
      inNumber = true;
    } else {
      inNumber = false;
      key += c;
    }
  }
  return key;
}

// Strips trailing zeros: 100 ends at 1 and passes, 300 ends at 3 and fails; 1 itself passes.
bool IsPowerOfTen(long n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Exception: return "Exception";
    case LogType::Assert: return "Assert";
  }
  return "Log";
}

std::string Debug::CaptureStack(int skipFrames) {
  void* frames[32];
  int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  if (!symbols) return out;
  // The log's own frames are dropped by name: tail calls make their count vary.
  int i = 1 + skipFrames;
  while (i < n && Demangle(symbols[i]).rfind("engine::Debug::", 0) == 0) ++i;
  for (; i < n; ++i) {
    out += Demangle(symbols[i]);
    out += '\n';
  }
  std::free(symbols);
  return out;
}

void Debug::Write(LogType type, std::string_view message) {
  LogState& st = State();
  std::string countLine;
  if (type != LogType::Log) {
    std::lock_guard lock(st.mutex);
    // Endless distinct texts must not grow the table without end either.
    if (st.repeats.size() > 4096) st.repeats.clear();
    long n = ++st.repeats[RepeatKey(type, message)];
    if (n > kFullRepeats) {
      ++st.suppressed;
      // With ten full copies, the 11th writes the notice, the 20th, 110th and 1010th write a
      // running count, and those between return silently.
      long beyond = n - kFullRepeats;
      if (beyond != 1 && !IsPowerOfTen(beyond)) return;
      countLine = beyond == 1 ? "repeats from here on are counted, not written: "
                              : std::to_string(n) + " times so far: ";
    }
  }
  if (!countLine.empty()) {
    // The count line reaches the sinks only: listeners heard the first copies.
    std::lock_guard lock(st.mutex);
    std::string line = countLine + std::string(message);
    if (st.consoleEnabled && Severity(type) >= Severity(st.consoleMinimum)) {
      std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), line.c_str());
    }
    if (st.file) {
      std::fprintf(st.file, "%s [%s] %s\n", Timestamp().c_str(), LogTypeName(type), line.c_str());
      std::fflush(st.file);
    }
    return;
  }
  bool readers = false;
  {
    // Held only for this look, so that other threads need not wait during the stack capture; that
    // is why the file is tested again below.
    std::lock_guard lock(st.mutex);
    readers = st.file || !st.listeners.empty();
  }
  // Stack text is dear to make; it is made only when a file or a listener takes it.
  LogMessage msg{type, std::string(message), readers ? CaptureStack() : std::string()};
  std::lock_guard lock(st.mutex);
  if (st.consoleEnabled && Severity(type) >= Severity(st.consoleMinimum)) {
    // During capture stderr itself leads into the log file, so the echo goes to the saved terminal
    // stream.
    std::FILE* out = st.console ? st.console : stderr;
    std::fprintf(out, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
    std::fflush(out);
  }
  if (st.file) {
    std::fprintf(st.file, "%s [%s] %.*s\n", Timestamp().c_str(), LogTypeName(type),
                 static_cast<int>(message.size()), message.data());
    if (type != LogType::Log) std::fprintf(st.file, "%s", msg.stackTrace.c_str());
    std::fflush(st.file);
  }
  // A listener that logs would recurse without end; its messages reach the sinks only.
  if (st.dispatching) return;
  // The lock stays held through the callbacks, so only a nested call on this same thread can find
  // the flag set.
  st.dispatching = true;
  auto listeners = st.listeners;  // a listener may add or remove listeners
  for (auto& [id, fn] : listeners) {
    if (fn) fn(msg);
  }
  st.dispatching = false;
}

void Debug::Log(std::string_view m) { Write(LogType::Log, m); }
void Debug::LogWarning(std::string_view m) { Write(LogType::Warning, m); }
void Debug::LogError(std::string_view m) { Write(LogType::Error, m); }
void Debug::LogException(std::string_view m) { Write(LogType::Exception, m); }
void Debug::LogAssertion(std::string_view m) { Write(LogType::Assert, m); }

int Debug::AddListener(Listener listener) {
  LogState& st = State();
  std::lock_guard lock(st.mutex);
  int id = st.nextId++;
  st.listeners[id] = std::move(listener);
  return id;
}

void Debug::RemoveListener(int id) {
  LogState& st = State();
  std::lock_guard lock(st.mutex);
  st.listeners.erase(id);
}

namespace {

// Needs the mutex held by the caller. Flushing first sends buffered text to the log file, and dup2
// must precede fclose, which closes the descriptor being copied.
void RestoreStandardError(LogState& st) {
  if (st.savedStderr < 0) return;
  std::fflush(stderr);
  dup2(st.savedStderr, STDERR_FILENO);
  std::fclose(st.console);  // closes the saved descriptor too
  st.console = nullptr;
  st.savedStderr = -1;
}

}  // namespace

bool Debug::CaptureStandardError() {
  LogState& st = State();
  std::lock_guard lock(st.mutex);
  if (!st.file) return false;
  if (st.savedStderr >= 0) return true;
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  if (saved < 0) return false;
  // Once this succeeds the stream owns the descriptor, hence close on failure here but fclose
  // further down.
  std::FILE* console = fdopen(saved, "w");
  if (!console) {
    close(saved);
    return false;
  }
  // Redirecting the descriptor rather than the stream also catches libraries that write to it
  // directly.
  if (dup2(fileno(st.file), STDERR_FILENO) < 0) {
    std::fclose(console);
    return false;
  }
  st.console = console;
  st.savedStderr = saved;
  return true;
}

bool Debug::OpenLogFile(const std::string& path) {
  LogState& st = State();
  std::lock_guard lock(st.mutex);
  // Undone before the file closes, because the redirected descriptor would otherwise keep the old
  // file open and receiving output. Capture must be asked for again after a switch.
  RestoreStandardError(st);
  if (st.file) {
    std::fclose(st.file);
    st.file = nullptr;
    st.filePath.clear();
  }
  if (path.empty()) return true;
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  st.file = std::fopen(path.c_str(), "a");
  if (!st.file) return false;
  st.filePath = path;
  return true;
}

void Debug::ResetRepeats() {
  std::lock_guard lock(State().mutex);
  State().repeats.clear();
  State().suppressed = 0;
}

long Debug::SuppressedCount() {
  std::lock_guard lock(State().mutex);
  return State().suppressed;
}

const std::string& Debug::LogFilePath() { return State().filePath; }

void Debug::SetConsoleLevel(LogType minimum) {
  std::lock_guard lock(State().mutex);
  State().consoleMinimum = minimum;
}

void Debug::SetConsoleEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().consoleEnabled = enabled;
}

// Counts what listeners hear, so held-back repeats are missing: fifteen fresh copies of one
// warning count as ten. The callback keeps a pointer to this object, which is why it cannot be
// copied.
LogCounter::LogCounter() {
  id_ = Debug::AddListener([this](const LogMessage& m) {
    ++counts_[static_cast<int>(m.type)];
    all_ += m.message;
    all_ += '\n';
    last_ = m.message;
  });
}

LogCounter::~LogCounter() { Debug::RemoveListener(id_); }

// Messages are joined with newlines, so a text without one cannot match across two messages.
bool LogCounter::Saw(std::string_view text) const { return all_.find(text) != std::string::npos; }

}  // namespace engine
