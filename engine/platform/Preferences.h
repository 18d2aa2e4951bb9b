#pragma once
// Stored preferences: small named strings and ints kept across runs in one
// SQLite file (table `prefs`, readable with the sqlite3 tool).
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Preferences {
 public:
  // Opens or creates the file, creating folders as needed. A damaged file is
  // renamed aside and replaced; if no file can be used the store lives in
  // memory for this run. An empty path asks for an in-memory store.
  // With `readOnly` (or when the file or its folder cannot be written) the
  // stored values are copied into memory: they are read and may change for
  // this run, and nothing is written back; one warning says so.
  explicit Preferences(std::string path, bool readOnly = false);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // True when values are being kept in the file at Path(); false for an
  // in-memory store, which still works but forgets everything at exit.
  bool IsOpen() const;
  // True when the file was read but is not written (a read-only data folder).
  bool IsReadOnly() const { return readOnly_; }
  const std::string& Path() const;

  // Each Set/Delete is committed before it returns. Failures are logged.
  void SetString(std::string_view key, std::string_view value);
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  void SetInt(std::string_view key, int value);
  // A key holding another type (or an integer outside int) gives the fallback.
  int GetInt(std::string_view key, int fallback = 0) const;
  // What a key holds, whatever its type; `text` gets a text or a blob's bytes
  // as they are, and a number's text form.
  enum class Stored { Missing, Text, Integer, Real, Blob, Null };
  Stored GetAny(std::string_view key, std::string& text) const;
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Folds the write-ahead log into the main file; writes are already durable.
  void Save();

  // The process-wide store game code uses; not owned. SetInstance(nullptr)
  // clears it, as does destroying the store that is set.
  static Preferences& Instance();
  static void SetInstance(Preferences* prefs);

 private:
  enum class Outcome { Opened, Damaged, Failed };

  // Unsets the process-wide store if it is `prefs` (a store being destroyed).
  static void ForgetInstance(Preferences* prefs);

  bool OpenFile();
  bool CopyIntoMemory();
  Outcome TryOpenFile(std::string& problem);
  bool SetAside(const std::string& problem);
  void OpenMemory();
  bool PrepareStatements();
  void Close();
  void LogFailure(const std::string& what) const;

  std::string path_;
  bool onDisk_ = false;
  bool readOnly_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  // Statements are shared; one caller at a time may bind and step them.
  mutable std::mutex mutex_;
};

}  // namespace engine
