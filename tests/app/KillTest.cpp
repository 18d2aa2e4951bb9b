// The game killed at random moments while it plays itself: after every kill
// the store is sound, both records parse and the progress never goes back.
// ZV_KILLS=N sets the number of kills (24 by default); ZV_KILL_SEED repeats a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "support/Spawn.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kRecordKey = "Zorvane.HyperCasual.SystemService.SaveData";

struct Found {
  std::string problem;  // empty when all is well
  long long levelIndex = -1;
};

// The game's own log lines that say why it set a record aside.
std::string WhyKeptAside(const fs::path& dir) {
  std::ifstream log(dir / "zorvane.log");
  std::string line, out;
  while (std::getline(log, line)) {
    if (line.find("is kept under") != std::string::npos) out += line.substr(0, 400) + "\n";
  }
  return out.empty() ? "(no log line)" : out;
}

// Reads the store as the next start would, with the sqlite3 library itself.
Found Inspect(const fs::path& db) {
  Found f;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    f.problem = std::string("cannot open: ") + sqlite3_errmsg(h);
    sqlite3_close(h);
    return f;
  }
  auto one = [&](const char* sql, const char* key) -> std::optional<std::string> {
    sqlite3_stmt* st = nullptr;
    std::optional<std::string> out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
    if (key) sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return out;
  };
  std::optional<std::string> verdict = one("PRAGMA integrity_check", nullptr);
  if (verdict != "ok") {
    f.problem = "integrity check: " + verdict.value_or("(none)");
  } else if (std::optional<std::string> damaged =
                 one("SELECT group_concat(key, ', ') FROM prefs WHERE key LIKE '%.Damaged'", nullptr);
             damaged && !damaged->empty()) {
    f.problem = "a record was found damaged and set aside (" + *damaged + "): " + WhyKeptAside(db.parent_path());
  } else if (std::optional<std::string> record = one("SELECT value FROM prefs WHERE key = ?1", kRecordKey)) {
    json r = json::parse(*record, nullptr, false);
    if (!r.is_object()) {
      f.problem = "the record does not parse: " + record->substr(0, 200);
    } else if (r.contains("userData") && r["userData"].is_string() && !r["userData"].get<std::string>().empty()) {
      json g = json::parse(r["userData"].get<std::string>(), nullptr, false);
      if (!g.is_object() || !g.contains("levelIndex") || !g["levelIndex"].is_number_integer()) {
        f.problem = "the game record does not parse: " + r["userData"].get<std::string>().substr(0, 200);
      } else {
        f.levelIndex = g["levelIndex"].get<long long>();
      }
    }
  }
  sqlite3_close(h);
  return f;
}

// Whether the store already holds a level index, read without writing while
// the game may be writing it.
bool HoldsProgress(const fs::path& db) {
  if (!fs::exists(db)) return false;
  sqlite3* h = nullptr;
  bool found = false;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 50);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, kRecordKey, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        json r = json::parse(t ? reinterpret_cast<const char*>(t) : "", nullptr, false);
        if (r.is_object() && r.contains("userData") && r["userData"].is_string()) {
          json g = json::parse(r["userData"].get<std::string>(), nullptr, false);
          found = g.is_object() && g.contains("levelIndex");
        }
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return found;
}

}  // namespace

TEST(KillTest, AKilledRunNeverDamagesOrLosesTheProgress) {
  const char* kills = std::getenv("ZV_KILLS");
  const int count = kills && *kills ? std::atoi(kills) : 24;
  const char* seedText = std::getenv("ZV_KILL_SEED");
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::atol(seedText)) : std::random_device{}();
  SCOPED_TRACE("ZV_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const fs::path dir = fs::temp_directory_path() / ("zv-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  long long reached = -1;
  long long firstSeen = -1;
  for (int k = 0; k < count; ++k) {
    // Killed while starting, loading, playing or saving: anywhere from the
    // first milliseconds to well into a level (every fourth run lives longer,
    // and until it has stored its progress while none is stored, so progress is
    // made even on a slow machine).
    int ms = k % 4 == 3 ? std::uniform_int_distribution<int>(300, 900)(rng)
                              : std::uniform_int_distribution<int>(5, 400)(rng);
    pid_t child = zvtest::SpawnZorvane(
        {"--headless", "--autoplay", "--fixed-dt", "0.016666", "--seed", std::to_string(k), "--data-dir", dir.string()});
    ASSERT_GE(child, 0);
    if (k % 4 == 3 && reached < 0) {
      // Nothing stored yet (a slow or busy machine, a sanitizer build): this run
      // lives until it has stored its progress, then dies the given time later.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!HoldsProgress(dir / "prefs.db") && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ms -= 300;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << k << ": the run ended by itself, status " << status;
    if (!fs::exists(dir / "prefs.db")) continue;  // killed before the store was made
    Found f = Inspect(dir / "prefs.db");
    ASSERT_EQ(f.problem, "") << "kill " << k << " after " << ms << " ms";
    EXPECT_GE(f.levelIndex, reached) << "kill " << k << " after " << ms << " ms: the progress went back";
    if (f.levelIndex >= 0 && firstSeen < 0) firstSeen = f.levelIndex;
    reached = std::max(reached, f.levelIndex);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("kill test: %d kills, stored level index %lld at the first look and %lld at the end\n", count, firstSeen,
              reached);
  EXPECT_GE(reached, 0) << "no run lived long enough to store its progress";
}
