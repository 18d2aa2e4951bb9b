/*
 * Checks a key-value store kept in a SQLite file, often by writing through one Preferences object,
 * destroying it and reading through a second one on the same path, so that the values must come
 * from disk. SetUp gives each test a fresh temporary folder, and RawDb opens the store's file
 * directly to inspect rows or plant ones by hand. LogCounter watches the log, because the store
 * reports trouble there instead of throwing. Other tests kill a writer process, damage the file,
 * hold the write lock, use unusable or read-only folders and run several threads. Inner scopes
 * matter: leaving one closes a store before the next step touches its files.
 */
#include "engine/platform/Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier contents. The stream closes on return, so a store opened afterwards sees
// the bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Direct access to the file, as a user with the sqlite3 tool would have.
class RawDb {
 public:
  explicit RawDb(const fs::path& path) {
    // Without SQLITE_OPEN_CREATE a missing file is a test failure rather than a new empty
    // database. SQLite normally hands back a handle even when opening fails, which is why
    // sqlite3_errmsg and the destructor's close still have something to work on.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
    }
    // SQLite allocates the message, so it has to be freed here; sqlite3_free accepts the null left
    // by a successful call.
    sqlite3_free(error);
  }

  // "typeof|value" of the key's row, or "none" without one.
  std::string Describe(const std::string& key) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT typeof(value), CAST(value AS TEXT) FROM prefs WHERE key = ?1", -1, &stmt,
                           nullptr) != SQLITE_OK) {
      return std::string("error: ") + sqlite3_errmsg(db_);
    }
    // Binding with an explicit length lets keys with quotes, or an empty key, be looked up without
    // escaping.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::string out = "none";
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      auto text = [&](int col) {
        // SQL NULL comes back as a null pointer, so a row holding NULL is described as
        // "null|NULL", distinct from "none" for no row.
        const unsigned char* t = sqlite3_column_text(stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("NULL");
      };
      out = text(0) + "|" + text(1);
    }
    // Must run before the destructor, because sqlite3_close refuses to close a connection that
    // still has statements.
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zv-prefs-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer itself, so pattern holds the real folder name
    // only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "prefs.db").string();
  }

  void TearDown() override {
    // The set store outlives a single test unless cleared, so it is reset here to keep one test's
    // choice from reaching the next.
    Preferences::SetInstance(nullptr);
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(dir_, ec);
  }

  // Main files set aside next to path_, not their -wal/-journal/-shm.
  std::vector<std::string> AsideFiles() const {
    std::vector<std::string> out;
    const std::string prefix = fs::path(path_).filename().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      // rfind limited to position 0 is a starts-with test: "prefs.db.damaged-1" passes, "prefs.db"
      // and "prefs.db-wal" do not.
      if (name.rfind(prefix, 0) != 0) continue;
      if (name.ends_with("-wal") || name.ends_with("-journal") || name.ends_with("-shm")) continue;
      out.push_back(entry.path().string());
    }
    return out;
  }

  fs::path dir_;
  std::string path_;
};

// A healthy database of several pages, as bytes, written by the store itself.
std::string HealthyDatabaseBytes(const fs::path& dir) {
  const fs::path source = dir / "source.db";
  {
    Preferences prefs(source.string());
    // 200 values of 300 characters make about 60,000 bytes, enough for the damage cases to hit
    // table pages well past the first one.
    for (int i = 0; i < 200; ++i) prefs.SetString("key" + std::to_string(i), std::string(300, 'a' + i % 26));
  }
  std::string bytes = ReadBytes(source);
  // Removed so that the folder holds only the files the calling test puts there.
  fs::remove(source);
  return bytes;
}

// At least 1 MiB of text with multi-byte characters; the running number makes every chunk
// different, so a lost or repeated part shows up in a comparison.
std::string LongText() {
  std::string text;
  text.reserve(1 << 20);
  for (int i = 0; text.size() < (1u << 20); ++i) text += "chunk " + std::to_string(i) + " ねこ;";
  return text;
}

TEST_F(PreferencesTest, StringsSurviveReopen) {
  struct Case {
    std::string key;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"japanese", "設定を保存しました。音量：最大"},
      {"long", LongText()},
      {"injection", "'; DROP TABLE prefs; --"},
      {"quotes and escapes", "\"x\" 'y' \\ %s %n ?1 :name @p $v"},
      {"whitespace", "line1\nline2\r\n\ttabbed  "},
      {"control", "\x01\x1f\x7f"},
      {"'; DROP TABLE prefs; --", "key is the attack"},
      {"", "empty key"},
      {"キー", "unicode key"},
  };
  // Neither "a" nor "b" exists yet, so opening has to create the parent folders too.
  const std::string nested = (dir_ / "a" / "b" / "prefs.db").string();
  LogCounter log;
  {
    Preferences prefs(nested);
    EXPECT_TRUE(prefs.IsOpen());
    EXPECT_EQ(prefs.Path(), nested);
    for (const Case& c : cases) prefs.SetString(c.key, c.value);
  }
  Preferences reopened(nested);
  EXPECT_TRUE(reopened.IsOpen());
  for (const Case& c : cases) {
    SCOPED_TRACE("key '" + c.key + "'");
    EXPECT_TRUE(reopened.HasKey(c.key));
    EXPECT_EQ(reopened.GetString(c.key, "fallback"), c.value);
  }
  // The counter spans both the writing and the reading store, so an error in either one fails the
  // test.
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

TEST_F(PreferencesTest, IntsSurviveReopen) {
  const std::vector<int> values = {INT_MIN, INT_MIN + 1, -1, 0, 1, 42, INT_MAX - 1, INT_MAX};
  auto key = [](size_t i) { return "int" + std::to_string(i); };
  {
    Preferences prefs(path_);
    for (size_t i = 0; i < values.size(); ++i) prefs.SetInt(key(i), values[i]);
  }
  Preferences reopened(path_);
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    // The fallback 12345 is not among the values, so a lost row cannot pass as a stored one.
    EXPECT_EQ(reopened.GetInt(key(i), 12345), values[i]);
  }
}

TEST_F(PreferencesTest, LaterWriteReplacesValueAndType) {
  {
    Preferences prefs(path_);
    prefs.SetInt("k", 1);
    prefs.SetInt("k", 2);
    EXPECT_EQ(prefs.GetInt("k", -1), 2);
    prefs.SetString("k", "now text");
    EXPECT_EQ(prefs.GetString("k"), "now text");
    // The text replaced the integer in the same row, so the earlier 2 must not come back; a type
    // mismatch gives the fallback.
    EXPECT_EQ(prefs.GetInt("k", -1), -1);
  }
  Preferences reopened(path_);
  EXPECT_EQ(reopened.GetString("k"), "now text");
  EXPECT_EQ(reopened.GetInt("k", -1), -1);
}

// A default view has no data pointer; it must still mean "", never SQL NULL.
TEST_F(PreferencesTest, DefaultViewsAreEmptyStrings) {
  LogCounter log;
  {
    Preferences prefs(path_);
    prefs.SetString("empty view", std::string_view{});
    // A default view used as a key must land in the same row as the key "", which is how it is
    // read back below.
    prefs.SetInt(std::string_view{}, 8);
  }
  Preferences reopened(path_);
  EXPECT_TRUE(reopened.HasKey("empty view"));
  EXPECT_EQ(reopened.GetString("empty view", "fallback"), "");
  EXPECT_EQ(reopened.GetInt("", -1), 8);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

TEST_F(PreferencesTest, MissingKeysGiveFallback) {
  Preferences prefs(path_);
  prefs.SetString("present", "x");
  EXPECT_FALSE(prefs.HasKey("absent"));
  EXPECT_EQ(prefs.GetString("absent"), "");
  // The caller's fallback wins over the built-in ones, which are "" for text and 0 for integers.
  EXPECT_EQ(prefs.GetString("absent", "fb"), "fb");
  EXPECT_EQ(prefs.GetInt("absent"), 0);
  EXPECT_EQ(prefs.GetInt("absent", -7), -7);
}

// Values as the API writes them and as someone editing the file by hand might.
TEST_F(PreferencesTest, WrongTypeGivesFallback) {
  struct Case {
    const char* key;
    const char* literal;
    std::string asString;  // "<fb>" when the fallback is expected
    int asInt;             // -99 when the fallback is expected
  };
  // Each literal would yield something plausible if converted carelessly: 1.5 cut to 1, the blob
  // x'3132' read as the text "12", and 1099511627776 (2 to the 40th) truncated to 0 in 32 bits.
  // The fallback shows that no such conversion takes place.
  const Case cases[] = {
      {"digits as text", "'12'", "12", -99},
      {"integer", "12", "<fb>", 12},
      {"real", "1.5", "<fb>", -99},
      {"blob", "x'3132'", "<fb>", -99},
      {"null", "NULL", "<fb>", -99},
      {"beyond int", "1099511627776", "<fb>", -99},
  };
  {
    Preferences prefs(path_);
    prefs.SetString("api text", "12");
    prefs.SetInt("api int", 12);
  }
  {
    // Rows are planted while no store has the file open, and the connection closes before the next
    // store reads them.
    RawDb raw(path_);
    for (const Case& c : cases) {
      raw.Exec(std::string("INSERT INTO prefs (key, value) VALUES ('") + c.key + "', " + c.literal + ")");
    }
  }
  Preferences prefs(path_);
  EXPECT_EQ(prefs.GetInt("api text", -99), -99);
  EXPECT_EQ(prefs.GetString("api int", "<fb>"), "<fb>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A row of the wrong type, even one holding NULL, still counts as present; only the typed
    // getters fall back.
    EXPECT_TRUE(prefs.HasKey(c.key));
    EXPECT_EQ(prefs.GetString(c.key, "<fb>"), c.asString);
    EXPECT_EQ(prefs.GetInt(c.key, -99), c.asInt);
  }
}

// Looks at the stored types themselves. A value column with integer or numeric affinity would turn
// the text "7" into the integer 7, and GetString would then no longer find text.
TEST_F(PreferencesTest, FileHoldsTextAsTextAndIntsAsIntegers) {
  {
    Preferences prefs(path_);
    prefs.SetString("name", "Aiko");
    prefs.SetString("number text", "7");
    prefs.SetInt("volume", -7);
  }
  RawDb raw(path_);
  EXPECT_EQ(raw.Describe("name"), "text|Aiko");
  EXPECT_EQ(raw.Describe("number text"), "text|7");
  EXPECT_EQ(raw.Describe("volume"), "integer|-7");
}

TEST_F(PreferencesTest, SaveLeavesEveryValueInTheMainFile) {
  Preferences prefs(path_);
  prefs.SetInt("volume", 5);
  prefs.SetString("name", "after save");
  // The store stays open after this, so the values must be in the main file because of Save and
  // not because of closing.
  prefs.Save();
  // A copy of the main file alone, as a user backing it up might take.
  const fs::path copy = dir_ / "copy.db";
  fs::copy_file(path_, copy);
  // The copy has no -wal beside it, so a value still waiting in the log would be described as
  // "none".
  RawDb raw(copy);
  EXPECT_EQ(raw.Describe("volume"), "integer|5");
  EXPECT_EQ(raw.Describe("name"), "text|after save");
}

TEST_F(PreferencesTest, DeleteKeyRemovesOnlyThatKey) {
  LogCounter log;
  {
    Preferences prefs(path_);
    prefs.SetString("a", "1");
    prefs.SetInt("b", 2);
    prefs.DeleteKey("a");
    // Deleting an absent key is not an error; the log count at the end covers this call.
    prefs.DeleteKey("never set");
    EXPECT_FALSE(prefs.HasKey("a"));
    EXPECT_EQ(prefs.GetString("a", "gone"), "gone");
    EXPECT_TRUE(prefs.HasKey("b"));
  }
  Preferences reopened(path_);
  EXPECT_FALSE(reopened.HasKey("a"));
  EXPECT_EQ(reopened.GetInt("b"), 2);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
}

TEST_F(PreferencesTest, DeleteAllRemovesEveryKey) {
  const std::vector<std::string> keys = {"a", "b", "c"};
  {
    Preferences prefs(path_);
    for (const auto& k : keys) prefs.SetString(k, "v");
    prefs.SetInt("n", 3);
    prefs.DeleteAll();
    for (const auto& k : keys) EXPECT_FALSE(prefs.HasKey(k)) << k;
    EXPECT_FALSE(prefs.HasKey("n"));
    // The emptied store must still accept writes, so DeleteAll may not leave the table unusable.
    prefs.SetString("fresh", "after");
  }
  Preferences reopened(path_);
  for (const auto& k : keys) EXPECT_FALSE(reopened.HasKey(k)) << k;
  EXPECT_EQ(reopened.GetString("fresh"), "after");
}

// Long enough to span several pages, with a length that changes with i, so a
// torn or mixed write cannot pass for a whole one.
std::string BlobFor(int i) {
  // Lengths run from 5000 to 13999. For i = 1 the remainder is 7919 and the length 12919; for i =
  // 2 it is 15838 % 9000 = 6838 and the length 11838.
  const size_t length = 5000 + static_cast<size_t>(i) * 7919 % 9000;
  std::string tag = "blob-" + std::to_string(i) + ";";
  std::string blob;
  while (blob.size() < length) blob += tag;
  // The loop overshoots by up to one tag, so the last tag is cut to hit the exact length.
  blob.resize(length);
  return blob;
}

// Body of the forked child. It leaves only through _exit, which skips destructors and exit
// handlers, so the child never runs the parent's remaining tests or cleanup. The codes 2, 3 and 4
// tell apart a failed open, a failed report and running out of numbers.
[[noreturn]] void WriteUntilKilled(const std::string& path, int reportFd) {
  Preferences prefs(path);
  if (!prefs.IsOpen()) _exit(2);
  for (int i = 1; i < 1000000; ++i) {
    // The blob goes first, so a kill between the two leaves blob one ahead of counter.
    prefs.SetString("blob", BlobFor(i));
    prefs.SetInt("counter", i);
    // Sent only after both setters have returned, so a number read from the pipe stands for a
    // finished pair of writes.
    if (write(reportFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
  }
  _exit(4);
}

TEST_F(PreferencesTest, CompletedWritesSurviveSigkill) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  // The seed is random on each run, so it is put into failure messages along with the numbers
  // drawn from it.
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int round = 0; round < 4; ++round) {
    const std::string path = (dir_ / ("killed" + std::to_string(round) + ".db")).string();
    const int target = std::uniform_int_distribution<int>(1, 150)(rng);
    const int lingerMicros = std::uniform_int_distribution<int>(0, 3000)(rng);
    SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(target) + " reports and " +
                 std::to_string(lingerMicros) + "us");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      WriteUntilKilled(path, fds[1]);
    }
    // The parent must drop its copy of the write end, or a read would block forever instead of
    // seeing end of file if the child died early.
    close(fds[1]);
    int last = 0;
    // The child counts from 1 without gaps, so after target reports last equals target; a short
    // read ends the loop and the assertion on last catches it.
    for (int seen = 0; seen < target;) {
      int value = 0;
      if (read(fds[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) break;
      last = value;
      ++seen;
    }
    // The child keeps writing during this random pause, so the kill can land at varying points
    // inside a write.
    usleep(static_cast<useconds_t>(lingerMicros));
    kill(child, SIGKILL);
    int status = 0;
    // Waiting until the child is gone makes sure that its file locks are released before the store
    // is opened here.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended on its own, status " << status;
    ASSERT_EQ(last, target) << "writer stopped reporting early";

    LogCounter log;
    Preferences prefs(path);
    EXPECT_EQ(log.Errors(), 0) << log.Last();
    const int counter = prefs.GetInt("counter", -1);
    // Further writes may have finished after the last report was read, so the counter may be ahead
    // of last but never behind it.
    EXPECT_GE(counter, last);
    const std::string blob = prefs.GetString("blob");
    // With counter 37, blob 37 means the kill fell outside a pair and blob 38 that it fell between
    // the two setters. Anything else is a lost or torn write.
    EXPECT_TRUE(blob == BlobFor(counter) || blob == BlobFor(counter + 1))
        << "counter " << counter << ", blob of " << blob.size() << " bytes starting " << blob.substr(0, 16);
  }
}

// One starting state of the store's files. The flags say whether a leftover -wal or -journal is
// planted beside the main file, and whether the store is expected to set that file aside.
struct DamageCase {
  const char* name;
  std::function<std::string(const fs::path& dir)> contents;  // of the main file
  bool staleWal;
  bool staleJournal;
  bool damaged;
};

// googletest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class PreferencesDamageTest : public PreferencesTest, public ::testing::WithParamInterface<DamageCase> {};

std::string Garbage(size_t size) {
  std::string bytes;
  // The fixed seed gives the same bytes on every run, so a failing case can be repeated.
  std::mt19937 rng(7);
  while (bytes.size() < size) bytes += static_cast<char>(rng());
  // Overwrites the place where SQLite expects its header string, so the bytes cannot be taken for
  // a database by chance.
  bytes.replace(0, 20, "definitely not sqlite");
  return bytes;
}

// A -journal beside a file with a valid header is SQLite's own rollback data:
// it is replayed or discarded before damage can be judged, so only foreign
// files are given one here.
const DamageCase kDamageCases[] = {
    {"Garbage", [](const fs::path&) { return Garbage(8192); }, true, true, true},
    {"ShortHeader", [](const fs::path&) { return std::string("SQLite for"); }, false, false, true},
    {"TruncatedToHalf",
     [](const fs::path& dir) {
       std::string bytes = HealthyDatabaseBytes(dir);
       // The first page survives the cut, so the header still looks valid while later pages are
       // gone.
       return bytes.substr(0, bytes.size() / 2);
     },
     true, false, true},
    {"ScrambledPages",
     [](const fs::path& dir) {
       std::string bytes = HealthyDatabaseBytes(dir);
       // Page 1 (header and schema) stays whole; the table's pages are overwritten.
       std::string noise = Garbage(bytes.size() - 4096);
       return bytes.replace(4096, noise.size(), noise);
     },
     false, false, true},
    {"KeyAlteredInPlace",
     [](const fs::path& dir) {
       // Reads still work; only the check finds table and key index disagreeing.
       std::string bytes = HealthyDatabaseBytes(dir);
       size_t at = bytes.find("key150");
       // Turns the first "key150" in the file into "kex150". Keys are stored both in the table and
       // in its index, so the other copy keeps the old spelling.
       if (at != std::string::npos) bytes[at + 2] = 'x';
       return bytes;
     },
     false, false, true},
    {"ZeroLength", [](const fs::path&) { return std::string(); }, false, false, false},
};

TEST_P(PreferencesDamageTest, OpensFreshAndKeepsTheDamagedFile) {
  const DamageCase& c = GetParam();
  // Has to come before path_ is written: some cases build and remove a temporary database in the
  // same folder.
  const std::string original = c.contents(dir_);
  WriteBytes(path_, original);
  const std::string staleWal = "stale wal " + Garbage(600);
  const std::string staleJournal = "stale journal " + Garbage(600);
  if (c.staleWal) WriteBytes(path_ + "-wal", staleWal);
  if (c.staleJournal) WriteBytes(path_ + "-journal", staleJournal);
  {
    LogCounter log;
    Preferences prefs(path_);
    EXPECT_TRUE(prefs.IsOpen());
    const auto asides = AsideFiles();
    if (c.damaged) {
      // One damaged file gives one message, which must name both the original path and the place
      // it was moved to.
      EXPECT_EQ(log.Errors(), 1) << log.Last();
      ASSERT_EQ(asides.size(), 1u);
      EXPECT_EQ(ReadBytes(asides[0]), original);
      // The trailing space matters: the aside name itself begins with path_, so searching for
      // path_ alone would also match that.
      EXPECT_TRUE(log.Saw(path_ + " ")) << log.Last();
      EXPECT_TRUE(log.Saw(asides[0])) << log.Last();
      if (c.staleWal) {
        // The side files must move along with their main file under matching names; left behind,
        // they would sit next to the fresh database.
        EXPECT_EQ(ReadBytes(asides[0] + "-wal"), staleWal);
      }
      if (c.staleJournal) {
        EXPECT_EQ(ReadBytes(asides[0] + "-journal"), staleJournal);
      }
    } else {
      EXPECT_EQ(log.Errors(), 0) << log.Last();
      EXPECT_TRUE(asides.empty());
    }
    prefs.SetString("after", "kept");
    EXPECT_EQ(prefs.GetString("after"), "kept");
    // The healthy source held key0 to key199, so finding key1 would mean that old contents leaked
    // into the new store.
    EXPECT_FALSE(prefs.HasKey("key1"));
  }
  LogCounter log;
  Preferences reopened(path_);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  EXPECT_EQ(reopened.GetString("after"), "kept");
  // The second opening must find a sound file and set nothing more aside.
  EXPECT_EQ(AsideFiles().size(), c.damaged ? 1u : 0u);
}

// googletest accepts only letters, digits and underscores in these names, which is why the case
// names have no spaces.
INSTANTIATE_TEST_SUITE_P(Files, PreferencesDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second damaged file must not overwrite the first one set aside. The contents are sorted before
// comparing because directory order is unspecified.
TEST_F(PreferencesTest, EachDamagedFileGetsItsOwnName) {
  const std::string first = Garbage(3000);
  const std::string second = "second " + Garbage(3000);
  WriteBytes(path_, first);
  { Preferences prefs(path_); }
  WriteBytes(path_, second);
  { Preferences prefs(path_); }
  auto asides = AsideFiles();
  ASSERT_EQ(asides.size(), 2u);
  std::vector<std::string> contents = {ReadBytes(asides[0]), ReadBytes(asides[1])};
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected = {first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

TEST_F(PreferencesTest, UnusableLocationFallsBackToMemory) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> prepare;  // returns the path to open
  };
  const Case cases[] = {
      {"parent is a file",
       [](const fs::path& dir) {
         WriteBytes(dir / "plain", "x");
         return (dir / "plain" / "prefs.db").string();
       }},
      {"path is a folder",
       [](const fs::path& dir) {
         fs::create_directories(dir / "folder");
         return (dir / "folder").string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.prepare(dir_);
    LogCounter log;
    Preferences prefs(path);
    // Opening may log more than one message on its way to the fallback, so only a minimum is
    // checked.
    EXPECT_GE(log.Errors(), 1);
    EXPECT_TRUE(log.Saw(path)) << log.Last();
    EXPECT_FALSE(prefs.IsOpen());
    // The requested path is still reported, although the values live in memory.
    EXPECT_EQ(prefs.Path(), path);
    const int errorsAfterOpen = log.Errors();
    prefs.SetString("s", "memory");
    prefs.SetInt("i", 9);
    EXPECT_EQ(prefs.GetString("s"), "memory");
    EXPECT_EQ(prefs.GetInt("i"), 9);
    prefs.DeleteKey("s");
    EXPECT_FALSE(prefs.HasKey("s"));
    prefs.Save();
    // Once the failed opening has been reported, working in memory, including Save, must add no
    // further errors.
    EXPECT_EQ(log.Errors(), errorsAfterOpen) << log.Last();
  }
}

TEST_F(PreferencesTest, WriteFailuresAreLoggedNotThrown) {
  struct Case {
    const char* name;
    std::function<void(Preferences&)> write;
  };
  const Case cases[] = {
      {"SetString", [](Preferences& p) { p.SetString("k", "blocked"); }},
      {"SetInt", [](Preferences& p) { p.SetInt("k", 2); }},
      {"DeleteKey", [](Preferences& p) { p.DeleteKey("k"); }},
      {"DeleteAll", [](Preferences& p) { p.DeleteAll(); }},
  };
  Preferences prefs(path_);
  prefs.SetInt("k", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCounter log;
    {
      // Another program holding the write lock longer than the store will wait.
      RawDb other(path_);
      // BEGIN IMMEDIATE takes the write lock at once, without needing a write, so the store's own
      // write then fails as busy.
      other.Exec("BEGIN IMMEDIATE");
      EXPECT_NO_THROW(c.write(prefs));
      other.Exec("ROLLBACK");
    }
    EXPECT_EQ(log.Errors(), 1);
    EXPECT_TRUE(log.Saw("database is locked")) << log.Last();
    EXPECT_TRUE(log.Saw(path_)) << log.Last();
    // The old value must survive each blocked call, including both deletes, so a failed write may
    // not change what the store returns.
    EXPECT_EQ(prefs.GetInt("k"), 1);
  }
  // With the lock gone the same store must write again, without being reopened.
  prefs.SetInt("k", 3);
  EXPECT_EQ(prefs.GetInt("k"), 3);
}

TEST_F(PreferencesTest, InstanceIsTheStoreSetUntilCleared) {
  LogCounter log;
  {
    Preferences prefs(path_);
    Preferences::SetInstance(&prefs);
    EXPECT_EQ(&Preferences::Instance(), &prefs);
    Preferences::Instance().SetInt("through instance", 4);
    EXPECT_EQ(prefs.GetInt("through instance"), 4);
    EXPECT_EQ(log.Errors(), 0) << log.Last();

    Preferences::SetInstance(nullptr);
    EXPECT_NE(&Preferences::Instance(), &prefs);
    // Asking for an instance while none is set logs an error and returns another store instead.
    EXPECT_EQ(log.Errors(), 1);

    // Destroying the store that is set must not leave Instance() pointing at it.
    Preferences::SetInstance(&prefs);
  }
  Preferences& fallback = Preferences::Instance();
  // Setting a store and losing it again brings a new message: one error came after the explicit
  // clear, the second after the destruction.
  EXPECT_EQ(log.Errors(), 2);
  EXPECT_FALSE(fallback.IsOpen());
}

TEST_F(PreferencesTest, FallbackInstanceWorksInMemory) {
  Preferences::SetInstance(nullptr);
  LogCounter log;
  Preferences& prefs = Preferences::Instance();
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Saw("Instance"));
  EXPECT_FALSE(prefs.IsOpen());
  prefs.SetString("fallback test", "works");
  EXPECT_EQ(prefs.GetString("fallback test"), "works");
  prefs.DeleteKey("fallback test");
  EXPECT_FALSE(prefs.HasKey("fallback test"));
  EXPECT_EQ(&Preferences::Instance(), &prefs);  // the same store, and no second error
  EXPECT_EQ(log.Errors(), 1) << log.Last();
}

TEST_F(PreferencesTest, EmptyPathIsAQuietInMemoryStore) {
  LogCounter log;
  Preferences prefs("");
  EXPECT_FALSE(prefs.IsOpen());
  prefs.SetInt("n", 5);
  EXPECT_EQ(prefs.GetInt("n"), 5);
  // An empty path asks for memory on purpose, so unlike an unusable location it gives neither an
  // error nor a warning.
  EXPECT_EQ(log.Errors() + log.Count(LogType::Warning), 0) << log.Last();
}

TEST_F(PreferencesTest, ConcurrentCallersSeeTheirOwnValues) {
  Preferences prefs(path_);
  LogCounter log;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads are running; prefs
    // is shared on purpose.
    threads.emplace_back([&prefs, &wrong, t] {
      const std::string key = "thread" + std::to_string(t);
      for (int i = 0; i < 25; ++i) {
        // The ranges do not overlap: thread 2 writes 2000 to 2024, so another thread's value
        // cannot pass for its own.
        const int value = t * 1000 + i;
        prefs.SetInt(key, value);
        if (prefs.GetInt(key, -1) != value) ++wrong;
        prefs.SetString(key + " text", std::to_string(value));
        if (prefs.GetString(key + " text") != std::to_string(value)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(prefs.GetInt("thread" + std::to_string(t)), t * 1000 + 24);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Snapshot of a folder as sorted "name:bytes" strings, so comparing two of them catches files
// added, removed or changed. Subfolders are skipped.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(e.path().filename().string() + ":" + ReadBytes(e.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST_F(PreferencesTest, AReadOnlyStoreIsPlayedFromMemoryAndTheFolderIsLeftAsItWas) {
  {
    Preferences prefs(path_);
    prefs.SetString("record", "{\"levelIndex\":7,\"moneyAmount\":400}");
    prefs.SetInt("levelIndex", 7);
  }
  // A writer killed before it folded its log in: the newest value is only in the -wal.
  const fs::path killed = dir_ / "killed";
  fs::create_directories(killed);
  {
    Preferences writer(path_);
    writer.SetInt("levelIndex", 8);
    for (const auto& e : fs::directory_iterator(dir_)) {
      // Copied while the writer is still open, since closing it could fold the log in and remove
      // the -wal. The check for regular files also skips the "killed" folder, which lies inside
      // dir_.
      if (e.is_regular_file()) fs::copy_file(e.path(), killed / e.path().filename());
    }
  }
  // Without a copied -wal the second folder would not test reading from the log, so the test stops
  // here.
  ASSERT_TRUE(fs::exists(killed / "prefs.db-wal"));
  for (const fs::path& folder : {dir_, killed}) {
    SCOPED_TRACE(folder.string());
    const auto before = FilesIn(folder);
    LogCounter log;
    {
      Preferences prefs((folder / "prefs.db").string(), true);
      EXPECT_TRUE(prefs.IsReadOnly());
      // IsOpen is false although the stored values can be read, because the store works on a copy
      // in memory.
      EXPECT_FALSE(prefs.IsOpen());
      EXPECT_EQ(prefs.GetString("record"), "{\"levelIndex\":7,\"moneyAmount\":400}");
      EXPECT_EQ(prefs.GetInt("levelIndex"), 8);
      // The run may still change values; they live until it ends.
      prefs.SetInt("levelIndex", 9);
      EXPECT_EQ(prefs.GetInt("levelIndex"), 9);
      prefs.Save();
    }
    EXPECT_EQ(log.Count(LogType::Warning), 1);
    EXPECT_TRUE(log.Saw("nothing is written this run"));
    EXPECT_EQ(log.Errors(), 0) << log.Last();
    // Compared after the store is destroyed, so closing it is covered as well.
    EXPECT_EQ(FilesIn(folder), before) << "not a byte written, no file made";
  }
}

TEST_F(PreferencesTest, AFolderThatCannotBeWrittenIsOpenedReadOnly) {
  // Root ignores permission bits, so the folder would stay writable and the test could not reach
  // its case.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to any folder";
  { Preferences(path_).SetInt("levelIndex", 7); }
  // Files can still be listed and opened but none created, and the store is not told to be
  // read-only: it has to find out itself.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  LogCounter log;
  {
    Preferences prefs(path_);
    EXPECT_TRUE(prefs.IsReadOnly());
    EXPECT_EQ(prefs.GetInt("levelIndex"), 7);
  }
  // Restored before the last check, so that TearDown can delete the folder even if that check
  // fails.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_TRUE(log.Saw("read-only data folder"));
}

TEST_F(PreferencesTest, GetAnyTellsWhatAKeyHolds) {
  Preferences prefs(path_);
  prefs.SetString("text", "abc");
  prefs.SetInt("int", 42);
  {
    RawDb raw(path_);
    // Written through a second connection while the store is open, so GetAny must see rows that
    // the store did not write itself.
    raw.Exec("INSERT INTO prefs VALUES ('blob', CAST('bytes' AS BLOB)), ('real', 2.5), ('null', NULL)");
  }
  struct Case {
    const char* key;
    Preferences::Stored kind;
    const char* text;
  };
  const Case cases[] = {{"text", Preferences::Stored::Text, "abc"},   {"int", Preferences::Stored::Integer, "42"},
                        {"blob", Preferences::Stored::Blob, "bytes"}, {"real", Preferences::Stored::Real, "2.5"},
                        {"null", Preferences::Stored::Null, ""},      {"none", Preferences::Stored::Missing, ""}};
  for (const Case& c : cases) {
    // Starts with a leftover value to show that GetAny overwrites it in each case, with "" for a
    // null or missing key.
    std::string text = "stale";
    EXPECT_EQ(prefs.GetAny(c.key, text), c.kind) << c.key;
    EXPECT_EQ(text, c.text) << c.key;
  }
}

}  // namespace engine
