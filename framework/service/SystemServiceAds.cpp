// SystemService's advertisement side: interstitial pacing by the unpaused
// play timer, the store review prompt once per install, rewarded ads, the
// sound fade around them, the no-connection window; and the build number.
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/assets/Resources.h"
#include "engine/audio/Audio.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/platform/services/ReviewService.h"
#include "engine/scene/World.h"
#include "framework/service/AdService.h"
#include "framework/service/ISoundManagerHost.h"
#include "framework/service/NoConnectionWindow.h"
#include "framework/service/SystemService.h"

namespace Zorvane::HyperCasual {

using engine::Debug;

// An exact match counts as due: with interval 60, a timer at 45 and additionalTime 15 give 60 and
// return true. It tests time alone, so a true result can still end without an advertisement when
// no ad service is set or the review prompt takes the turn.
bool SystemService::WillShowInterstitial(float interval, float additionalTime) const {
  return interval <= interstitialTimer_ + additionalTime;
}

// Hands the current master level back through master before starting the fade, since
// FadeBackAfterAd needs the level from before it. Without a sound manager master is 0 and the
// later fade back is skipped.
void SystemService::FadeOutForAd(float& master) {
  master = 0;
  if (!soundManager_) return;
  soundManager_->StopAllSe();
  master = soundManager_->MasterVolume();
  soundManager_->FadeMasterVolume(soundManager_->SilenceThresholdDb(), 0.5f);
}

// Expects the level that FadeOutForAd stored for the same advertisement. The audio reset runs with
// or without a sound manager.
void SystemService::FadeBackAfterAd(float master) {
  engine::Audio::Reset();
  if (soundManager_) soundManager_->FadeMasterVolume(master, 0.5f);
}

// Runs in a fixed order: the no-connection window, then the review prompt or an advertisement, not
// both in one call. The placement is taken by value because the routine is suspended across
// frames, when a caller's temporary would be gone.
engine::Routine SystemService::CoTryShowInterstitial(float interval, std::optional<std::string> placement) {
  // Cleared before any early exit, so a caller reading it afterwards does not see the result of an
  // earlier call.
  lastInterstitialShown_ = false;
  if (NoConnectionWindow* w = noConnectionWindow_.get()) co_await w->CoTryShow();

  const double threshold = static_cast<double>(reviewRequestTimeInSeconds);
  if (!saveData_.reviewRequested && saveData_.totalPlayTime >= threshold) {
    // The play time in its shortest exact form, as the record keeps it.
    char played[32];
    // to_chars writes no terminating zero, so the string is bounded by the returned end; a failed
    // conversion gives an empty text.
    auto [end, ec] = std::to_chars(played, played + sizeof played, saveData_.totalPlayTime);
    Debug::Log("StoreReview: " + std::string(played, ec == std::errc() ? end : played) + " >= " +
               std::to_string(reviewRequestTimeInSeconds));
    co_await CoAndroidReview();
    if (analytics_) analytics_->AddEvent("zv_store_review");
    // Set and saved after the review routine has ended, whether it succeeded or logged an error. A
    // routine stopped while waiting leaves the flag false, so a later call asks again.
    saveData_.reviewRequested = true;
    Save();
    ++reviewsRequested_;
    engine::RunReport::Set("reviewsRequested", reviewsRequested_);
    co_return;
  }
  if (interstitialTimer_ < interval || !adService) co_return;

  float master = 0;
  FadeOutForAd(master);
  co_await adService->CoShowInterstitial(std::move(placement));
  FadeBackAfterAd(master);
  // The service is tested again because it may have gone while the routine was suspended. The
  // timer restarts on a shown advertisement alone; after a failed one the interstitial stays due
  // for the next call.
  if (adService && adService->LastAdShown()) {
    interstitialTimer_ = 0;
    lastInterstitialShown_ = true;
  }
}

// Leaves interstitialTimer_ alone, so watching a rewarded advertisement does not postpone the next
// interstitial.
engine::Routine SystemService::CoShowRewarded() {
  if (!adService) co_return;
  float master = 0;
  FadeOutForAd(master);
  co_await adService->CoShowRewarded();
  FadeBackAfterAd(master);
}

// Without an ad service this call and the three forwards below do nothing.
void SystemService::LoadRewarded() {
  if (adService) adService->LoadRewarded();
}

void SystemService::HideBanner() {
  if (adService) adService->HideBanner();
}

void SystemService::ShowMediationDebugger() {
  if (adService) adService->ShowMediationDebugger();
}

void SystemService::ShowCreativeDebugger() {
  if (adService) adService->ShowCreativeDebugger();
}

bool SystemService::InterstitialReady() const { return adService && adService->InterstitialReady(); }
bool SystemService::RewardedReady() const { return adService && adService->RewardedReady(); }
bool SystemService::LastRewardedReceived() const { return adService && adService->LastRewardedReceived(); }

// Asks for one load, then polls once per frame for up to 30 seconds. Unscaled time keeps the limit
// running when the game's time scale is 0.
engine::Routine SystemService::CoShowRewardedWhenReady() {
  LoadRewarded();
  // A load takes a few seconds and may fail and retry; give up after a while.
  for (float waited = 0; !RewardedReady() && waited < 30; waited += engine::Time::unscaledDeltaTime()) {
    co_await engine::NextFrame();
  }
  // The loop ends on readiness or on timeout, so readiness is checked once more to tell them
  // apart.
  if (!RewardedReady()) {
    Debug::LogWarning("SystemService: no rewarded advertisement could be loaded");
    co_return;
  }
  co_await CoShowRewarded();
  Debug::Log(std::string("Rewarded: ") + (LastRewardedReceived() ? "granted" : "not granted"));
}

void SystemService::ShowRewardedForDebug() { StartRoutine(CoShowRewardedWhenReady()); }

// Skips the play time threshold and leaves reviewRequested and the counter unchanged, so the
// regular prompt can still come.
void SystemService::RequestInAppReviewForDebug() { StartRoutine(CoAndroidReview()); }

// Works in two steps: the first request yields a ReviewInfo, which the second needs to launch the
// prompt. Each step waits frame by frame until its callback sets done. Errors are logged and not
// passed on to the caller.
engine::Routine SystemService::CoAndroidReview() {
  if (!reviewService_) reviewService_ = std::make_unique<engine::ReviewService>();
  struct Answer {
    bool done = false;
    bool ok = false;
    engine::ReviewInfo info;
    std::string text;
  };
  // Shared with the callbacks, which may outlive a stopped routine.
  auto answer = std::make_shared<Answer>();
  reviewService_->RequestReviewFlow([answer](bool ok, const engine::ReviewInfo& info, const std::string& error) {
    answer->done = true;
    answer->ok = ok;
    answer->info = info;
    answer->text = error;
  });
  Debug::Log("CoAndroidReview: RequestReviewFlow()");
  while (!answer->done) co_await engine::NextFrame();
  if (!answer->ok) {
    Debug::LogError("RequestReviewFlow Error: " + answer->text);
    co_return;
  }
  auto launch = std::make_shared<Answer>();
  reviewService_->LaunchReviewFlow(answer->info, [launch](bool ok, const std::string& status) {
    launch->done = true;
    launch->ok = ok;
    launch->text = status;
  });
  Debug::Log("CoAndroidReview: LauncheReviewFlow()");
  while (!launch->done) co_await engine::NextFrame();
  if (!launch->ok) {
    Debug::LogError("LaunchReviewFlow Error: " + launch->text);
  } else {
    Debug::Log("CoAndroidReview end : " + launch->text);
  }
}

// The first successful call creates the window; later calls reuse it and restart it with the new
// tolerance. Without an overlay parent nothing is created, and a later call tries again.
void SystemService::InitNoConnectionWindow(float torrelanceSeconds) {
  if (!noConnectionWindow_) {
    engine::Transform* parent = OverlayParent("the no-connection window");
    if (!parent) return;
    NoConnectionWindow* w = nullptr;
    if (engine::Resources::Exists(NoConnectionWindow::kPrefabPath)) {
      if (auto* t = engine::Resources::Load<NoConnectionWindow>(NoConnectionWindow::kPrefabPath)) {
        w = engine::Instantiate(t, parent);
      }
    }
    // Built in code when the prefab is missing or does not load as this type.
    noConnectionWindow_ = w ? w : NoConnectionWindow::Create(parent);
  }
  noConnectionWindow_->ManualStart(torrelanceSeconds);
}

// The first match wins: the advertisement's button, then the review's, then the close button of a
// visible no-connection window.
engine::Button* SystemService::PressableOverlayButtonForDebug() const {
  if (adService) {
    if (engine::Button* b = adService->PressableButtonForDebug()) return b;
  }
  if (reviewService_) {
    if (engine::Button* b = reviewService_->AnswerButton()) return b;
  }
  if (NoConnectionWindow* w = noConnectionWindow_.get(); w && w->Visible()) return w->closeButton.get();
  return nullptr;
}

void SystemService::ReadBuildVersion() {
  // Zeroed first, so each failing path below leaves 0 and not a number from an earlier read.
  buildVersion_ = 0;
  // The build writes this text asset from the commit count.
  static constexpr const char* kBuildVersionFile = "Zorvane/buildVersion.txt";
  std::string path = engine::Resources::RawFilePath(kBuildVersionFile);
  std::ifstream in(path);
  if (path.empty() || !in) {
    Debug::Log("SystemService: no build number (Zorvane/buildVersion); BuildVersion is 0");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::size_t b = text.find_first_not_of(" \t\r\n");
  std::size_t e = text.find_last_not_of(" \t\r\n");
  int value = 0;
  if (b != std::string::npos) {
    // from_chars does not skip leading white space, hence the trimmed range: "1234\n" gives b = 0
    // and e = 3 and reads 1234. "12a" stops before the end and is rejected, as is a number too
    // large for int.
    auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e + 1, value);
    if (ec == std::errc() && ptr == text.data() + e + 1) {
      buildVersion_ = value;
      return;
    }
  }
  Debug::LogWarning("SystemService: the build number \"" + text + "\" is not a number; BuildVersion is 0");
}

}  // namespace Zorvane::HyperCasual
