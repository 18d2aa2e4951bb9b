// The process-wide store, shared by the desktop (SQLite) and browser
// (localStorage) back ends.
#include <atomic>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"

namespace engine {

namespace {
std::atomic<Preferences*> gInstance{nullptr};
std::atomic<bool> gWarnedNoInstance{false};
}  // namespace

Preferences& Preferences::Instance() {
  if (Preferences* prefs = gInstance.load(std::memory_order_acquire)) return *prefs;
  // Said once per unset store, not at every call of a caller that runs each frame.
  if (!gWarnedNoInstance.exchange(true)) {
    Debug::LogError("Preferences::Instance() used with no store set; using an in-memory store, changes will not be kept");
  }
  // Never destroyed: code running in static destructors may still ask for it.
  static Preferences* fallback = new Preferences(std::string());
  return *fallback;
}

void Preferences::SetInstance(Preferences* prefs) {
  gInstance.store(prefs, std::memory_order_release);
  gWarnedNoInstance.store(false);
}

void Preferences::ForgetInstance(Preferences* prefs) { gInstance.compare_exchange_strong(prefs, nullptr); }

}  // namespace engine
