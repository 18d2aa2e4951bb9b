#pragma once
// The advertisement service. No ad mediation service is on this machine: this
// stand-in starts in one frame, is never in China and never has an
// advertisement ready, so it never plays one on its own. A placeholder that
// covers the screen can mark itself playing with SetPlaying. A real connector
// replaces this file pair.
#include "engine/core/Routine.h"

namespace Zorvane {
class AdKeys;
}

namespace Zorvane::HyperCasual {

class Analytics;
class SystemService;

class AdService {
 public:
  // Ends when the service is ready; SystemService's start-up waits for it.
  engine::Routine CoStart(SystemService& systemService, Analytics& analytics, AdKeys& adKeys);
  void ManualUpdate() {}

  bool Ready() const { return ready_; }
  bool Playing() const { return playing_; }
  void SetPlaying(bool playing) { playing_ = playing; }
  // The emergency next button is showing (never, without advertisements).
  bool AnyVisible() const { return false; }
  bool IsInChina() const { return false; }
  bool InterstitialReady() const { return false; }
  bool RewardedReady() const { return false; }
  void ShowMediationDebugger();
  void ShowCreativeDebugger();

 private:
  bool ready_ = false;
  bool playing_ = false;
};

}  // namespace Zorvane::HyperCasual
