/*
 * Runs the framework's services behind one object: it loads and saves the player record, starts
 * attribution, ads and analytics, and drives them per frame. ManualStart must come first: it makes
 * analytics_, without which Update returns at once, loads the record and starts CoStart, which
 * waits for the ad service before it connects analytics. Step advances the play and level counters
 * that the level events report and OnLevelStart resets. Most parts share saveData_, which Save
 * writes to the preferences. Log messages come back through a listener, which turns exceptions
 * into analytics events.
 */
#include "framework/service/SystemService.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/platform/DataDir.h"
#include "engine/platform/FileTimes.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Screen.h"
#include "engine/platform/services/ReviewService.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "framework/service/AdKeys.h"
#include "framework/service/AdService.h"
#include "framework/service/Attribution.h"
#include "framework/service/DebugMenu.h"
#include "framework/service/EventLog.h"
#include "framework/service/FirebaseWrapper.h"
#include "framework/service/HiddenCommand.h"
#include "framework/service/ISoundManagerHost.h"
#include "framework/service/NoConnectionWindow.h"

namespace Zorvane::HyperCasual {

using engine::Debug;

namespace {
// A stored record of any size is logged at a size a log can hold.
std::string Shortened(const std::string& text) {
  constexpr std::size_t kShown = 4096;
  // The limit counts bytes: a text of 5000 bytes is cut to its first 4096, and the note then gives
  // 5000 as the full size.
  if (text.size() <= kShown) return text;
  return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " bytes in all)";
}
}  // namespace

void ResolutionSettings::Describe(engine::Fields<ResolutionSettings>& f) {
  f.Field("urpAssets", &ResolutionSettings::urpAssets)
      .Field("defaultUrpDpi", &ResolutionSettings::defaultUrpDpi)
      .Field("resolutionPremium", &ResolutionSettings::resolutionPremium)
      .Field("shadowDistanceCasceded", &ResolutionSettings::shadowDistanceCasceded)
      .Field("shadowDistanceNonCasceded", &ResolutionSettings::shadowDistanceNonCasceded)
      .Field("minVmin", &ResolutionSettings::minVmin)
      .Field("shadowCascadeEnabled", &ResolutionSettings::shadowCascadeEnabled)
      .Field("resolutionUpdateTimeThreshold", &ResolutionSettings::resolutionUpdateTimeThreshold)
      .Field("fpsResoRatioUpdate", &ResolutionSettings::fpsResoRatioUpdate)
      .Field("resoScorePower", &ResolutionSettings::resoScorePower)
      .Field("resoScoreMsaaPower", &ResolutionSettings::resoScoreMsaaPower)
      .Field("resoScoreCascadeFactor", &ResolutionSettings::resoScoreCascadeFactor);
}

// Ties the record's members to the names they are stored under. Renaming one here would leave
// values already stored under the old name unread.
void SystemService::SaveData::Describe(engine::Fields<SaveData>& f) {
  f.Field("totalPlayTime", &SaveData::totalPlayTime)
      .Field("vibrationEnabled", &SaveData::vibrationEnabled)
      .Field("soundEnabled", &SaveData::soundEnabled)
      .Field("testGroupAssigned", &SaveData::testGroupAssigned)
      .Field("reviewRequested", &SaveData::reviewRequested)
      .Field("testGroupValues", &SaveData::testGroupValues)
      .Field("urpDpi", &SaveData::urpDpi)
      .Field("msaa", &SaveData::msaa)
      .Field("shadowCascadeEnabled", &SaveData::shadowCascadeEnabled)
      .Field("firstOpenTime", &SaveData::firstOpenTime)
      .Field("userData", &SaveData::userData)
      .Field("prevFps", &SaveData::prevFps)
      .Field("prevUrpDpi", &SaveData::prevUrpDpi)
      .Field("prevMsaa", &SaveData::prevMsaa)
      .Field("prevShadowCascadeEnabled", &SaveData::prevShadowCascadeEnabled)
      .Field("dFpsPerReso", &SaveData::dFpsPerReso);
}

// Zero is taken as "not set" in a loaded record, and replaced by one sample and the default
// density before ApplyResolution uses them.
void SystemService::SaveData::Verify(float density) {
  if (msaa == 0) msaa = 1;
  if (urpDpi == 0) urpDpi = density;
}

void SystemService::Describe(engine::Fields<SystemService>& f) {
  f.Field("reviewRequestTimeInSeconds", &SystemService::reviewRequestTimeInSeconds)
      .Field("resolutionSettings", &SystemService::resolutionSettings)
      .Field("hiddenCommand", &SystemService::hiddenCommand)
      .Field("soundManager", &SystemService::soundManager)
      .Field("canvasTransform", &SystemService::canvasTransform)
      .Field("debugMenuPrefab", &SystemService::debugMenuPrefab)
      .Field("canvas", &SystemService::canvas)
      .Field("levelButtonsRoot", &SystemService::levelButtonsRoot)
      .Field("prevLevelButton", &SystemService::prevLevelButton)
      .Field("nextLevelButton", &SystemService::nextLevelButton)
      .Field("adService", &SystemService::adService)
      .Field("noConnectionTorrelanceSeconds", &SystemService::noConnectionTorrelanceSeconds)
      .Method("ShowDebugMenu", &SystemService::ShowDebugMenu)
      .Method("SetEnableFpsView", &SystemService::SetEnableFpsView)
      .Method("SetEnableLevelMoveDebug", &SystemService::SetEnableLevelMoveDebug)
      .Method("RequestInAppReviewForDebug", &SystemService::RequestInAppReviewForDebug)
      .Method("ShowRewardedForDebug", &SystemService::ShowRewardedForDebug)
      .Method("HideBanner", &SystemService::HideBanner);
}
ZV_DEFINE_TYPE(SystemService)

SystemService::SystemService() = default;

SystemService::~SystemService() {
  // The listener captures this object, so it must be gone before the object is. OnDestroy sets the
  // id to 0, which keeps the destructor from removing it a second time.
  if (logListener_) Debug::RemoveListener(logListener_);
}

void SystemService::OnDestroy() {
  if (logListener_) Debug::RemoveListener(logListener_);
  logListener_ = 0;
}

// The folder serves both the event log and the install time search. Set it before ManualStart,
// which may queue the first-open event with the install time found there. An empty string returns
// both to the engine's data folder.
void SystemService::SetDataDirectory(std::string dir) {
  dataDirectory_ = std::move(dir);
  LocalEventLog::SetDirectory(dataDirectory_);
}

// Keys handed over before CoStart runs are used as they are; otherwise CoStart makes its own.
void SystemService::SetAdKeys(std::unique_ptr<AdKeys> keys) { adKeys_ = std::move(keys); }

engine::Preferences& SystemService::Prefs() const {
  return prefs_ ? *prefs_ : engine::Preferences::Instance();
}

// ---- start-up -------------------------------------------------------------

void SystemService::ManualStart(CpiTestKit* cpiTestKit, std::optional<ActiveEntries> abTestEntries,
                                std::function<void()> onTestGroupAssign) {
  // Kept beyond start-up because ResetSaveData draws the test groups again from the same entries.
  lastSetAbTestEntries_ = std::move(abTestEntries);
  // The scene handle holds a general engine object, so the interface is found by a cast. An object
  // that does not implement it gives null, and the sound calls are then skipped.
  if (!soundManager_) soundManager_ = dynamic_cast<ISoundManagerHost*>(soundManager.get());

  if (cpiTestKit) {
    cpiTestKit->EnsureStarted();
    adjust_ = cpiTestKit->GetAdjustWrapper();
  } else {
    // Without a kit the attribution connection still has to exist.
    Debug::LogWarning("SystemService.ManualStart: no CpiTestKit; starting an attribution wrapper of its own");
    ownAdjust_ = std::make_unique<AdjustWrapper>();
    ownAdjust_->ManualStart();
    adjust_ = ownAdjust_.get();
  }
  // Made before the record is loaded, because a fresh record adds its first-open event further
  // down.
  analytics_ = std::make_unique<Analytics>(adjust_);

  // Adding a half before the cut rounds to the nearest whole rate: 59.94 gives 60.
  int target = static_cast<int>(static_cast<float>(engine::Screen::refreshRate()) + 0.5f);
  // A screen that reports no rate (headless) leaves the platform's pacing alone.
  if (target > 0) engine::Time::SetTargetFrameRate(target);
  Debug::Log("SystemService.ManualStart: refreshRate=" + std::to_string(target));

  physicalWidth_ = engine::Screen::width();
  physicalHeight_ = engine::Screen::height();
  physicalDpi_ = engine::Screen::dpi();

  if (HiddenCommand* hc = hiddenCommand.get()) hc->onMatch = [this] { ShowDebugMenu(); };

  const float defaultDpi = resolutionSettings.defaultUrpDpi;
  std::string stored;
  // The kind decides how the text is judged: text and blob are parsed, a missing key quietly means
  // a new player, and other kinds set an error that skips the parse.
  const engine::Preferences::Stored kind = Prefs().GetAny(kSaveDataKey, stored);
  Debug::Log("SaveData: " + Shortened(stored));
  std::optional<SaveData> loaded;
  std::string error;
  if (kind == engine::Preferences::Stored::Blob) {
    Debug::LogWarning(std::string("SystemService: the stored SaveData is a blob; it is read as text"));
  } else if (kind != engine::Preferences::Stored::Text && kind != engine::Preferences::Stored::Missing) {
    error = "it is stored as a number or null, not as text";
  }
  if (!stored.empty() && error.empty()) {
    std::vector<std::string> problems;
    loaded = engine::JsonUtility::FromJson<SaveData>(stored, &error, &problems);
    if (loaded) {
      loaded->Verify(defaultDpi);
      // The record as a whole could be read, but single values could not. The original text is set
      // aside because the next Save writes the defaults over them.
      if (!problems.empty()) {
        Prefs().SetString(kDamagedSaveDataKey, stored);
        Debug::LogWarning("SystemService: the stored SaveData has values that cannot be used as stored (" +
                          Joined(problems) + "); they keep their defaults. The text as stored is kept under " +
                          kDamagedSaveDataKey);
      }
    }
  }
  // An empty text under an existing key also ends here: it is not parsed, yet it is not a missing
  // record either.
  if (!loaded && kind != engine::Preferences::Stored::Missing) {
    // Keep the damaged text aside: it holds the game's progress, which the
    // fresh record is about to overwrite.
    Prefs().SetString(kDamagedSaveDataKey, stored);
    Debug::LogException("SystemService: the stored SaveData cannot be read (" + error +
                        "); starting with a fresh record. The old text (" + std::to_string(stored.size()) +
                        " bytes) is kept under " + kDamagedSaveDataKey);
  } else if (!loaded) {
    Debug::Log("SystemService: no stored SaveData; starting with a fresh record");
  }
  if (loaded) {
    saveData_ = std::move(*loaded);
  } else {
    saveData_ = SaveData(defaultDpi, false);
    saveData_.firstOpenTime = engine::UtcNowText();
    std::int64_t installTime = GetInstallTimestamp();
    analytics_->AddEvent("zv_first_open", {Param("install_time", installTime)});
  }
  // Readers hold the list itself; it exists from here on.
  if (!saveData_.testGroupValues) saveData_.testGroupValues.emplace();

  float applied = ApplyResolution(saveData_.urpDpi, saveData_.msaa, saveData_.shadowCascadeEnabled);
  // The density really applied can differ from the stored one; it is written back so that the
  // record matches what is on screen.
  if (applied != saveData_.urpDpi) {
    saveData_.urpDpi = applied;
    Save();
  }

  // The draw happens once per record. InitializeAbTests saves the flag, so later launches keep
  // their groups and do not call onTestGroupAssign.
  if (!saveData_.testGroupAssigned) {
    InitializeAbTests(lastSetAbTestEntries_ ? &*lastSetAbTestEntries_ : nullptr);
    if (onTestGroupAssign) onTestGroupAssign();
  }

  // The check keeps a repeated start from adding a second listener. Since it is added this late,
  // messages logged while the record was loading are neither kept in lastError_ nor sent as
  // events.
  if (!logListener_) {
    logListener_ = Debug::AddListener(
        [this](const engine::LogMessage& m) { OnLogReceived(m.message, m.stackTrace, m.type); });
  }
  // Low memory has no source on desktop; a platform that has one calls OnLowMemory.

  WireLevelButtons();
  // Authored level buttons start hidden and appear through SetEnableLevelMoveDebug.
  if (engine::GameObject* root = levelButtonsRoot.get()) root->SetActive(false);

  if (soundManager_) soundManager_->ManualStart();

  // A negative tolerance turns the no-connection window off altogether.
  if (noConnectionTorrelanceSeconds >= 0) InitNoConnectionWindow(noConnectionTorrelanceSeconds);
  engine::RunReport::Set("reviewsRequested", reviewsRequested_);
  // The rest of the start-up has to wait for the ad service, so it goes on as a routine after this
  // call returns.
  StartRoutine(CoStart());
}

// The second half of the start-up, in a fixed order: ads first, then attribution, the analytics
// connection and the user properties.
engine::Routine SystemService::CoStart() {
  if (!adKeys_) adKeys_ = AdKeys::Instantiate();
  if (!adService) adService = gameObject()->AddComponent<AdService>();
  if (engine::Transform* parent = canvasTransform.get()) adService->EnsureEmergencyButton(parent);
  // Nothing below runs until the ad service has finished starting. The region check for the
  // analytics connection is asked of the service only after that.
  co_await adService->CoStart(*this, *analytics_, *adKeys_);

  if (adjust_) adjust_->OnMaxSdkInitialized();

  // When the ad service reports China, the connection is a dummy that never becomes ready.
  firebase_ = std::make_shared<FirebaseWrapper>(adService && adService->IsInChina());
  analytics_->SetFirebase(firebase_);

  UserProperty props;
  const std::vector<std::string>& values = *saveData_.testGroupValues;
  // Groups are named by their position: the values "A" and "B" become test_group_0 = A and
  // test_group_1 = B. Reordering the groups would change what each property means.
  for (std::size_t i = 0; i < values.size(); ++i) props.Pairs.emplace_back("test_group_" + std::to_string(i), values[i]);
  analytics_->SetUserProperty(std::move(props));

  ReadBuildVersion();
  // Set last, so a true value means the connection and the user properties are in place.
  coStartDone_ = true;
}

// ---- A/B tests --------------------------------------------------------------

AbTestValueList SystemService::GetAbTestValueList() const {
  // Null is passed while the record has no list, which is possible before ManualStart has filled
  // it in.
  return AbTestValueList(saveData_.testGroupValues ? &*saveData_.testGroupValues : nullptr);
}

// Draws into the record's own list, then marks it as assigned and saves at once, so that a restart
// does not draw again. The mark is set even when the entries are null.
void SystemService::InitializeAbTests(const ActiveEntries* entries) {
  AbTestDraw::InitializeAbTests(entries, saveData_.testGroupValues);
  saveData_.testGroupAssigned = true;
  Save();
}

// ---- stored record ----------------------------------------------------------

void SystemService::KeepDamagedUserData(const std::string& what, bool unreadable) const {
  // The game's own text is copied to a separate key, so a later SaveUserDataJson can replace
  // userData without losing it.
  Prefs().SetString(kDamagedUserDataKey, saveData_.userData);
  std::string line = "LoadUserData: the game's record " + what + ". Its text (" +
                     std::to_string(saveData_.userData.size()) + " bytes) is kept under " + kDamagedUserDataKey;
  // An unreadable record is logged as an exception, as any failed read is.
  if (unreadable) {
    Debug::LogException(line);
  } else {
    Debug::LogWarning(line);
  }
}

std::string SystemService::Joined(const std::vector<std::string>& problems) {
  std::string out;
  // At most eight problems are spelled out: with ten, the text ends in "; and 2 more".
  for (std::size_t i = 0; i < problems.size() && i < 8; ++i) out += (i ? "; " : "") + problems[i];
  if (problems.size() > 8) out += "; and " + std::to_string(problems.size() - 8) + " more";
  return out;
}

// The game's progress travels as text inside the service's record, so this writes the whole
// record. False means that nothing was stored.
bool SystemService::SaveUserDataJson(std::string json) {
  saveData_.userData = std::move(json);
  return Save();
}

bool SystemService::Save() {
  // After a reset the running game may still hold the old progress and try to store it. Refusing
  // to save until the restart keeps the fresh record intact.
  if (onceSaveDataReseted_) {
    Debug::LogError("SaveData has been reseted. REBOOT APPLICATION. Save() is ignored.");
    return false;
  }
  Prefs().SetString(kSaveDataKey, engine::JsonUtility::ToJson(saveData_));
  Prefs().Save();
  return true;
}

// Replaces the record with a fresh one and draws new test groups, then blocks further saves.
// Without entries from ManualStart there is nothing to draw from, so the call is ignored.
void SystemService::ResetSaveData() {
  if (!lastSetAbTestEntries_) {
    Debug::LogError("No AB TestEntries Set. ResetSaveData() is ignored.");
    return;
  }
  // The block is lifted for a moment because InitializeAbTests has to get through Save. This also
  // lets a second reset in the same run work.
  onceSaveDataReseted_ = false;
  saveData_ = SaveData(resolutionSettings.defaultUrpDpi, false);
  saveData_.testGroupValues.emplace();
  InitializeAbTests(&*lastSetAbTestEntries_);
  Debug::LogWarning("SaveData has been reseted. REBOOT APPLICATION.");
  onceSaveDataReseted_ = true;
}

// Removes the stored text only. The record in memory stays, and a later Save stores it again.
void SystemService::DeleteSaveData() { Prefs().DeleteKey(kSaveDataKey); }

// ---- install time -------------------------------------------------------------

std::int64_t SystemService::GetDirectoryCreateTimestamp(const std::string& path) {
  Debug::Log("GetDirectoryCreateTimestamp : " + path);
  try {
    std::optional<std::int64_t> created = engine::DirectoryCreationTime(path);
    // 0 stands for "not known", and GetInstallTimestamp skips it.
    if (!created) return 0;
    // Scaled up by a million: 1700000000 becomes 1700000000000000.
    std::int64_t result = *created * 1000000;
    Debug::Log("\t" + engine::FormatUtcDateTime(*created) + " -> " + std::to_string(result));
    return result;
  } catch (const std::exception& e) {
    Debug::LogException(std::string("GetDirectoryCreateTimestamp: ") + e.what());
    return 0;
  }
}

std::int64_t SystemService::GetInstallTimestamp() {
  // The search starts from the largest value so that a known time is lower. If no folder has a
  // known time, this value is returned.
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  try {
    namespace fs = std::filesystem;
    const std::string dataPath = dataDirectory_.empty() ? engine::DataDir() : dataDirectory_;
    const std::string streamingPath = engine::Resources::Root();
    auto parent = [](const std::string& p) { return fs::path(p).lexically_normal().parent_path().string(); };
    // The oldest of the four folders is taken as the install time. A folder that appears twice
    // does no harm to a minimum.
    for (const std::string& p : {parent(dataPath), parent(streamingPath), dataPath, streamingPath}) {
      if (p.empty()) continue;
      std::int64_t t = GetDirectoryCreateTimestamp(p);
      if (t != 0 && t < best) best = t;
    }
  } catch (const std::exception& e) {
    Debug::LogException(std::string("GetInstallTimestamp: ") + e.what());
  }
  return best;
}

// ---- per frame ------------------------------------------------------------------

void SystemService::Update() {
  if (!analytics_) return;  // not started yet
  // Unscaled time keeps the counters running while the game's time scale is 0. The cap keeps a
  // long stall from counting in full: with a maximum of 0.3, a gap of 5 seconds adds 0.3.
  Step(std::min(engine::Time::unscaledDeltaTime(), engine::Time::maximumDeltaTime()));
}

void SystemService::Step(float dt) {
  if (soundManager_) soundManager_->ManualUpdate(dt);
  // While an ad plays, the play time, the level counters and the interstitial timer stand still,
  // so an ad neither counts as play nor spoils the average frame time.
  if (!AdPlaying()) {
    saveData_.totalPlayTime += dt;
    const float threshold = resolutionSettings.resolutionUpdateTimeThreshold;
    // True only in the frame that crosses the threshold. With a threshold of 8, a level time of
    // 7.99 and a dt of 0.02, 7.99 < 8 <= 8.01 holds; the next frame starts at 8.01 and fails. The
    // average covers the frames before this one: 7.99 seconds over 479 frames give about 16.7 ms.
    if (levelTime_ < threshold && threshold <= levelTime_ + dt && levelFrames_ > 0) {
      TryChangeResolution(static_cast<double>(levelTime_) * 1000.0 / levelFrames_, true);
    }
    levelTime_ += dt;
    levelFrames_ += 1;
    interstitialTimer_ += dt;
  }
  if (adService) adService->ManualUpdate(dt);
  analytics_->TrySend();
  if (NoConnectionWindow* w = noConnectionWindow_.get()) w->ManualUpdate(dt);
  // Comes after the ad service and the connection window, so the canvas follows what they showed
  // or hid in this frame.
  UpdateOverlayCanvas();
  TrySendAttribution();
}

bool SystemService::AdPlaying() const { return adService && adService->Playing(); }

// Keeps the shared canvas enabled just while at least one overlay is showing. An overlay that
// hides itself needs no call of its own, since the next Step switches the canvas off.
void SystemService::UpdateOverlayCanvas() {
  engine::Canvas* c = canvas.get();
  if (!c) return;
  bool show = (adService && adService->AnyVisible()) || (noConnectionWindow_ && noConnectionWindow_->Visible()) ||
              (debugMenu_ && debugMenu_->Visible()) ||
              (levelButtonsRoot && levelButtonsRoot->activeSelf()) || (fpsView_ && fpsView_->Visible());
  if (c->enabled() != show) c->SetEnabled(show);
}

void SystemService::TrySendAttribution() {
  // The attribution can arrive long after the start, so it is polled each frame until it is there.
  if (attributionSent_ || !adjust_ || !adjust_->Attribution()) return;
  // Set before the event is added, so it goes out at most once for this object.
  attributionSent_ = true;
  const AttributionInfo& a = *adjust_->Attribution();
  // A missing cost amount is sent as 0.0, so the parameter is present either way.
  analytics_->AddEvent("zv_attribution", {
                                             Param("attr_ad_id", a.AdId),
                                             Param("attr_network", a.Network),
                                             Param("attr_ad_group", a.AdGroup),
                                             Param("attr_campaign", a.Campaign),
                                             Param("attr_creative", a.Creative),
                                             Param("attr_click_label", a.ClickLabel),
                                             Param("attr_tracker_name", a.TrackerName),
                                             Param("attr_tracker_token", a.TrackerToken),
                                             Param("attr_cost_type", a.CostType),
                                             Param("attr_cost_amount", a.CostAmount.value_or(0.0)),
                                             Param("attr_cost_currency", a.CostCurrency),
                                             Param("attr_fb_install_referrer", a.FbInstallReferrer),
                                         });
  Debug::Log(a.ToString());
}

// ---- level events ---------------------------------------------------------------

void SystemService::OnLevelStart(bool sendEvent, bool /*enableOpaqueTextureThisLevelOnly*/) {
  // A level that reached the threshold is judged again by its whole average; a shorter one is too
  // brief to judge. This must happen before the counters are cleared below, since the average is
  // made from them.
  if (levelTime_ >= resolutionSettings.resolutionUpdateTimeThreshold && levelFrames_ > 0) {
    TryChangeResolution(static_cast<double>(levelTime_) * 1000.0 / levelFrames_, false);
  }
  levelTime_ = 0;
  levelFrames_ = 0;
  if (sendEvent && analytics_) analytics_->AddEvent(EventType::LevelStart, {Param("total_play_time", saveData_.totalPlayTime)});
  Save();
  // Our renderer has no camera opaque texture to switch.
}

// Shared body of the level end and fail events. It reads the counters without clearing them, so
// several events in one level report the time since the same OnLevelStart. A Custom type needs a
// customName that is not null.
void SystemService::QueueLevelEvent(EventType type, const char* customName, bool sendEvent) {
  if (!sendEvent || !analytics_) return;
  // 32-bit division, as the frame time is measured; no frames yet gives 0, not NaN.
  float avg = levelFrames_ > 0 ? levelTime_ / static_cast<float>(levelFrames_) : 0.0f;
  // For example, 30 seconds over 1500 frames are sent as a level_time of 30 and an avg_frame_time
  // of 0.02.
  std::vector<Param> params{Param("level_time", static_cast<double>(levelTime_)),
                            Param("avg_frame_time", static_cast<double>(avg)),
                            Param("total_play_time", saveData_.totalPlayTime)};
  if (type == EventType::Custom) {
    analytics_->AddEvent(std::string(customName), std::move(params));
  } else {
    analytics_->AddEvent(type, std::move(params));
  }
}

void SystemService::OnLevelEnd(bool sendEvent) { QueueLevelEvent(EventType::LevelEnd, nullptr, sendEvent); }
void SystemService::OnPastLevelEnd(bool sendEvent) {
  QueueLevelEvent(EventType::Custom, "zv_past_level_end", sendEvent);
}
void SystemService::OnLevelFail(bool sendEvent) { QueueLevelEvent(EventType::Custom, "zv_level_fail", sendEvent); }
void SystemService::OnPastLevelFail(bool sendEvent) {
  QueueLevelEvent(EventType::Custom, "zv_past_level_fail", sendEvent);
}

void SystemService::OnPurchase(const std::string& id, double price, const std::string& currencyCode,
                               const std::string& displayPrice) {
  if (analytics_) analytics_->AddPurchaseEvent(PurchaseItem{id, price, currencyCode, displayPrice});
}

// ---- engine log hooks -----------------------------------------------------------

void SystemService::OnLogReceived(const std::string& logString, const std::string& stackTrace, engine::LogType type) {
  // Errors are only remembered, for the debug read-out. Exceptions are also sent to analytics, and
  // other message types are ignored.
  if (type == engine::LogType::Error) {
    lastError_ = logString;
  } else if (type == engine::LogType::Exception) {
    lastError_ = logString;
    OnException(logString, stackTrace);
  }
}

// Splits the stack trace into at most eight parameters, trace1 to trace8, and leaves out empty
// lines. A trace of ten lines gives seven pieces of one line each, and the eighth holds lines
// eight to ten.
void SystemService::OnException(const std::string& logString, const std::string& stackTrace) {
  // An exception raised while reporting one is not reported again (no loop).
  if (inException_ || !analytics_) return;
  inException_ = true;
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < stackTrace.size()) {
    if (pieces.size() == 7) {
      // The eighth piece holds the rest, from its first non-empty line on.
      std::size_t start = stackTrace.find_first_not_of('\n', pos);
      if (start != std::string::npos) pieces.push_back(stackTrace.substr(start));
      break;
    }
    std::size_t nl = stackTrace.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then moves past the size and
    // the loop ends.
    std::size_t end = nl == std::string::npos ? stackTrace.size() : nl;
    if (end > pos) pieces.push_back(stackTrace.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<Param> params{Param("message", logString)};
  std::string text = "Send Error to Firebase: " + logString + "\n";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string name = "trace" + std::to_string(i + 1);
    text += "\t" + name + ": " + pieces[i] + "\n";
    params.emplace_back(std::move(name), std::string_view(pieces[i]));
  }
  // Logged as an error, not as an exception, because OnLogReceived would pass an exception back to
  // this method.
  Debug::LogError(text);
  analytics_->AddEvent("zv_exception", std::move(params));
  inException_ = false;
}

void SystemService::OnLowMemory() { engine::Resources::UnloadUnusedAssets(); }

// ---- debug hooks ----------------------------------------------------------------

void SystemService::WireLevelButtons() {
  if (engine::Button* b = prevLevelButton.get()) {
    // The callback is looked up at the click, not now, so the game may set or change it after the
    // buttons are wired.
    b->onClick.AddListener([this] {
      if (OnPrevLevelButton) OnPrevLevelButton();
    });
  }
  if (engine::Button* b = nextLevelButton.get()) {
    b->onClick.AddListener([this] {
      if (OnNextLevelButton) OnNextLevelButton();
    });
  }
}

// Looks up where overlays are attached. Callers stop on null, and the warning says which overlay
// could not be shown.
engine::Transform* SystemService::OverlayParent(const char* what) {
  engine::Transform* parent = canvasTransform.get();
  if (!parent) Debug::LogWarning(std::string("SystemService: no canvasTransform; cannot show ") + what);
  return parent;
}

void SystemService::ShowDebugMenu() {
  // The menu is made on the first request and kept, so ManualStart runs once for it while Show
  // runs at each request.
  if (!debugMenu_) {
    engine::Transform* parent = OverlayParent("the debug menu");
    if (!parent) return;
    // An authored template takes precedence over the menu built in code.
    DebugMenuBase* menu = debugMenuPrefab ? engine::Instantiate(debugMenuPrefab.get(), parent) : DebugMenu::Create(parent);
    if (!menu) return;
    debugMenu_ = menu;
    menu->ManualStart(*this);
  }
  debugMenu_->Show();
  // Done here so that the menu's canvas is on without waiting for the next Step.
  UpdateOverlayCanvas();
}

void SystemService::SetEnableFpsView(bool enabled) {
  // Switching off never builds a view; it hides one that exists.
  if (!enabled) {
    if (fpsView_) fpsView_->Hide();
    return;
  }
  if (!fpsView_) {
    engine::Transform* parent = OverlayParent("the FPS view");
    if (!parent) return;
    static constexpr const char* kFpsViewPath = "Zorvane/Prefabs/FpsView";
    FpsView* view = nullptr;
    if (engine::Resources::Exists(kFpsViewPath)) {
      if (FpsView* t = engine::Resources::Load<FpsView>(kFpsViewPath)) view = engine::Instantiate(t, parent);
    }
    // The template is optional: if it is absent or cannot be loaded or copied, the view is built
    // in code.
    fpsView_ = view ? view : FpsView::Create(parent);
  }
  fpsView_->Show(*this);
  UpdateOverlayCanvas();
}

void SystemService::SetEnableLevelMoveDebug(bool enabled) {
  // Buttons are built only when switched on for the first time and none were authored. Authored
  // ones were wired in ManualStart, and wiring them again would run the callback twice per click.
  if (!levelButtonsRoot && enabled) {
    engine::Transform* parent = OverlayParent("the level buttons");
    if (!parent) return;
    engine::Button* prev = nullptr;
    engine::Button* next = nullptr;
    levelButtonsRoot = CreateLevelButtons(parent, &prev, &next);
    prevLevelButton = prev;
    nextLevelButton = next;
    WireLevelButtons();
  }
  if (engine::GameObject* root = levelButtonsRoot.get()) root->SetActive(enabled);
  UpdateOverlayCanvas();
}

// ---- vibration ------------------------------------------------------------------

bool SystemService::HasVibrator() const { return ::Zorvane::Vibrator::Instance().Enabled(); }

void SystemService::SetEnableVibration(bool enabled) {
  // The choice is stored at once, and the vibrate calls read it each time, so it takes effect from
  // the next one.
  saveData_.vibrationEnabled = enabled;
  Save();
}

void SystemService::VibrateWeak() {
  if (saveData_.vibrationEnabled) ::Zorvane::Vibrator::Instance().Vibrate(16);
}

void SystemService::VibrateStrong() {
  if (saveData_.vibrationEnabled) ::Zorvane::Vibrator::Instance().Vibrate(125);
}

}  // namespace Zorvane::HyperCasual
