#pragma once
// The browser build's reporting: the page around the game receives every
// analytics event (the same objects the local event log keeps) and the CPI
// kit's level and engagement signals. Outside a browser nothing is sent.
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/scene/Behaviour.h"

namespace Zorvane::HyperCasual {

class BrowserAnalyticsWrapper {
 public:
  // Channel names the page sees.
  static constexpr const char* kAnalyticsChannel = "analytics";
  static constexpr const char* kCpiChannel = "cpi";

  // One analytics event or user-property record, as the event log writes it.
  static void SendEvent(const engine::Json& entry);

  void OnLevelStart();
  void OnLevelEnd();
  void OnLevelLoop();
  void OnUpdateEngagament();

  // The latest signals, oldest first (at most kKeptSignals).
  const std::vector<std::string>& Sent() const { return sent_; }
  static constexpr std::size_t kKeptSignals = 16;

 private:
  void Send(const char* name);
  std::vector<std::string> sent_;
};

// The browser counterpart of CpiTestKit: the same engagement timer, with the
// level signals going to the page.
class WebglCpiTestKit : public engine::Behaviour {
  ZV_TYPE(WebglCpiTestKit, engine::Behaviour)

 public:
  float engagementEventInterval = 30;

  void OnLevelStart();
  void OnLevelEnd(bool justLooped);
  // The kit's four debug buttons.
  void LevelStartForDebug() { browser_.OnLevelStart(); }
  void LevelEndForDebug() { browser_.OnLevelEnd(); }
  void LevelLoopForDebug() { browser_.OnLevelLoop(); }
  void EngagementForDebug() { browser_.OnUpdateEngagament(); }

  const BrowserAnalyticsWrapper& Wrapper() const { return browser_; }

 protected:
  void Update() override;

 private:
  BrowserAnalyticsWrapper browser_;
  float time_ = 0;
  int lastUpdateFrame_ = -2147483647 - 1;
};

}  // namespace Zorvane::HyperCasual
