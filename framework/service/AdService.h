#pragma once
// The advertisement service: the connection to the ad mediation service
// (start-up, loading with retry and back-off, readiness poll, showing, the
// banner), the emergency next button for an advertisement that never reports
// its end, and the analytics events of ads. The mediation service here is the
// local network of engine/platform/services.
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class AdNetwork;
struct AdInfo;
class Button;
class Transform;
}  // namespace engine

namespace Zorvane {
class AdKeys;
}

namespace Zorvane::HyperCasual {

class Analytics;
class SystemService;

class AdService : public engine::Behaviour {
  ZV_TYPE(AdService, engine::Behaviour)

 public:
  static constexpr float kReady = std::numeric_limits<float>::max();
  static constexpr float kIdle = -std::numeric_limits<float>::max();
  static constexpr float kThreshold = 1e10f;
  static constexpr float kQueued = 0.001f;

  // Settings.
  float emergencyNextButtonWaitTime = 5;
  float checkLoadStateInterval = 1;
  engine::Handle<engine::Button> emergencyNextButton;

  AdService();
  ~AdService() override;

  // Ends when the service is ready; SystemService's start-up waits for it.
  engine::Routine CoStart(SystemService& systemService, Analytics& analytics, AdKeys& adKeys);
  // Every frame, after SystemService's own counters; does nothing before start-up ends.
  void ManualUpdate();
  // With this frame time (unscaled seconds).
  void ManualUpdate(float dt);

  engine::Routine CoShowInterstitial(std::optional<std::string> placement);
  engine::Routine CoShowRewarded();
  void LoadRewarded();
  void HideBanner() { bannerDisableRequested_ = true; }
  void ShowMediationDebugger();
  void ShowCreativeDebugger();
  void OnClickEmergencyNextButton();

  bool Ready() const { return ready_; }
  bool Playing() const { return playing_; }
  bool LastAdShown() const { return lastAdShown_; }
  bool LastRewardedReceived() const { return lastRewardedReceived_; }
  bool IsInChina() const { return isInChina_; }
  bool InterstitialReady() const { return interstitialLoadTimer_ > kThreshold; }
  bool RewardedReady() const { return rewardedLoadTimer_ > kThreshold; }
  // The emergency button is showing.
  bool AnyVisible() const;

  // Load state and back-off, read by tests and the debug read-outs.
  float InterstitialLoadTimer() const { return interstitialLoadTimer_; }
  float RewardedLoadTimer() const { return rewardedLoadTimer_; }
  int InterstitialLoadFailCount() const { return interstitialLoadFailCount_; }
  int RewardedLoadFailCount() const { return rewardedLoadFailCount_; }
  // The network connection; the service owns it.
  engine::AdNetwork* Network() { return network_.get(); }
  // What a finger would press now to get past a showing advertisement: the
  // card's close button once that completes it, else the emergency button.
  engine::Button* PressableButtonForDebug() const;

  // Run counts for the report.
  int InterstitialsShown() const { return interstitialsShown_; }
  int InterstitialsNotReady() const { return interstitialsNotReady_; }
  int RewardedShown() const { return rewardedShown_; }
  int BannerShown() const { return bannerShown_; }

  // Marks a full-screen advertisement as playing without the network (tests).
  void SetPlayingForDebug(bool playing) { playing_ = playing; }
  // The emergency button, built under `parent` when the scene gives none.
  void EnsureEmergencyButton(engine::Transform* parent);

 private:
  enum class Format { Interstitial, Rewarded };
  void StartLoad(Format format);
  void BeginShow(Format format, const std::string& placement);
  void OnLoadFailed(Format format);
  void OnHidden(Format format);
  void OnDisplayFailed(Format format);
  void OnRevenuePaid(const char* placement, const engine::AdInfo& info);
  void OnClicked(const char* placement, bool& alreadyClicked);
  engine::Routine CoWaitWhilePlaying();
  void SetEmergencyButtonShown(bool shown);
  void RegisterNotifications();
  void Publish() const;

  std::unique_ptr<engine::AdNetwork> network_;
  SystemService* systemService_ = nullptr;
  Analytics* analytics_ = nullptr;
  std::optional<std::string> interstitialUnit_, rewardedUnit_, bannerUnit_;
  bool ready_ = false;
  bool playing_ = false;
  bool lastAdShown_ = false;
  bool lastRewardedReceived_ = false;
  bool isInChina_ = false;
  int interstitialLoadFailCount_ = 0;
  int rewardedLoadFailCount_ = 0;
  float interstitialLoadTimer_ = kIdle;
  float rewardedLoadTimer_ = kIdle;
  float loadStateCheckTimer_ = 0;
  bool bannerDisableRequested_ = false;
  bool bannerLoadedOnce_ = false;
  bool currentBannerClicked_ = false;
  bool currentFullScreenAdClicked_ = false;
  int interstitialsShown_ = 0;
  int interstitialsNotReady_ = 0;
  int rewardedShown_ = 0;
  int bannerShown_ = 0;
};

}  // namespace Zorvane::HyperCasual
