/*
 * Posts JSON text to the page around the game, analytics records on one channel and level and
 * engagement signals on another. WebglCpiTestKit turns game calls and its own timer into those
 * signals, which the wrapper also remembers in a short history.
 */
#include "framework/service/BrowserAnalytics.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Time.h"
#include "engine/platform/Page.h"

namespace Zorvane::HyperCasual {

void BrowserAnalyticsWrapper::SendEvent(const engine::Json& entry) {
  if (!engine::Page::Available() || !entry.is_object()) return;
  // Invalid UTF-8 becomes the replacement character here; the default handler would throw.
  engine::Page::Post(kAnalyticsChannel, entry.dump(-1, ' ', false, engine::Json::error_handler_t::replace));
}

void BrowserAnalyticsWrapper::Send(const char* name) {
  // The oldest signal makes room first. Recording comes before the page check, so Sent() also
  // fills outside a browser.
  if (sent_.size() == kKeptSignals) sent_.erase(sent_.begin());
  sent_.emplace_back(name);
  if (!engine::Page::Available()) return;
  engine::Page::Post(kCpiChannel, engine::Json{{"event", name}}.dump());
}

void BrowserAnalyticsWrapper::OnLevelStart() { Send("level_start"); }
void BrowserAnalyticsWrapper::OnLevelEnd() { Send("level_end"); }
void BrowserAnalyticsWrapper::OnLevelLoop() { Send("level_loop"); }
void BrowserAnalyticsWrapper::OnUpdateEngagament() { Send("engagement"); }

void WebglCpiTestKit::Describe(engine::Fields<WebglCpiTestKit>& f) {
  f.Field("engagementEventInterval", &WebglCpiTestKit::engagementEventInterval);
}
ZV_DEFINE_TYPE(WebglCpiTestKit)

void WebglCpiTestKit::OnLevelStart() { browser_.OnLevelStart(); }

void WebglCpiTestKit::OnLevelEnd(bool justLooped) {
  browser_.OnLevelEnd();
  if (justLooped) browser_.OnLevelLoop();
}

void WebglCpiTestKit::Update() {
  int frame = engine::Time::frameCount();
  if (frame == lastUpdateFrame_) return;
  lastUpdateFrame_ = frame;
  // Real time, so a paused game still pings; a long stall counts as 0.05 s.
  time_ += std::min(engine::Time::unscaledDeltaTime(), 0.05f);
  if (engagementEventInterval > 0 && time_ >= engagementEventInterval) {
    browser_.OnUpdateEngagament();
    // The remainder carries over, so the capped steps do not make the interval drift.
    time_ -= engagementEventInterval;
  }
}

}  // namespace Zorvane::HyperCasual
