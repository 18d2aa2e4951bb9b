/*
 * Loads and shows interstitial, rewarded and banner advertisements through one engine::AdNetwork.
 * CoStart has to finish first, since ManualUpdate does nothing until ready_ is set. Each
 * full-screen format has one load timer that doubles as its state: between 0 and kThreshold it
 * counts down to a load, from 0 down to -kThreshold a load is running, and above kThreshold an
 * advertisement is ready. A show coroutine sets playing_ and waits until a network notification or
 * the emergency button clears it; those notifications also queue the next load.
 */
#include "framework/service/AdService.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>

#include "engine/audio/Audio.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/platform/services/AdNetwork.h"
#include "engine/platform/services/Reachability.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiBuild.h"
#include "framework/service/AdKeys.h"
#include "framework/service/Analytics.h"
#include "framework/service/Attribution.h"
#include "framework/service/EventLog.h"
#include "framework/service/SystemService.h"

namespace Zorvane::HyperCasual {

using engine::Debug;

void AdService::Describe(engine::Fields<AdService>& f) {
  f.Field("emergencyNextButtonWaitTime", &AdService::emergencyNextButtonWaitTime)
      .Field("checkLoadStateInterval", &AdService::checkLoadStateInterval)
      .Field("emergencyNextButton", &AdService::emergencyNextButton)
      .Method("OnClickEmergencyNextButton", &AdService::OnClickEmergencyNextButton)
      .Method("ShowMediationDebugger", &AdService::ShowMediationDebugger)
      .Method("ShowCreativeDebugger", &AdService::ShowCreativeDebugger);
}
ZV_DEFINE_TYPE(AdService)

AdService::AdService() = default;
// Defined where AdNetwork.h is included, because deleting the owned network needs the complete
// type.
AdService::~AdService() = default;

namespace {
// A missing id and an empty one both switch the format off.
bool Configured(const std::optional<std::string>& unit) { return unit && !unit->empty(); }

// The stream prints 8 where std::to_string would print 8.000000.
std::string FormatSeconds(float t) {
  std::ostringstream os;
  os << t;
  return os.str();
}
}  // namespace

void AdService::EnsureEmergencyButton(engine::Transform* parent) {
  // An existing button is kept. Call this before CoStart, which is where the click listener gets
  // attached.
  if (emergencyNextButton || !parent) return;
  // Full-width and plain: it only has to be found and pressed.
  engine::Button* b = engine::MakeButton("Next ▶", parent, {0.5f, 0}, {0, 560}, {620, 150},
                                         engine::Color(1, 1, 1, 0.92f), engine::Color(0.1f, 0.1f, 0.15f, 1), 54);
  b->gameObject()->SetName("EmergencyNextButton");
  emergencyNextButton = b;
}

void AdService::SetEmergencyButtonShown(bool shown) {
  if (engine::Button* b = emergencyNextButton.get()) {
    // CoWaitWhilePlaying asks for the button every frame once its wait is over, so SetActive is
    // called only on a real change.
    if (b->gameObject()->activeSelf() != shown) b->gameObject()->SetActive(shown);
  }
}

bool AdService::AnyVisible() const {
  engine::Button* b = emergencyNextButton.get();
  return b && b->gameObject()->activeSelf();
}

// ---- start-up -------------------------------------------------------------------

engine::Routine AdService::CoStart(SystemService& systemService, Analytics& analytics, AdKeys& adKeys) {
  // Both objects are kept by pointer and must outlive their use here. The ad keys are read only
  // before the first co_await.
  systemService_ = &systemService;
  analytics_ = &analytics;
  interstitialUnit_ = adKeys.MaxInterstitialAdUnitId();
  rewardedUnit_ = adKeys.MaxRewardedAdUnitId();
  bannerUnit_ = adKeys.MaxBannerAdUnitId();
  // Rewarded loading stays idle until LoadRewarded asks for it, whereas RegisterNotifications
  // queues the first interstitial load by itself.
  rewardedLoadTimer_ = kIdle;
  loadStateCheckTimer_ = checkLoadStateInterval;
  if (engine::Button* b = emergencyNextButton.get()) b->onClick.AddListener([this] { OnClickEmergencyNextButton(); });
  SetEmergencyButtonShown(false);

  try {
    if (!network_) network_ = std::make_unique<engine::AdNetwork>();
    network_->Initialize();
  } catch (const std::exception& e) {
    Debug::LogException(std::string("AdService.CoStart: ") + e.what());
  }
  while (network_ && !network_->IsInitialized()) co_await engine::NextFrame();

  try {
    RegisterNotifications();
    std::string country = network_->CountryCode();
    std::transform(country.begin(), country.end(), country.begin(), [](unsigned char c) { return std::toupper(c); });
    // Any of the three as part of the text is enough, so "cn" and "zh-CN" both match once in upper
    // case. "CHN" needs its own test because it does not contain "CN".
    isInChina_ = country.find("CN") != std::string::npos || country.find("CHN") != std::string::npos ||
                 country.find("CHINA") != std::string::npos;
    if (AdjustWrapper* adjust = analytics.Adjust()) adjust->CheckNewAttStatus();
  } catch (const std::exception& e) {
    Debug::LogException(std::string("AdService.CoStart: ") + e.what());
  }
  // Set even when the block above logged an exception, so that ManualUpdate starts working.
  ready_ = true;
  Publish();
}

void AdService::RegisterNotifications() {
  engine::AdNetwork& n = *network_;
  if (Configured(bannerUnit_)) {
    n.onBannerRevenuePaid = [this](const engine::AdInfo& info) {
      // Each paid impression counts as a new banner, so its first click is reported again.
      currentBannerClicked_ = false;
      ++bannerShown_;
      Publish();
      OnRevenuePaid("banner", info);
    };
    n.onBannerClicked = [this](const engine::AdInfo&) { OnClicked("banner", currentBannerClicked_); };
    n.onBannerLoaded = [this](const engine::AdInfo&) {
      // Only the first load shows the banner. Later loads stop here, so a banner hidden after that
      // is not brought back by a refresh.
      if (bannerLoadedOnce_) return;
      bannerLoadedOnce_ = true;
      network_->ShowBanner(*bannerUnit_);
    };
    // Created after the handlers are in place, so a load reported straight away is not missed.
    n.CreateBanner(*bannerUnit_, engine::BannerPosition::BottomCenter);
    n.SetBannerBackgroundColor(*bannerUnit_, engine::Color(0.75f, 0.75f, 0.75f, 0.75f));
  }
  if (Configured(interstitialUnit_)) {
    n.interstitial.onLoadFailed = [this](const std::string&, const std::string&) { OnLoadFailed(Format::Interstitial); };
    n.interstitial.onDisplayFailed = [this](const std::string&, const std::string&) {
      OnDisplayFailed(Format::Interstitial);
    };
    n.interstitial.onHidden = [this](const engine::AdInfo&) { OnHidden(Format::Interstitial); };
    n.interstitial.onRevenuePaid = [this](const engine::AdInfo& info) { OnRevenuePaid("interstitial", info); };
    // Both full-screen formats share this click flag, which works because playing_ lets only one
    // of them show at a time.
    n.interstitial.onClicked = [this](const engine::AdInfo&) { OnClicked("interstitial", currentFullScreenAdClicked_); };
    interstitialLoadTimer_ = kQueued;
  }
  if (Configured(rewardedUnit_)) {
    n.rewarded.onLoadFailed = [this](const std::string&, const std::string&) { OnLoadFailed(Format::Rewarded); };
    n.rewarded.onDisplayFailed = [this](const std::string&, const std::string&) { OnDisplayFailed(Format::Rewarded); };
    n.rewarded.onHidden = [this](const engine::AdInfo&) { OnHidden(Format::Rewarded); };
    n.rewarded.onRevenuePaid = [this](const engine::AdInfo& info) { OnRevenuePaid("rewarded", info); };
    n.rewarded.onClicked = [this](const engine::AdInfo&) { OnClicked("rewarded", currentFullScreenAdClicked_); };
    // OnHidden and OnDisplayFailed read this flag to decide whether to load again.
    n.onRewardReceived = [this](const engine::AdInfo&) { lastRewardedReceived_ = true; };
  }
}

// ---- loading ----------------------------------------------------------------------

void AdService::ManualUpdate() { ManualUpdate(std::min(engine::Time::unscaledDeltaTime(), engine::Time::maximumDeltaTime())); }

// The overload without arguments passes unscaled time, so loading goes on while the game is
// paused, and caps it so that one long frame cannot use up a whole retry delay.
void AdService::ManualUpdate(float dt) {
  if (!ready_) return;
  // t refers to the member that StartLoad writes, so after a start it holds 0 for a running load,
  // or a new delay if the load failed at once.
  auto tick = [this, dt](Format format, float& t) {
    if (t > 0 && t < kThreshold) {
      t -= dt;
      if (t <= 0) StartLoad(format);
    }
  };
  tick(Format::Rewarded, rewardedLoadTimer_);
  // A pending rewarded load holds interstitial loading back.
  const bool rewardedBusy = rewardedLoadTimer_ > -kThreshold && rewardedLoadTimer_ < kThreshold;
  // Rewarded ticks first, so a load it starts in this frame already counts as busy. The
  // interstitial countdown is only frozen meanwhile, not reset, and a rewarded retry delay holds
  // it as well.
  if (!rewardedBusy) tick(Format::Interstitial, interstitialLoadTimer_);

  // A finished load is found by polling here, not by a notification. Only timers in the loading
  // range are checked, so an idle or counting format is never marked ready.
  loadStateCheckTimer_ -= dt;
  if (loadStateCheckTimer_ <= 0) {
    auto loading = [](float t) { return t > -kThreshold && t <= 0; };
    if (network_ && loading(interstitialLoadTimer_) && Configured(interstitialUnit_) &&
        network_->IsInterstitialReady(*interstitialUnit_)) {
      interstitialLoadTimer_ = kReady;
      // After a success the next failure starts again from the shortest delay.
      interstitialLoadFailCount_ = 0;
    }
    if (network_ && loading(rewardedLoadTimer_) && Configured(rewardedUnit_) &&
        network_->IsRewardedReady(*rewardedUnit_)) {
      rewardedLoadTimer_ = kReady;
      rewardedLoadFailCount_ = 0;
    }
    loadStateCheckTimer_ = checkLoadStateInterval;
  }
  // The request stays in its flag until ready_ is set and a banner unit is configured, then is
  // handled once.
  if (bannerDisableRequested_ && Configured(bannerUnit_)) {
    if (network_) network_->HideBanner(*bannerUnit_);
    bannerDisableRequested_ = false;
  }
}

void AdService::StartLoad(Format format) {
  if (!engine::Reachability::InternetReachable()) {
    // No connection: fail now, with no back-off, so the retry comes in 2 s.
    (format == Format::Interstitial ? interstitialLoadFailCount_ : rewardedLoadFailCount_) = 0;
    OnLoadFailed(format);
    return;
  }
  if (format == Format::Interstitial) {
    // Set before the request goes out, so that a failure reported from inside the call can put its
    // retry delay over the 0.
    interstitialLoadTimer_ = 0;
    if (network_ && Configured(interstitialUnit_)) network_->LoadInterstitial(*interstitialUnit_);
  } else {
    rewardedLoadTimer_ = 0;
    Debug::Log("LoadRewarded");
    if (network_ && Configured(rewardedUnit_)) network_->LoadRewarded(*rewardedUnit_);
  }
}

void AdService::OnLoadFailed(Format format) {
  const bool inter = format == Format::Interstitial;
  int& count = inter ? interstitialLoadFailCount_ : rewardedLoadFailCount_;
  float& t = inter ? interstitialLoadTimer_ : rewardedLoadTimer_;
  // Counted before the power is taken, so the delays run 2, 4, 8, 16, 32 and 64 seconds and then
  // stay at 64.
  count += 1;
  t = std::pow(2.0f, static_cast<float>(std::min(count, 6)));
  Debug::Log(std::string(inter ? "Interstitial Load Failed: " : "Rewarded Load Failed: ") + std::to_string(count) +
             " t=" + FormatSeconds(t));
}

void AdService::LoadRewarded() {
  // A ready or running load is left alone. During a retry countdown the request replaces the
  // remaining delay.
  const bool readyOrLoading = rewardedLoadTimer_ > kThreshold || (rewardedLoadTimer_ > -kThreshold && rewardedLoadTimer_ <= 0);
  if (readyOrLoading) return;
  rewardedLoadTimer_ = kQueued;
}

// ---- showing ------------------------------------------------------------------------

engine::Routine AdService::CoWaitWhilePlaying() {
  float elapsed = 0;
  while (playing_) {
    co_await engine::NextFrame();
    elapsed += engine::Time::unscaledDeltaTime();
    // playing_ is tested again because the advertisement may have ended during the wait for the
    // frame; without that, the button could appear after it.
    if (playing_ && elapsed >= emergencyNextButtonWaitTime) SetEmergencyButtonShown(true);
  }
  // Reached however the advertisement ended: hidden, failed to display or given up by the button.
  engine::Audio::Reset();
}

void AdService::BeginShow(Format format, const std::string& placement) {
  playing_ = true;
  currentFullScreenAdClicked_ = false;
  // Call this only once an advertisement is known to be ready, as it counts as shown from here on.
  ++(format == Format::Interstitial ? interstitialsShown_ : rewardedShown_);
  Publish();
  // With the play time, so the log shows how far apart the advertisements came.
  LocalEventLog::Append({{"service", "ads"},
                         {"show", format == Format::Interstitial ? "interstitial" : "rewarded"},
                         {"placement", placement},
                         {"total_play_time", systemService_ ? systemService_->Data().totalPlayTime : 0.0}});
}

engine::Routine AdService::CoShowInterstitial(std::optional<std::string> placement) {
  // A second call during a running advertisement ends at once and leaves that one's flags
  // untouched.
  if (playing_) co_return;
  playing_ = false;
  // Stays false when no unit is set, nothing is ready or the display fails.
  lastAdShown_ = false;
  if (!Configured(interstitialUnit_)) {
    SetEmergencyButtonShown(false);
    co_return;
  }
  // Nothing is waited for here: the miss is counted and reported, and the caller goes on without
  // an advertisement.
  if (!InterstitialReady()) {
    if (analytics_) analytics_->AddEvent("zv_interstitial_not_ready");
    ++interstitialsNotReady_;
    Publish();
    SetEmergencyButtonShown(false);
    co_return;
  }
  // playing_ and the idle timer must both be set before the network is asked to show. A display
  // failure reported from inside that call clears playing_ and queues a load, and setting them
  // afterwards would undo both and leave the wait below running.
  BeginShow(Format::Interstitial, placement.value_or(""));
  interstitialLoadTimer_ = kIdle;  // spent; the hidden notification queues the next load
  if (network_) network_->ShowInterstitial(*interstitialUnit_, placement.value_or(""));
  co_await CoWaitWhilePlaying();
  SetEmergencyButtonShown(false);
}

engine::Routine AdService::CoShowRewarded() {
  if (playing_) co_return;
  playing_ = false;
  lastAdShown_ = false;
  // Cleared for each show, so an earlier reward is not taken for this one.
  lastRewardedReceived_ = false;
  // Unlike an interstitial, a rewarded advertisement that is not ready is neither counted nor
  // reported.
  if (!Configured(rewardedUnit_) || !RewardedReady()) {
    SetEmergencyButtonShown(false);
    co_return;
  }
  BeginShow(Format::Rewarded, "");
  rewardedLoadTimer_ = kIdle;
  if (network_) network_->ShowRewarded(*rewardedUnit_);
  co_await CoWaitWhilePlaying();
  SetEmergencyButtonShown(false);
}

void AdService::OnHidden(Format format) {
  // Lets CoWaitWhilePlaying end the next time it resumes.
  playing_ = false;
  lastAdShown_ = true;
  if (format == Format::Interstitial) {
    interstitialLoadTimer_ = kQueued;
  } else {
    // After an earned reward the next load waits for LoadRewarded; one closed without a reward is
    // replaced straight away.
    rewardedLoadTimer_ = lastRewardedReceived_ ? kIdle : kQueued;
  }
}

void AdService::OnDisplayFailed(Format format) {
  const bool inter = format == Format::Interstitial;
  if (analytics_) {
    analytics_->AddEvent("zv_error", {Param("arg", inter ? "AddService.InterstitialDisplayFailed"
                                                         : "AddService.RewardedDisplayFailed")});
  }
  // lastAdShown_ is left false, which tells this ending from a hidden advertisement. The next load
  // is queued without the growing delay of a failed load.
  playing_ = false;
  if (inter) {
    interstitialLoadTimer_ = kQueued;
  } else {
    rewardedLoadTimer_ = lastRewardedReceived_ ? kIdle : kQueued;
  }
}

void AdService::OnRevenuePaid(const char* placement, const engine::AdInfo& info) {
  // Impressions without positive revenue are not sent, though the banner counter has already
  // included them.
  if (info.revenue > 0 && analytics_) {
    analytics_->AddRevenueEvent(placement, info.revenue, info.networkName, info.adUnitId, info.placement);
  }
}

// The caller's flag is taken by reference, so repeated clicks on one advertisement send a single
// event. BeginShow clears it for full-screen ones.
void AdService::OnClicked(const char* placement, bool& alreadyClicked) {
  if (alreadyClicked) return;
  alreadyClicked = true;
  if (analytics_) analytics_->AddEvent("zv_ad_click", {Param("placement", placement)});
}

// Ends the wait as if the advertisement had closed, and it counts as shown, but no reward is
// granted. The rewarded timer is left as it is.
void AdService::OnClickEmergencyNextButton() {
  playing_ = false;
  lastAdShown_ = true;
  SetEmergencyButtonShown(false);
  // The stuck advertisement is given up; ask for a fresh one.
  if (interstitialLoadTimer_ <= -kThreshold && Configured(interstitialUnit_)) interstitialLoadTimer_ = kQueued;
}

// Null means there is nothing to press at the moment.
engine::Button* AdService::PressableButtonForDebug() const {
  // The card covers the emergency button while it shows.
  if (network_ && network_->CardShowing()) return network_->CloseButton();
  return AnyVisible() ? emergencyNextButton.get() : nullptr;
}

void AdService::ShowMediationDebugger() {
  Debug::Log("Show MediationDebugger");
  if (network_) network_->ShowMediationDebugger();
}

void AdService::ShowCreativeDebugger() {
  Debug::Log("Show CreativeDebugger");
  if (network_) network_->ShowCreativeDebugger();
}

// Called after every counter change and once at the end of CoStart, so the report has all four
// values even when no advertisement was shown.
void AdService::Publish() const {
  engine::RunReport::Set("interstitialsShown", interstitialsShown_);
  engine::RunReport::Set("interstitialsNotReady", interstitialsNotReady_);
  engine::RunReport::Set("rewardedShown", rewardedShown_);
  engine::RunReport::Set("bannerShown", bannerShown_);
}

}  // namespace Zorvane::HyperCasual
