#pragma once
// The one component through which the game reaches the service framework:
// start-up of the services, the framework's stored record, play and level
// time, level events, engine errors as analytics events, vibration and the
// debug hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/JsonRecord.h"
#include "engine/core/Log.h"
#include "engine/scene/Behaviour.h"
#include "framework/service/AbTest.h"
#include "framework/service/Analytics.h"
#include "framework/service/ResolutionSettings.h"
#include "framework/service/Vibrator.h"

namespace engine {
class ReviewService;
class Button;
class Canvas;
class Preferences;
class GameObject;
class Transform;
}  // namespace engine

namespace Zorvane {
class AdKeys;
}

namespace Zorvane::HyperCasual {

class AdService;
class AdjustWrapper;
class CpiTestKit;
class NoConnectionWindow;
class DebugMenuBase;
class FirebaseWrapper;
class FpsView;
class HiddenCommand;
class ISoundManagerHost;

class SystemService : public engine::Behaviour, public IVibrator {
  ZV_TYPE(SystemService, engine::Behaviour)

 public:
  static constexpr const char* kSaveDataKey = "Zorvane.HyperCasual.SystemService.SaveData";
  // Where the text of a stored record that could not be read is kept aside.
  static constexpr const char* kDamagedSaveDataKey = "Zorvane.HyperCasual.SystemService.SaveData.Damaged";
  // Where the game's own record is kept aside when it cannot be used as stored.
  static constexpr const char* kDamagedUserDataKey = "Zorvane.HyperCasual.SystemService.UserData.Damaged";

  // The framework's stored record; its field names are its JSON keys.
  struct SaveData {
    double totalPlayTime = 0;
    bool vibrationEnabled = true;
    bool soundEnabled = true;
    bool testGroupAssigned = false;
    bool reviewRequested = false;
    std::optional<std::vector<std::string>> testGroupValues;
    float urpDpi = 0;
    int msaa = 1;
    bool shadowCascadeEnabled = false;
    std::string firstOpenTime;
    std::string userData;
    float prevFps = 0;
    float prevUrpDpi = 0;
    int prevMsaa = 0;
    bool prevShadowCascadeEnabled = false;
    float dFpsPerReso = 0;

    SaveData() = default;
    SaveData(float density, bool cascade) : urpDpi(density), shadowCascadeEnabled(cascade) {}
    // Repairs a loaded record: msaa 0 becomes 1, urpDpi 0 the given density.
    void Verify(float density);
    static void Describe(engine::Fields<SaveData>& f);
  };

  // Settings.
  int reviewRequestTimeInSeconds = 1200;
  ResolutionSettings resolutionSettings;
  engine::Handle<HiddenCommand> hiddenCommand;
  engine::Handle<engine::Transform> canvasTransform;
  engine::Handle<DebugMenuBase> debugMenuPrefab;
  engine::Handle<engine::Canvas> canvas;
  engine::Handle<engine::Behaviour> soundManager;  // a sound manager host on the scene
  engine::Handle<engine::GameObject> levelButtonsRoot;
  engine::Handle<engine::Button> prevLevelButton;
  engine::Handle<engine::Button> nextLevelButton;
  engine::Handle<AdService> adService;  // none: one is added beside the service
  // Seconds without a connection before the no-connection window may show at
  // a level end; below 0 the window is not created.
  float noConnectionTorrelanceSeconds = -1;

  SystemService();
  ~SystemService() override;

  // Before ManualStart: the user's data folder (the event log and the install
  // date come from it) and the store. Unset, they are engine::DefaultDataDir()
  // and engine::Preferences::Instance().
  void SetDataDirectory(std::string dir);
  void SetPreferences(engine::Preferences* prefs) { prefs_ = prefs; }
  void SetSoundManager(ISoundManagerHost* soundManager) { soundManager_ = soundManager; }
  // The identifiers to use instead of AdKeys::Instantiate() (tests, tools).
  void SetAdKeys(std::unique_ptr<AdKeys> keys);

  void ManualStart(CpiTestKit* cpiTestKit, std::optional<ActiveEntries> abTestEntries,
                   std::function<void()> onTestGroupAssign = {});

  // A/B tests.
  AbTestValueList GetAbTestValueList() const;
  void InitializeAbTests(const ActiveEntries* entries);

  // User data: the game's record travels inside the framework record.
  template <engine::PlainRecord T>
  bool SaveUserData(const T& data) {
    std::string json;
    try {
      json = engine::JsonUtility::ToJson(data, true);
    } catch (const std::exception& e) {
      engine::Debug::LogException(std::string("SaveUserData: ") + e.what());
      return false;
    }
    return SaveUserDataJson(std::move(json));
  }
  // A record that cannot be read, or holds values that cannot be used, has
  // its text kept under kDamagedUserDataKey and a log line before play goes on.
  template <engine::PlainRecord T>
  T LoadUserData() const {
    if (saveData_.userData.empty()) {
      engine::Debug::Log("LoadUserData: no game record is stored; fresh progress starts");
      return T{};
    }
    std::string error;
    std::vector<std::string> problems;
    std::optional<T> loaded = engine::JsonUtility::FromJson<T>(saveData_.userData, &error, &problems);
    if (!loaded) {
      KeepDamagedUserData("cannot be read (" + error + "); fresh progress starts", true);
      return T{};
    }
    if (!problems.empty()) KeepDamagedUserData("has values that cannot be used as stored: " + Joined(problems), false);
    return *loaded;
  }
  // False when the record could not be stored (after ResetSaveData).
  bool SaveUserDataJson(std::string json);
  bool HasUserData() const { return !saveData_.userData.empty(); }

  // Level events.
  void OnLevelStart(bool sendEvent, bool enableOpaqueTextureThisLevelOnly);
  void OnLevelEnd(bool sendEvent);
  void OnPastLevelEnd(bool sendEvent);
  void OnLevelFail(bool sendEvent);
  void OnPastLevelFail(bool sendEvent);
  // Advertisements: pacing by the unpaused play timer, the review prompt once
  // per install, rewarded ads on request.
  bool WillShowInterstitial(float interval, float additionalTime) const;
  engine::Routine CoTryShowInterstitial(float interval, std::optional<std::string> placement);
  void ResetInterstitialTimer() { interstitialTimer_ = 0; }
  engine::Routine CoShowRewarded();
  void LoadRewarded();
  void HideBanner();
  void ShowMediationDebugger();
  void ShowCreativeDebugger();
  void RequestInAppReviewForDebug();
  // Loads a rewarded advertisement and shows it once ready (the debug menu).
  void ShowRewardedForDebug();
  void InitNoConnectionWindow(float torrelanceSeconds);
  bool InterstitialReady() const;
  bool RewardedReady() const;
  bool LastInterstitialShown() const { return lastInterstitialShown_; }
  bool LastRewardedReceived() const;
  // The button a finger would press now to get past a framework overlay (an
  // advertisement, the review dialog, the no-connection window); the
  // autoplay bot presses it.
  engine::Button* PressableOverlayButtonForDebug() const;
  int ReviewsRequested() const { return reviewsRequested_; }

  std::function<void()> OnPrevLevelButton;
  std::function<void()> OnNextLevelButton;

  // Stored record. Save is refused (false, logged) after ResetSaveData.
  bool Save();
  void ResetSaveData();
  void DeleteSaveData();
  const SaveData& Data() const { return saveData_; }

  std::int64_t GetInstallTimestamp();
  std::int64_t GetDirectoryCreateTimestamp(const std::string& path);

  // Resolution and quality tuning (SystemServiceResolution.cpp).
  // Applies a choice to the render settings; returns the density actually used.
  float ApplyResolution(float dpi, int msaa, bool shadowCascadeEnabled);
  // One tuning step from the mean frame time in milliseconds.
  void TryChangeResolution(double avgFrameTimeMs, bool downOnly);
  void TryApplyResolution(float newDpi, int newMsaa, bool newShadowCascadeEnabled, float fps);
  void UpResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const;
  void DownResolution(float& dpi, int& msaa, bool& shadowCascadeEnabled) const;
  float CalcDpiScore(float dpi, int msaa, bool shadowCascaded) const;
  float CalcResoScore(float fps, float dpi, int msaa, bool shadowCascaded, float maxFps) const;
  static int RoundUp4(int x) { return (x + 3) & ~3; }
  void SetShadowDistanceOverride(float value);
  void ClearShadowDistanceOverride();
  // The draw of the tuning step, in 0..1. Its own stream, so tuning leaves the
  // engine's random numbers (and so seeded runs) alone; tests set their own.
  void SetRandomSource(std::function<float()> source) { randomSource_ = std::move(source); }
  float PhysicalDpi() const { return physicalDpi_; }
  float ShadowDistanceOverride() const { return shadowDistanceOverride_; }
  // The pipeline asset the last ApplyResolution chose; none when the list was empty.
  engine::RenderSettings* ActiveUrpAsset() const { return activeUrpAsset_.get(); }

  // Debug hooks.
  void ShowDebugMenu();
  void SetEnableFpsView(bool enabled);
  void SetEnableLevelMoveDebug(bool enabled);
  void OnPurchase(const std::string& id, double price, const std::string& currencyCode,
                  const std::string& displayPrice);

  // Engine-facing handlers.
  void OnLogReceived(const std::string& logString, const std::string& stackTrace, engine::LogType type);
  void OnException(const std::string& logString, const std::string& stackTrace);
  void OnLowMemory();

  // IVibrator.
  bool HasVibrator() const override;
  bool VibrationEnabled() const override { return saveData_.vibrationEnabled; }
  void SetEnableVibration(bool enabled) override;
  void VibrateWeak() override;
  void VibrateStrong() override;

  // Read-only properties.
  ISoundManagerHost* SoundManager() const { return soundManager_; }
  IVibrator* Vibrator() { return this; }
  const std::string& LastError() const { return lastError_; }
  int BuildVersion() const { return buildVersion_; }
  float LevelTime() const { return levelTime_; }
  int LevelFrames() const { return levelFrames_; }
  bool HasHighPerformance() const { return saveData_.urpDpi >= physicalDpi_; }
  float ScreenDpi() const { return saveData_.urpDpi; }
  int MsaaSamples() const { return saveData_.msaa; }
  bool ShadowCascaded() const { return saveData_.shadowCascadeEnabled; }
  float InterstitialTimer() const { return interstitialTimer_; }
  bool AdPlaying() const;
  bool Started() const { return coStartDone_; }
  int PhysicalWidth() const { return physicalWidth_; }
  int PhysicalHeight() const { return physicalHeight_; }
  Analytics* GetAnalytics() { return analytics_.get(); }
  AdService* GetAdService() const { return adService.get(); }
  NoConnectionWindow* GetNoConnectionWindow() const { return noConnectionWindow_.get(); }
  engine::ReviewService* Review() const { return reviewService_.get(); }
  AdjustWrapper* Adjust() { return adjust_; }
  DebugMenuBase* DebugMenu() { return debugMenu_.get(); }
  FpsView* GetFpsView() { return fpsView_.get(); }

  // One per-frame step with this frame time (the engine's Update calls it).
  void Step(float dt);

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine CoStart();
  engine::Routine CoAndroidReview();
  engine::Routine CoShowRewardedWhenReady();
  void FadeOutForAd(float& master);
  void FadeBackAfterAd(float master);
  void ReadBuildVersion();
  engine::Preferences& Prefs() const;
  void KeepDamagedUserData(const std::string& what, bool unreadable) const;
  static std::string Joined(const std::vector<std::string>& problems);
  void QueueLevelEvent(EventType type, const char* customName, bool sendEvent);
  void TrySendAttribution();
  void UpdateOverlayCanvas();
  void WireLevelButtons();
  engine::Transform* OverlayParent(const char* what);
  void ApplyShadowDistance();
  float TuningRandomValue();

  SaveData saveData_;
  std::unique_ptr<Analytics> analytics_;
  std::shared_ptr<FirebaseWrapper> firebase_;
  std::unique_ptr<engine::ReviewService> reviewService_;
  engine::Handle<NoConnectionWindow> noConnectionWindow_;
  bool lastInterstitialShown_ = false;
  int reviewsRequested_ = 0;
  std::unique_ptr<AdKeys> adKeys_;
  AdjustWrapper* adjust_ = nullptr;
  std::unique_ptr<AdjustWrapper> ownAdjust_;  // when no CPI kit was given
  ISoundManagerHost* soundManager_ = nullptr;
  engine::Preferences* prefs_ = nullptr;
  std::string dataDirectory_;
  engine::Handle<DebugMenuBase> debugMenu_;
  engine::Handle<FpsView> fpsView_;
  std::string lastError_;
  int buildVersion_ = 0;
  bool attributionSent_ = false;
  bool coStartDone_ = false;
  float levelTime_ = 0;
  int levelFrames_ = 0;
  int physicalWidth_ = 0;
  int physicalHeight_ = 0;
  float physicalDpi_ = 0;
  float interstitialTimer_ = 0;
  float shadowDistanceOverride_ = 0;
  std::optional<ActiveEntries> lastSetAbTestEntries_;
  bool onceSaveDataReseted_ = false;
  engine::Handle<engine::RenderSettings> activeUrpAsset_;
  std::function<float()> randomSource_;
  bool inException_ = false;
  int logListener_ = 0;
};

}  // namespace Zorvane::HyperCasual
