#include "engine/platform/Preferences.h"

// The browser build keeps preferences in the page's storage (PreferencesWeb.cpp).
#ifndef __EMSCRIPTEN__
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Long enough to ride out someone reading the file with the sqlite3 tool,
// short enough not to stall a frame noticeably.
constexpr int kBusyTimeoutMs = 500;

// Files SQLite keeps next to a database; they belong with it when it is moved.
constexpr const char* kSiblingSuffixes[] = {"-wal", "-journal", "-shm"};

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Checked before SQLite opens the file: on a foreign file SQLite may delete a
// "-journal" it cannot use, and those siblings are wanted for the set-aside copy.
bool HasForeignHeader(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;  // missing or unreadable: let the open report it
  static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with the NUL
  char header[sizeof kMagic] = {};
  size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  if (got == 0) return false;  // empty files are new databases
  return got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0;
}

std::string AsideName(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = path + ".damaged-" + stamp;
  auto taken = [](const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(name, ec))) return true;
    for (const char* suffix : kSiblingSuffixes) {
      if (fs::exists(fs::symlink_status(name + suffix, ec))) return true;
    }
    return false;
  };
  std::string name = base;
  for (int n = 1; taken(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

const char* TextOrEmpty(std::string_view s) { return s.data() ? s.data() : ""; }

// A null data pointer would bind SQL NULL; an empty view must stay an empty string.
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  return sqlite3_bind_text(stmt, index, TextOrEmpty(text), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Leaves a shared statement clean for the next caller however the step went.
struct StatementUse {
  sqlite3_stmt* stmt;
  ~StatementUse() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

std::string Quoted(std::string_view action, std::string_view key) {
  return std::string(action) + " '" + std::string(key) + "'";
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// SQLITE_OK with "ok" in `verdict` for a sound database.
int IntegrityCheck(sqlite3* db, std::string& verdict) {
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
  if (rc != SQLITE_OK) return rc;
  int rows = 0;
  verdict.clear();
  while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
    if (rows++ == 0) {
      const unsigned char* text = sqlite3_column_text(check, 0);
      verdict = text ? reinterpret_cast<const char*>(text) : "";
    }
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_DONE) return rc;
  if (rows != 1) verdict = "(" + std::to_string(rows) + " problems) " + verdict;
  return SQLITE_OK;
}

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value)";

}  // namespace

Preferences::Preferences(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {
  if (!path_.empty() && !readOnly_) {
    std::error_code ec;
    fs::path parent = fs::path(path_).parent_path();
    const bool exists = fs::exists(path_, ec);
    // A folder or file that cannot be written: play what is stored, keep nothing.
    readOnly_ = (exists && ::access(path_.c_str(), W_OK) != 0) ||
                (fs::is_directory(parent.empty() ? fs::path(".") : parent, ec) &&
                 ::access((parent.empty() ? fs::path(".") : parent).c_str(), W_OK) != 0);
  }
  if (!path_.empty() && readOnly_) {
    if (!CopyIntoMemory()) readOnly_ = false;
    return;
  }
  if (!path_.empty()) onDisk_ = OpenFile();
  if (!db_) OpenMemory();
}

bool Preferences::CopyIntoMemory() {
  OpenMemory();
  if (!db_) return false;
  std::error_code ec;
  if (!fs::exists(path_, ec)) {
    Debug::LogWarning("Preferences: " + path_ + " cannot be written and holds nothing yet; this run keeps nothing");
    return true;
  }
  // SQLite would still touch the -shm index beside the file, so the file and
  // its write-ahead log are read from a private copy; the copy replays what
  // the log holds, as opening the file itself would.
  std::string scratch = (fs::temp_directory_path(ec) / "zv-prefs-read-XXXXXX").string();
  sqlite3* src = nullptr;
  int rc = SQLITE_CANTOPEN;
  std::string problem = "cannot make a private copy";
  if (!ec && ::mkdtemp(scratch.data())) {
    const fs::path copy = fs::path(scratch) / "prefs.db";
    fs::copy_file(path_, copy, ec);
    if (!ec && fs::exists(path_ + "-wal", ec)) fs::copy_file(path_ + "-wal", copy.string() + "-wal", ec);
    if (!ec) {
      rc = sqlite3_open_v2(copy.c_str(), &src, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(db_, "main", src, "main");
        if (b) {
          sqlite3_backup_step(b, -1);
          rc = sqlite3_backup_finish(b);
        } else {
          rc = sqlite3_errcode(db_);
        }
      }
      problem = rc == SQLITE_OK ? "" : (src ? sqlite3_errmsg(src) : sqlite3_errstr(rc));
    } else {
      problem = "cannot copy it: " + ec.message();
    }
    sqlite3_close(src);
    fs::remove_all(scratch, ec);
  }
  if (rc == SQLITE_OK) {
    // A damaged file cannot be set aside here; its copy is checked as the file would be.
    std::string verdict;
    rc = IntegrityCheck(db_, verdict);
    if (rc == SQLITE_OK && verdict != "ok") {
      rc = SQLITE_CORRUPT;
      problem = "integrity check: " + verdict;
    } else if (rc != SQLITE_OK) {
      problem = sqlite3_errmsg(db_);
    }
  }
  // The copy replaced the table and the prepared statements with it.
  for (sqlite3_stmt** stmt : {&set_, &get_, &delete_, &deleteAll_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (rc == SQLITE_OK) rc = Exec(db_, kCreateTable);
  if (rc != SQLITE_OK || !PrepareStatements()) {
    Debug::LogError("Preferences: " + path_ + " cannot be written and cannot be read (" + problem +
                    "); using an empty in-memory store, changes will not be kept");
    Close();
    OpenMemory();
    return true;
  }
  Debug::LogWarning("Preferences: " + path_ +
                    " cannot be written (read-only data folder); the stored progress is played, "
                    "nothing is written this run");
  return true;
}

Preferences::~Preferences() {
  ForgetInstance(this);
  Close();
}

bool Preferences::IsOpen() const { return onDisk_; }

const std::string& Preferences::Path() const { return path_; }

bool Preferences::OpenFile() {
  std::error_code ec;
  fs::path parent = fs::path(path_).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    Debug::LogError("Preferences: cannot create folder " + parent.string() + " for " + path_ + ": " +
                    ec.message() + "; using an in-memory store, changes will not be kept");
    return false;
  }
  std::string problem;
  Outcome outcome = TryOpenFile(problem);
  if (outcome == Outcome::Damaged) {
    if (!SetAside(problem)) return false;
    outcome = TryOpenFile(problem);
  }
  if (outcome != Outcome::Opened) {
    Debug::LogError("Preferences: cannot open " + path_ + " (" + problem +
                    "); using an in-memory store, changes will not be kept");
    return false;
  }
  return true;
}

Preferences::Outcome Preferences::TryOpenFile(std::string& problem) {
  if (HasForeignHeader(path_)) {
    problem = "not a database file";
    return Outcome::Damaged;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  auto fail = [&](int code) {
    problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close(db);
    return IsDamage(code) ? Outcome::Damaged : Outcome::Failed;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db, 1);
  // Until the file passes its check, closing must not fold a stale -wal into it
  // or delete it: both go aside with the file.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  std::string verdict;
  rc = IntegrityCheck(db, verdict);
  if (rc != SQLITE_OK) return fail(rc);
  if (verdict != "ok") {
    problem = "integrity check: " + verdict;
    sqlite3_close(db);
    return Outcome::Damaged;
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    problem = "the file is read-only";
    sqlite3_close(db);
    return Outcome::Failed;
  }

  // WAL with synchronous=FULL: a commit is appended to the -wal and fsynced
  // before the call returns, so it survives a killed process and a power cut.
  // A torn append fails its frame checksum and is ignored on recovery, so a
  // value is either wholly old or wholly new.
  sqlite3_stmt* mode = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_step(mode);
  std::string journal;
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(mode, 0);
    journal = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(mode);
  if (rc != SQLITE_ROW) return fail(rc);
  if (journal != "wal") {
    // A rollback journal with FULL sync is just as safe, only slower.
    Debug::LogWarning("Preferences: " + path_ + " cannot use a write-ahead log (journal mode " + journal + ")");
  }
  if ((rc = Exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
  if ((rc = Exec(db, kCreateTable)) != SQLITE_OK) return fail(rc);

  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  db_ = db;
  if (!PrepareStatements()) {
    problem = sqlite3_errmsg(db_);
    Close();
    return Outcome::Failed;
  }
  return Outcome::Opened;
}

bool Preferences::SetAside(const std::string& problem) {
  std::string aside = AsideName(path_);
  std::error_code ec;
  fs::rename(path_, aside, ec);
  if (ec) {
    Debug::LogError("Preferences: " + path_ + " is damaged (" + problem + ") and could not be moved to " + aside +
                    ": " + ec.message() + "; using an in-memory store, changes will not be kept");
    return false;
  }
  for (const char* suffix : kSiblingSuffixes) {
    std::string sibling = path_ + suffix;
    if (!fs::exists(fs::symlink_status(sibling, ec))) continue;
    fs::rename(sibling, aside + suffix, ec);
    // A stale -wal left in place would be replayed into the fresh file.
    if (ec) {
      Debug::LogError("Preferences: could not move " + sibling + " to " + aside + suffix + ": " + ec.message());
      return false;
    }
  }
  Debug::LogError("Preferences: " + path_ + " was damaged (" + problem + "); moved it to " + aside +
                  " and started a fresh store");
  return true;
}

void Preferences::OpenMemory() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc == SQLITE_OK) rc = Exec(db, kCreateTable);
  if (rc != SQLITE_OK) {
    Debug::LogError(std::string("Preferences: cannot create an in-memory store: ") +
                    (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close(db);
    return;
  }
  db_ = db;
  if (!PrepareStatements()) {
    Debug::LogError(std::string("Preferences: cannot prepare the in-memory store: ") + sqlite3_errmsg(db_));
    Close();
  }
}

bool Preferences::PrepareStatements() {
  // Each statement runs outside any explicit transaction, so each is its own commit.
  struct Entry {
    sqlite3_stmt** stmt;
    const char* sql;
  };
  const Entry entries[] = {
      {&set_, "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)"},
      {&get_, "SELECT value FROM prefs WHERE key = ?1"},
      {&delete_, "DELETE FROM prefs WHERE key = ?1"},
      {&deleteAll_, "DELETE FROM prefs"},
  };
  for (const Entry& e : entries) {
    if (sqlite3_prepare_v3(db_, e.sql, -1, SQLITE_PREPARE_PERSISTENT, e.stmt, nullptr) != SQLITE_OK) return false;
  }
  return true;
}

void Preferences::Close() {
  for (sqlite3_stmt** stmt : {&set_, &get_, &delete_, &deleteAll_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

void Preferences::LogFailure(const std::string& what) const {
  std::string where = onDisk_ ? path_ : std::string("the in-memory store");
  Debug::LogError("Preferences: could not " + what + " in " + where + ": " + sqlite3_errmsg(db_));
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (!set_) return;
  StatementUse use{set_};
  BindText(set_, 1, key);
  BindText(set_, 2, value);
  if (sqlite3_step(set_) != SQLITE_DONE) LogFailure(Quoted("write", key));
}

void Preferences::SetInt(std::string_view key, int value) {
  std::lock_guard lock(mutex_);
  if (!set_) return;
  StatementUse use{set_};
  BindText(set_, 1, key);
  sqlite3_bind_int(set_, 2, value);
  if (sqlite3_step(set_) != SQLITE_DONE) LogFailure(Quoted("write", key));
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  if (!get_) return std::string(fallback);
  StatementUse use{get_};
  BindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW && sqlite3_column_type(get_, 0) == SQLITE_TEXT) {
    const unsigned char* text = sqlite3_column_text(get_, 0);
    int bytes = sqlite3_column_bytes(get_, 0);
    if (text) return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure(Quoted("read", key));
  return std::string(fallback);
}

int Preferences::GetInt(std::string_view key, int fallback) const {
  std::lock_guard lock(mutex_);
  if (!get_) return fallback;
  StatementUse use{get_};
  BindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW && sqlite3_column_type(get_, 0) == SQLITE_INTEGER) {
    sqlite3_int64 v = sqlite3_column_int64(get_, 0);
    if (v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure(Quoted("read", key));
  return fallback;
}

Preferences::Stored Preferences::GetAny(std::string_view key, std::string& text) const {
  std::lock_guard lock(mutex_);
  text.clear();
  if (!get_) return Stored::Missing;
  StatementUse use{get_};
  BindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc != SQLITE_ROW) {
    if (rc != SQLITE_DONE) LogFailure(Quoted("read", key));
    return Stored::Missing;
  }
  int type = sqlite3_column_type(get_, 0);
  if (type == SQLITE_NULL) return Stored::Null;
  const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(get_, 0) : sqlite3_column_text(get_, 0);
  int n = sqlite3_column_bytes(get_, 0);
  if (bytes && n > 0) text.assign(static_cast<const char*>(bytes), static_cast<size_t>(n));
  switch (type) {
    case SQLITE_INTEGER: return Stored::Integer;
    case SQLITE_FLOAT: return Stored::Real;
    case SQLITE_BLOB: return Stored::Blob;
    default: return Stored::Text;
  }
}

bool Preferences::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (!get_) return false;
  StatementUse use{get_};
  BindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure(Quoted("read", key));
  return rc == SQLITE_ROW;
}

void Preferences::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!delete_) return;
  StatementUse use{delete_};
  BindText(delete_, 1, key);
  if (sqlite3_step(delete_) != SQLITE_DONE) LogFailure(Quoted("delete", key));
}

void Preferences::DeleteAll() {
  std::lock_guard lock(mutex_);
  if (!deleteAll_) return;
  StatementUse use{deleteAll_};
  if (sqlite3_step(deleteAll_) != SQLITE_DONE) LogFailure("delete all keys");
}

void Preferences::Save() {
  std::lock_guard lock(mutex_);
  if (!db_ || !onDisk_) return;
  // Only tidies the files; every write is already committed, so a refusal loses nothing.
  int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Debug::LogWarning("Preferences: could not fold the log into " + path_ + ": " + sqlite3_errmsg(db_));
  }
}

}  // namespace engine

#endif  // __EMSCRIPTEN__
