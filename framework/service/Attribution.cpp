/*
 * Turns level, engagement, purchase and ad revenue signals into entries of the local event log,
 * most of them identified by a token from AdKeys. CpiTestKit owns the wrapper and starts it on
 * first use, before it forwards a level signal or hands the wrapper out. Its Update adds up frame
 * time and sends an engagement signal each time the interval is reached.
 */
#include "framework/service/Attribution.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "framework/service/EventLog.h"

namespace Zorvane::HyperCasual {

using engine::Debug;
using engine::Json;

std::string AttributionInfo::ToString() const {
  // JSON formatting keeps the digits needed to read back the same double, so 2.5 prints as 2.5,
  // not 2.500000.
  auto num = [](double v) {
    Json j = v;
    return j.dump();
  };
  return "[AttributeionInfo]\n\tAdId: " + AdId + "\n\tNetwork: " + Network + "\n\tAdGroup: " + AdGroup +
         "\n\tCampaign: " + Campaign + "\n\tCreative: " + Creative + "\n\tClickLabel: " + ClickLabel +
         "\n\tTrackerName: " + TrackerName + "\n\tTrackerToken: " + TrackerToken + "\n\tCostType: " + CostType +
         "\n\tCostAmount: " + (CostAmount ? num(*CostAmount) : std::string("0")) + "\n\tCostCurrency: " +
         CostCurrency + "\n\tFbInstallReferrer: " + FbInstallReferrer + "\n";
}

void AdjustWrapper::ManualStart() {
  started_ = true;
  // The tokens come from these keys: until they exist, the level, engagement and purchase calls
  // log nothing. A second ManualStart would log another init and session start, which CpiTestKit's
  // started_ flag prevents.
  adKeys_ = AdKeys::Instantiate();
  std::optional<std::string> app = adKeys_->AdjustAppToken();
  Debug::Log("Adjust: initialise app token=" + app.value_or("") + " environment=production (local stand-in)");
  LocalEventLog::Append({{"service", "attribution"}, {"init", app.value_or("")}});
  SendEvent(adKeys_->AdjustSessionStartEventToken());
}

void AdjustWrapper::SendEvent(const std::optional<std::string>& token) {
  // A missing or empty token switches its event off without an error.
  if (!token || token->empty()) return;
  LocalEventLog::Append({{"service", "attribution"}, {"token", *token}});
}

void AdjustWrapper::OnLevelStart() {
  if (adKeys_) SendEvent(adKeys_->AdjustLevelStartEventToken());
}

void AdjustWrapper::OnLevelEnd(bool justLooped) {
  if (!adKeys_) return;
  SendEvent(adKeys_->AdjustLevelEndEventToken());
  if (justLooped) SendEvent(adKeys_->AdjustLevelLoopEventToken());
}

void AdjustWrapper::OnUpdateEngagement() {
  if (adKeys_) SendEvent(adKeys_->AdjustEngagementEventToken());
}

void AdjustWrapper::SendPurchaseEvent(double revenue, std::string_view currencyCode) {
  std::optional<std::string> token = adKeys_ ? adKeys_->AdjustPurchaseEventToken() : std::nullopt;
  if (!token || token->empty()) return;
  LocalEventLog::Append(
      {{"service", "attribution"}, {"token", *token}, {"revenue", revenue}, {"currency", std::string(currencyCode)}});
}

void AdjustWrapper::SendMaxRevenueEvent(double revenue, std::string_view networkName, std::string_view adUnitId,
                                        std::string_view placement) {
  // Needs no token, so ad revenue is logged even before ManualStart. The currency is fixed, so
  // callers must pass the revenue in US dollars.
  LocalEventLog::Append({{"service", "attribution"},
                         {"ad_revenue", "applovin_max_sdk"},
                         {"revenue", revenue},
                         {"currency", "USD"},
                         {"network", std::string(networkName)},
                         {"ad_unit", std::string(adUnitId)},
                         {"placement", std::string(placement)}});
}

void AdjustWrapper::RequestAttribution() {
  // No attribution service here: the callback comes only when someone supplies one.
  Debug::Log("Adjust.GetAttribution() called.");
}

void AdjustWrapper::OnAttributionChanged(const AttributionInfo& attribution) {
  attribution_ = attribution;
  Debug::Log(attribution_->ToString());
}

void CpiTestKit::Describe(engine::Fields<CpiTestKit>& f) { f.Field("engagementEventInterval", &CpiTestKit::engagementEventInterval); }
ZV_DEFINE_TYPE(CpiTestKit)

void CpiTestKit::EnsureStarted() {
  if (started_) return;
  started_ = true;
  adjust_->ManualStart();
}

AdjustWrapper* CpiTestKit::GetAdjustWrapper() {
  EnsureStarted();
  // The kit keeps ownership; callers must not delete the pointer.
  return adjust_.get();
}

void CpiTestKit::OnLevelStart() {
  EnsureStarted();
  adjust_->OnLevelStart();
}

void CpiTestKit::OnLevelEnd(bool justLooped) {
  EnsureStarted();
  adjust_->OnLevelEnd(justLooped);
}

void CpiTestKit::Update() {
  int frame = engine::Time::frameCount();
  // A second call within the same frame must not count its time twice.
  if (frame == lastUpdateFrame_) return;
  lastUpdateFrame_ = frame;
  // Real time, but a 2 s stall adds only 0.05 s; below 20 frames per second the timer therefore
  // runs slow.
  time_ += std::min(engine::Time::unscaledDeltaTime(), 0.05f);
  // An interval of zero or less turns the engagement signal off.
  if (engagementEventInterval > 0 && time_ >= engagementEventInterval) {
    EnsureStarted();
    adjust_->OnUpdateEngagement();
    // Subtracting keeps the remainder: 30.02 s with an interval of 30 carries 0.02 s into the next
    // round.
    time_ -= engagementEventInterval;
  }
}

}  // namespace Zorvane::HyperCasual
