// Preferences in the browser: each key is one entry of the page's
// localStorage, written synchronously, so a value set survives a reload or a
// closed tab from the moment Set returns. Entries are named "<path>#<key>";
// the value is "s" + text or "i" + decimal.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <memory>

#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"

namespace engine {
namespace {

// Stores that live in memory (no path, or no storage in this browser).
std::map<const Preferences*, std::map<std::string, std::string, std::less<>>>& MemoryStores() {
  static auto* stores = new std::map<const Preferences*, std::map<std::string, std::string, std::less<>>>();
  return *stores;
}

// clang-format off
EM_JS(int, zv_storage_usable, (), {
  try {
    var probe = "zorvane#probe";
    localStorage.setItem(probe, "1");
    localStorage.removeItem(probe);
    return 1;
  } catch (e) { return 0; }
});
EM_JS(int, zv_storage_set, (const char* key, const char* value, int valueBytes), {
  try { localStorage.setItem(UTF8ToString(key), UTF8ToString(value, valueBytes)); return 1; }
  catch (e) { console.warn("zorvane: storage write failed: " + e); return 0; }
});
// A malloc'd copy of the value (the caller frees it), or null when absent.
EM_JS(char*, zv_storage_get, (const char* key), {
  var v = null;
  try { v = localStorage.getItem(UTF8ToString(key)); } catch (e) { return 0; }
  if (v === null) return 0;
  var n = lengthBytesUTF8(v) + 1;
  var p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
EM_JS(void, zv_storage_remove, (const char* key), {
  try { localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
});
EM_JS(void, zv_storage_remove_prefix, (const char* prefix), {
  try {
    var p = UTF8ToString(prefix);
    var doomed = [];
    for (var i = 0; i < localStorage.length; ++i) {
      var k = localStorage.key(i);
      if (k !== null && k.startsWith(p)) doomed.push(k);
    }
    doomed.forEach(function(k) { localStorage.removeItem(k); });
  } catch (e) {}
});
// clang-format on

std::string EntryName(const std::string& path, std::string_view key) { return path + "#" + std::string(key); }

}  // namespace

// The page's storage is never read-only, so a read-only request has nothing
// to guard here; the native store is the one that honours it.
Preferences::Preferences(std::string path, bool /*readOnly*/) : path_(std::move(path)) {
  onDisk_ = !path_.empty() && zv_storage_usable();
  if (!path_.empty() && !onDisk_) {
    Debug::LogWarning("Preferences: this browser keeps no local storage; changes will not be kept");
  }
  if (!onDisk_) MemoryStores()[this];
}

Preferences::~Preferences() {
  ForgetInstance(this);
  MemoryStores().erase(this);
}

bool Preferences::IsOpen() const { return onDisk_; }
const std::string& Preferences::Path() const { return path_; }

void Preferences::LogFailure(const std::string& what) const {
  Debug::LogError("Preferences: cannot " + what + " in the browser's storage");
}

namespace {

// The stored form of a key's value, if any.
std::optional<std::string> Raw(const Preferences& prefs, bool onDisk, std::string_view key) {
  if (!onDisk) {
    auto& store = MemoryStores()[&prefs];
    auto it = store.find(key);
    if (it == store.end()) return std::nullopt;
    return it->second;
  }
  std::unique_ptr<char, void (*)(void*)> v(zv_storage_get(EntryName(prefs.Path(), key).c_str()), std::free);
  if (!v) return std::nullopt;
  return std::string(v.get());
}

}  // namespace

void Preferences::SetString(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  std::string stored = "s" + std::string(value);
  if (!onDisk_) {
    MemoryStores()[this][std::string(key)] = std::move(stored);
  } else if (!zv_storage_set(EntryName(path_, key).c_str(), stored.data(), static_cast<int>(stored.size()))) {
    LogFailure("write '" + std::string(key) + "'");
  }
}

void Preferences::SetInt(std::string_view key, int value) {
  std::lock_guard lock(mutex_);
  std::string stored = "i" + std::to_string(value);
  if (!onDisk_) {
    MemoryStores()[this][std::string(key)] = std::move(stored);
  } else if (!zv_storage_set(EntryName(path_, key).c_str(), stored.data(), static_cast<int>(stored.size()))) {
    LogFailure("write '" + std::string(key) + "'");
  }
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
  std::lock_guard lock(mutex_);
  auto raw = Raw(*this, onDisk_, key);
  if (raw && !raw->empty() && (*raw)[0] == 's') return raw->substr(1);
  return std::string(fallback);
}

int Preferences::GetInt(std::string_view key, int fallback) const {
  std::lock_guard lock(mutex_);
  auto raw = Raw(*this, onDisk_, key);
  if (!raw || raw->size() < 2 || (*raw)[0] != 'i') return fallback;
  // Entries are editable in the browser's tools: anything not a whole int is ignored.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(raw->c_str() + 1, &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}

Preferences::Stored Preferences::GetAny(std::string_view key, std::string& text) const {
  std::lock_guard lock(mutex_);
  text.clear();
  auto raw = Raw(*this, onDisk_, key);
  if (!raw) return Stored::Missing;
  if (raw->empty()) return Stored::Null;
  text = raw->substr(1);
  return (*raw)[0] == 'i' ? Stored::Integer : Stored::Text;
}

bool Preferences::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return Raw(*this, onDisk_, key).has_value();
}

void Preferences::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!onDisk_) {
    auto& store = MemoryStores()[this];
    auto it = store.find(key);
    if (it != store.end()) store.erase(it);
    return;
  }
  zv_storage_remove(EntryName(path_, key).c_str());
}

void Preferences::DeleteAll() {
  std::lock_guard lock(mutex_);
  if (!onDisk_) {
    MemoryStores()[this].clear();
    return;
  }
  zv_storage_remove_prefix((path_ + "#").c_str());
}

// Every write is already in the page's storage.
void Preferences::Save() {}

}  // namespace engine
#endif  // __EMSCRIPTEN__
