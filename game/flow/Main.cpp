/*
 * Runs the game from start to the endless chain of levels. Start reads the assigned test values,
 * picks the level table, repairs the save and builds the weapon list; Update then keeps one
 * CoLevel routine alive, which loads a level, warms up its physics, waits for its end and moves
 * the index on. Update and FixedUpdate drive the level, or the weapon rack while that is open. The
 * save record and weapon list are shared by pointer with the level and the rack, so they must stay
 * in place while either runs. Without a table or system service, neither update does anything.
 */
#include "game/flow/Main.h"

#include "game/ragdoll/ActiveRagdollPartBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "framework/input/FullScreenInputHandler.h"
#include "framework/service/Attribution.h"
#include "framework/service/BrowserAnalytics.h"
#include "framework/service/SystemService.h"
#include "framework/ui/LevelComplete.h"
#include "game/camera/CameraControllerBrain.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/MoneySystem.h"
#include "game/economy/RewardDataBase.h"
#include "game/economy/RewardPanel.h"
#include "game/economy/WeaponList.h"
#include "game/economy/WeaponSelect.h"
#include "game/economy/WeaponSelectPanel.h"
#include "game/flow/Level.h"
#include "game/flow/LevelTable.h"
#include "game/flow/TimeManager.h"

namespace game {
namespace {

// "A/B" gives "A"; a name without a slash is returned whole.
std::string FirstPart(const std::string& name) {
  auto slash = name.find('/');
  return slash == std::string::npos ? name : name.substr(0, slash);
}

void Show(engine::Component* c, bool shown) {
  if (c) c->gameObject()->SetActive(shown);
}

}  // namespace

ZV_DEFINE_TYPE(Main)
void Main::Describe(engine::Fields<Main>& f) {
  f.Field("mainUi", &Main::mainUi)
      .Field("levelComplete", &Main::levelComplete)
      .Field("rewardPanel", &Main::rewardPanel)
      .Field("weaponSelectPanel", &Main::weaponSelectPanel)
      .Field("weaponSelectUI", &Main::weaponSelectUI)
      .Field("dragGuidePanel", &Main::dragGuidePanel)
      .Field("inputHandler", &Main::inputHandler)
      .Field("timeManager", &Main::timeManager)
      .Field("moneySystem", &Main::moneySystem)
      .Field("cpiTestKit", &Main::cpiTestKit)
      .Field("webglCpiTestKit", &Main::webglCpiTestKit)
      .Field("systemService", &Main::systemService);
}

Main::Main() = default;
Main::~Main() {
  // The collector's lambda captures this object, so it must not stay registered once the object is
  // gone.
  if (reportCollector_) engine::RunReport::RemoveCollector(reportCollector_);
}

// 59.94 gives 60, 60.5 gives 60 and 61.5 gives 62.
int Main::TargetFrameRateFor(double refreshRate) {
  // To nearest, halves to even (the default rounding).
  return static_cast<int>(std::nearbyint(static_cast<float>(refreshRate)));
}

// The version is read as a decimal number from the first three characters of the table name, so
// "046HA" gives 46. An empty or non-numeric start makes stoi throw, and the mode then counts as
// off.
bool Main::IsActiveWeaponSelectLevel() const {
  const std::string name = _levelTable ? _levelTable->name() : std::string();
  int v = 0;
  try {
    v = std::stoi(name.substr(0, 3));
  } catch (const std::exception&) {
    engine::Debug::LogException("the level table name \"" + name + "\" does not begin with three digits");
    return false;
  }
  // The test switch must be on in either case. Version 31 passes and 30 does not, apart from the
  // one table that is let in by its full name.
  return _abTests.WeaponSelectLevel() && (v > 30 || _abTests.LevelTableName() == "027ma");
}

// True for the given version and all later ones. A name without a leading number belongs to no
// version and gives false, here without a log entry.
bool Main::IsVersion(int version) const {
  const std::string name = _levelTable ? _levelTable->name() : std::string();
  try {
    return std::stoi(name.substr(0, 3)) >= version;
  } catch (const std::exception&) {
    return false;
  }
}

// The order matters: test values choose the table, the table gives the settings, and the repaired
// save gives the level index and weapons. The early returns leave the service or the table unset,
// which is what Update and FixedUpdate check before they do anything.
void Main::Start() {
  // These totals belong to the classes and not to this object, so the values at start are kept and
  // Publish reports only the difference.
  shotsAtStart_ = WeaponBase019::TotalLaunches();
  hitsAtStart_ = ActiveRagdollPartBase::WeaponHits();
  effectsAtStart_ = HitFigures::Totals();
  // The figures are taken whenever the report is written, mid-level too.
  if (!reportCollector_) reportCollector_ = engine::RunReport::AddCollector([this] { Publish(); });
  auto* sys = systemService.get();
  _mainCamera = engine::Camera::main();
  if (_mainCamera) _cameraControllerBrain = _mainCamera->gameObject()->GetComponent<CameraControllerBrain>();
  Zorvane::HyperCasual::ActiveEntries entries = _abTests.CreateEntries();
  if (!sys) {
    engine::Debug::LogError("Main has no system service; the game cannot start");
    return;
  }
  // The service takes the test entries first and is then asked for the assigned values; the table
  // name and the later test lookups depend on that answer.
  sys->ManualStart(cpiTestKit.get(), entries);
  _abTests.FetchAssigned(sys->GetAbTestValueList());
  // A refresh rate of 0 or less is no usable answer, and the engine's target rate is then left as
  // it is.
  if (engine::Screen::refreshRate() > 0) {
    engine::Time::SetTargetFrameRate(TargetFrameRateFor(engine::Screen::refreshRate()));
  }
  // The buttons only leave a request, which CoLevel takes up in its frame loop, so no level is
  // switched in the middle of loading. A second press before that replaces the first instead of
  // adding to it.
  sys->OnPrevLevelButton = [this] { levelMoveRequest = -1; };
  sys->OnNextLevelButton = [this] { levelMoveRequest = 1; };

  _levelTable = LevelTable::Load(_abTests.LevelTableName());
  if (!_levelTable) {
    engine::Debug::LogWarning("レベルテーブル" + _abTests.LevelTableName() + "がロードできませんでした。デフォルトを使います。");
    _levelTable = LevelTable::Load(AbTests::DefaultLevelTableName);
  }
  if (!_levelTable) {
    engine::Debug::LogError("no level table can be loaded, not even the default one");
    return;
  }
  const bool weaponSelectMode = IsActiveWeaponSelectLevel();
  const LevelSetting& setting = _levelTable->levelSetting;
  // Must come before the division below, as it replaces a frame rate of 0. At 120 steps a second
  // the fixed step is 1/120 s.
  CheckTableNumbers();
  engine::Time::SetFixedDeltaTime(1.0f / static_cast<float>(_levelTable->fixedUpdateFrameRate));

  // One crosshair is made here and handed to each level and to the rack, so it outlives single
  // levels.
  if (CrosshairBase* prefab = setting.CrosshairPrefab(); prefab && mainUi) {
    _crosshair = engine::Instantiate(prefab, mainUi->transform());
    if (_crosshair) {
      if (setting.showCrosshair) {
        _crosshair->ForceShow();
      } else {
        _crosshair->ForceHide();
      }
    }
  }

  const int storedIndex = engine::Preferences::Instance().GetInt(levelIndexKey, 0);
  _saveData = sys->LoadUserData<game::SaveData>();
  // Weapons held in the older form of the record are migrated once there is at least one, and the
  // result is saved at once. The panel appears only from two up, as one weapon leaves nothing to
  // choose.
  if (_saveData.Get020UnlockedWeaponCount() >= 1) {
    if (_saveData.Get020UnlockedWeaponCount() >= 2 && !weaponSelectMode && weaponSelectPanel) weaponSelectPanel->Show();
    _saveData.Migrate020();
    Save();
  }
  // The higher of the two stored indexes wins: 7 in the preferences and 4 in the record gives 7.
  if (_saveData.levelIndex < storedIndex) {
    _saveData.levelIndex = storedIndex;
    Save();
  }
  if (_saveData.levelIndex < 0) {
    engine::Debug::LogWarning("the stored level index " + std::to_string(_saveData.levelIndex) +
                              " is below 0; play starts at 0 (the stored record is left as it is until the next save)");
    _saveData.levelIndex = 0;
  }
  // Both ends are clamped, so -5 becomes 0 and 120000000 becomes 99999999. This has to happen
  // before the money system is given the amount further down.
  if (_saveData.moneyAmount < 0 || _saveData.moneyAmount > 99999999) {
    const int clamped = std::clamp(_saveData.moneyAmount, 0, 99999999);
    engine::Debug::LogWarning("the stored coins " + std::to_string(_saveData.moneyAmount) + " are outside 0..99999999; " +
                              std::to_string(clamped) + " are used");
    _saveData.moneyAmount = clamped;
  }
  // From here on there are two indexes: the one being played, and the saved one for the furthest
  // level reached. They differ while the player revisits earlier levels.
  _currentLevelIndex = _saveData.levelIndex;
  if (timeManager) timeManager->ManualStart();
  if (dragGuidePanel) dragGuidePanel->ManualStart(inputHandler.get());

  RewardDataBase* rewards = setting.RewardDataBase();
  if (rewards) {
    _reward = std::make_unique<Reward>(&rewards->rewards, _saveData.reachedRewardIndex);
    for (std::size_t i = 0; i < rewards->rewards.size(); ++i) {
      // Without purchases every reward counts as bought, so unlocking it is enough. With purchases
      // only the first entry comes free.
      if (!setting.enablePurchase || i == 0) _saveData.SetWeaponPurchased(rewards->rewards[i]);
    }
  }

  std::vector<engine::Handle<WeaponBase019>> weapons;
  const auto& saved = _saveData.UnlockedWeaponPrefabPath();
  // Saved weapons take precedence over the defaults. The defaults are written into the record as
  // unlocked, so after the next save they are read back through the saved branch.
  if (saved && !saved->empty()) {
    for (std::size_t i = 0; i < saved->size(); ++i) {
      // The position is passed along because the path rule treats the first saved weapon
      // differently. A failed load still takes a place in the vector, which keeps the positions in
      // line with the saved names.
      weapons.emplace_back(engine::Resources::Load<WeaponBase019>(SavedWeaponPath(i, (*saved)[i])));
    }
  } else {
    for (const std::string& name : setting.DefaultWeaponNames()) {
      _saveData.AddUnlockedWeaponName(name);
      std::string path = DefaultWeaponPath(name);
      engine::Debug::Log(path);
      weapons.emplace_back(engine::Resources::Load<WeaponBase019>(path));
    }
  }
  _weaponList = std::make_unique<game::WeaponList>();
  _weaponList->ManualStart(weapons, _saveData.selectedWeaponIndex);

  if (_levelTable->canUseBackButton && rewardPanel && rewardPanel->closeButton) {
    rewardPanel->closeButton->onClick.AddListener([this] { OnRewardClose(); });
  }
  // The arrows are wired only outside weapon-select mode, where the rack takes over the choice.
  // Hiding the left arrow also leaves it without a listener.
  if (!weaponSelectMode && weaponSelectPanel) {
    if (weaponSelectPanel->nextButton) weaponSelectPanel->nextButton->onClick.AddListener([this] { OnNextWeapon(); });
    if (_levelTable->showLeftWeaponSelectButton) {
      if (weaponSelectPanel->previousButton) {
        weaponSelectPanel->previousButton->onClick.AddListener([this] { OnPreviousWeapon(); });
      }
    } else {
      Show(weaponSelectPanel->previousButton.get(), false);
    }
  }
  if (mainUi) {
    if (!setting.DefaultWeaponNames().empty()) {
      mainUi->renderMode = engine::RenderMode::ScreenSpaceCamera;
      // Fewer than two weapons leave nothing to switch between, so no selection UI is shown.
      if (_weaponList->Length() >= 2) {
        if (weaponSelectMode) {
          if (weaponSelectUI) {
            weaponSelectUI->Show();
            if (_saveData.hasNewWeapon) weaponSelectUI->ShowNewWeaponNotice();
          }
        } else if (weaponSelectPanel) {
          weaponSelectPanel->Show();
        }
      }
    } else {
      mainUi->renderMode = engine::RenderMode::ScreenSpaceOverlay;
    }
  }
  // Started once the weapon list exists, because the loaded rack receives a pointer to it.
  if (weaponSelectMode) StartRoutine(CoLoadWeaponSelect());
  if (rewardPanel && rewardPanel->getButton) rewardPanel->getButton->onClick.AddListener([this] { OnRewardGet(); });
  if (setting.enableMoneySystem && moneySystem) {
    moneySystem->ManualStart(&_saveData, systemService.get());
    moneySystem->Set(_saveData.moneyAmount);
  }
  // A first start keeps its starting record at once rather than at the first clear.
  if (!systemService->HasUserData()) Save();
  Publish();
}

// Empty both without a reward database and with one that names no root, so the path builders need
// only one check.
std::string Main::RewardRoot() const {
  RewardDataBase* rewards = _levelTable ? _levelTable->levelSetting.RewardDataBase() : nullptr;
  return rewards ? rewards->rootName : std::string();
}

// With root "R", a plain "A" gives "Weapons/R/A_R" at any position. A name with a slash, such as
// "A/B", skips the root folder only at index 0 and gives "Weapons/A/B_A". Without a root the
// suffix is the name's first part at every index.
std::string Main::SavedWeaponPath(std::size_t index, const std::string& name) const {
  const std::string root = RewardRoot();
  // With no root folder a plain name lives where a new reward of that name
  // was loaded from; "Weapons//name_" would lose every saved weapon.
  if (!root.empty() && (index > 0 || name.find('/') == std::string::npos)) {
    return "Weapons/" + root + "/" + name + "_" + root;
  }
  return "Weapons/" + name + "_" + FirstPart(name);
}

// The root changes only the suffix here and adds no folder: with root "R", "A/B" gives
// "Weapons/A/B_R", and without a root "Weapons/A/B_A".
std::string Main::DefaultWeaponPath(const std::string& name) const {
  const std::string root = RewardRoot();
  return "Weapons/" + name + "_" + (root.empty() ? FirstPart(name) : root);
}

// Works on the latest reward, so LoadLevel sets that before calling. With root "R", reward "A"
// gives "Weapons/R/A_R", the same path SavedWeaponPath builds for it on a later start.
std::string Main::LoadWeaponPath() const {
  const std::string root = RewardRoot();
  const std::string n = _latestRewardData ? _latestRewardData->weaponName : std::string();
  std::string path = root.empty() ? "Weapons/" + n + "_" + FirstPart(n) : "Weapons/" + root + "/" + n + "_" + root;
  engine::Debug::Log("武器のパスをロードしました: " + path);
  return path;
}

void Main::Update() {
  if (!_levelTable || !systemService) return;
  if (!coLevelRunning) {
    // Raised before the routine starts so that later frames do not start a second one. Both exits
    // of CoLevel lower it again, and the next frame then begins the next level.
    coLevelRunning = true;
    StartRoutine(CoLevel());
  }
  const float dt = engine::Time::deltaTime();
  const bool levelShown = _level && _level->gameObject()->activeInHierarchy();
  // While the rack is open it gets the updates and the level stands still.
  if (IsActiveWeaponSelectLevel()) {
    if (levelShown && _weaponSelect && !_weaponSelect->IsActive()) _level->ManualUpdate(dt);
    if (_weaponSelect && _weaponSelect->IsActive()) _weaponSelect->ManualUpdate(dt);
  } else if (levelShown) {
    _level->ManualUpdate(dt);
  }
  if (_cameraControllerBrain) _cameraControllerBrain->ManualUpdate(dt);
  if (timeManager) {
    // Real time, as the time manager changes the time scale itself.
    float t = engine::Time::captureFramerate() > 0 ? 1.0f / static_cast<float>(engine::Time::captureFramerate())
                                                   : engine::Time::unscaledDeltaTime();
    timeManager->ManualUpdate(t);
  }
  if (rewardPanel) rewardPanel->ManualUpdate(dt);
  if (dragGuidePanel) dragGuidePanel->ManualUpdate();
}

// Needs the same two things as Update, since Start may have returned before setting them.
void Main::FixedUpdate() {
  if (_levelTable && systemService) PhysicsStep();
}

// One fixed step for whatever is running; CoLevel also calls it directly for the warm-up. Without
// an input handler the pointer counts as up, at the default position.
void Main::PhysicsStep() {
  const float dt = engine::Time::fixedDeltaTime();
  Zorvane::IPointer* p = inputHandler ? &inputHandler->MainPointer() : nullptr;
  const bool down = p && p->Down();
  const engine::Vector2 pointer = p ? p->NormalizedScreenPosition() : engine::Vector2();
  const bool weaponSelectMode = IsActiveWeaponSelectLevel();
  const bool rackOpen = _weaponSelect && _weaponSelect->IsActive();
  // In weapon-select mode the level waits for the rack's scene to load.
  const bool levelRuns = weaponSelectMode ? _weaponSelect && !rackOpen : true;
  if (levelRuns && _level && _level->gameObject()->activeInHierarchy()) {
    // The level acts before the simulation, so what it applies to bodies takes effect in this same
    // step.
    _level->ManualFixedUpdate(dt, down, pointer);
    if (auto* physics = engine::PhysicsScene::Main()) physics->Simulate(dt);
    HitFigures::Step(dt);
  }
  if (weaponSelectMode && rackOpen) {
    // The rack's own physics scene is advanced before the rack, which therefore sees the positions
    // after the step.
    engine::PhysicsScene::Of(_weaponSelect->gameObject()->scene())->Simulate(dt);
    HitFigures::Step(dt);
    _weaponSelect->ManualFixedUpdate(dt, down, pointer);
  }
}

engine::Routine Main::CoLoadWeaponSelect() {
  // Loaded additively, so the scene holding this object and its level stays in place.
  co_await engine::SceneManager::LoadSceneAsync("WeaponSelect", engine::LoadSceneMode::Additive, true);
  // The start handler reads the running level's player.
  while (!_level) co_await engine::NextFrame();
  OnWeaponSelectLoaded();
}

// Hands the rack the same weapon list and save record that Main works on, so both see one state.
// The routine calls this only after a level exists, which makes the access to the level's player
// valid.
void Main::OnWeaponSelectLoaded() {
  engine::World* world = engine::WorldOf(gameObject());
  _weaponSelect = world ? engine::FindObjectOfType<game::WeaponSelect>(*world) : nullptr;
  if (!_weaponSelect) {
    engine::Debug::LogError("the scene \"WeaponSelect\" has no WeaponSelect; the level is played without the rack");
    return;
  }
  const LevelSetting& setting = _levelTable->levelSetting;
  WeaponSelectData data;
  data.WeaponList = _weaponList.get();
  data.SaveData = &_saveData;
  data.SystemService = systemService;
  data.WeaponSelectUI = weaponSelectUI;
  data.LevelSetting = &setting;
  data.RewardDataBase = setting.RewardDataBase();
  data.Crosshair = _crosshair;
  // A level without a player gives the rack no camera.
  data.MainCamera = _level->Player ? _level->Player->CameraController() : nullptr;
  data.Input = inputHandler;
  data.MoneySystem = moneySystem;
  _weaponSelect->ManualStart(data);
  if (weaponSelectUI) {
    weaponSelectUI->ManualStart(_weaponSelect.get(), setting.enableMoneySystem);
    // LoadLevel passes each new level to this UI; it is passed again here because the UI has only
    // now had its start call.
    weaponSelectUI->Init(_level.get());
  }
}

void Main::SetOpenButtonInteractable(bool value) {
  if (weaponSelectUI && weaponSelectUI->OpenButton()) weaponSelectUI->OpenButton()->SetInteractable(value);
}

// Plays exactly one level, from loading to the step before the next. A failed level leaves the
// index alone and is loaded again; a cleared one moves it on by one; a button request moves it by
// the requested amount and skips both the clear handling and the interstitial.
engine::Routine Main::CoLevel() {
  LoadLevel();
  // Runs after LoadLevel has dropped the previous level, so assets that only that level used can
  // be released.
  co_await engine::Resources::UnloadUnusedAssets();
  if (IsActiveWeaponSelectLevel()) SetOpenButtonInteractable(true);
  co_await engine::WaitForFixedUpdate();
  // Counted in whole steps: subtracting a small step from a large float time
  // can leave it unchanged and never end.
  warmupSteps_ = 0;
  const double warmup = _levelTable->physicsWarmupTime;
  const double step = engine::Time::fixedDeltaTime();
  // Rounds up to whole steps, and the small subtraction absorbs float error. For 0.2 s at 100
  // steps a second, the quotient comes out slightly above 20 and would otherwise round up to 21. A
  // warm-up of 0 gives no steps.
  const long steps = warmup > 0 ? static_cast<long>(std::ceil(warmup / step - 1e-6)) : 0;
  for (long i = 0; i < steps && !engine::Time::stopRequested(); ++i) {
    PhysicsStep();
    ++warmupSteps_;
  }
  bool cleared = false;
  bool lastCleared = false;
  while (true) {
    // Checked before the end of the level, so a request wins when both fall in the same frame.
    if (levelMoveRequest) {
      _currentLevelIndex += *levelMoveRequest;
      // Only a forward move past the saved progress raises it; moving back changes just the level
      // being played.
      if (*levelMoveRequest >= 1 && _currentLevelIndex > _saveData.levelIndex) {
        ReachCurrentLevel();
        Save();
      }
      levelMoveRequest.reset();
      coLevelRunning = false;
      Publish();
      co_return;
    }
    // Leaves the loop with cleared still false, so the index stays and the same level comes again.
    // Without a level neither end check passes, and only a move request gets out of the loop.
    if (_level && _level->End && !_level->Cleared) break;
    if (_level && _level->End && _level->Cleared) {
      cleared = true;
      if (IsActiveWeaponSelectLevel()) SetOpenButtonInteractable(false);
      if (levelComplete) levelComplete->Show();
      // Taken before the index moves on. It is false when an earlier level was replayed, and
      // clearing that must not change the saved progress.
      lastCleared = _currentLevelIndex == _saveData.levelIndex;
      ++levelsCleared_;
      Publish();
      if (lastCleared) {
        // Indexes start at 0, so with 10 names this is true at index 9. At index 19, the end of a
        // second round, it is false.
        bool justLooped = _currentLevelIndex + 1 == static_cast<std::int64_t>(_levelTable->levelNames.size());
        if (cpiTestKit) cpiTestKit->OnLevelEnd(justLooped);
        if (webglCpiTestKit) webglCpiTestKit->OnLevelEnd(justLooped);
        systemService->OnLevelEnd(true);
      } else {
        systemService->OnPastLevelEnd(true);
      }
      break;
    }
    co_await engine::NextFrame();
  }
  if (cleared) {
    // The wait is configured in milliseconds: 1500 becomes 1.5 s.
    co_await engine::WaitForSeconds(static_cast<float>(_abTests.ClearWait()) / 1000.0f);
    _currentLevelIndex += 1;
    if (lastCleared) {
      ReachCurrentLevel();
      Save();
    }
  }
  const LevelSetting& setting = _levelTable->levelSetting;
  // The held pointer survives only if continuing is enabled and no interstitial is due; otherwise
  // the player has to press anew in the next level. The service is asked only when the switch is
  // on.
  if (!setting.enableContinueDown || systemService->WillShowInterstitial(_abTests.AdInterval(), 0)) {
    if (inputHandler) inputHandler->SetMainPointer(nullptr);
  }
  co_await systemService->CoTryShowInterstitial(_abTests.AdInterval(), std::nullopt);
  // Lowered only after the interstitial routine has finished, so Update cannot load the next level
  // behind it.
  coLevelRunning = false;
  Publish();
}

// Grants a due reward, removes the old level, finds or loads the new one and starts it. The reward
// comes first so that the weapon list passed to the level already holds the new weapon.
void Main::LoadLevel() {
  if (_reward) {
    // With no level names there is nothing to index, so the lookup gets an empty name.
    const std::string name = _levelTable->levelNames.empty()
                                 ? std::string()
                                 : _levelTable->levelNames[static_cast<std::size_t>(
                                       _levelTable->NormalizeLevelIndex(TableLevelIndex()))];
    if (RewardData* reward = _reward->GetReward(name, TableLevelIndex())) {
      _latestRewardData = reward;
      // Copied into the record so that the save below keeps how far the rewards have come, and the
      // next start resumes from there.
      _saveData.reachedRewardIndex = _reward->ReachedRewardIndex;
      std::string path = LoadWeaponPath();
      engine::Debug::Log("武器をロードしました: " + path);
      WeaponBase019* weapon = engine::Resources::Load<WeaponBase019>(path);
      _weaponList->Add(weapon);
      _saveData.AddUnlockedWeaponName(reward->weaponName);
      engine::Debug::Log("武器をアンロックしました: " + (weapon ? weapon->WeaponName() : reward->weaponName));
      if (IsActiveWeaponSelectLevel() && _weaponList->Length() > 1) {
        // The index of the last entry, where the new weapon is expected: with 3 weapons it is 2.
        // It is saved with the notice flag, so the notice can also appear after a restart.
        const int index = _weaponList->Length() - 1;
        if (weaponSelectUI) weaponSelectUI->Show();
        if (_weaponSelect) _weaponSelect->OnGetNewWeapon(index);
        _saveData.hasNewWeapon = true;
        _saveData.newWeaponIndex = index;
      }
      Save();
      // Input stays locked while the reward panel is up; OnRewardClose and OnRewardGet unlock it.
      // Dropping the main pointer also ends a press that began before the panel opened.
      if (inputHandler) {
        inputHandler->canUse = false;
        inputHandler->SetMainPointer(nullptr);
      }
      if (rewardPanel) {
        rewardPanel->Show(weapon, _levelTable->getRewardButtonDelay, _levelTable->delayRewardCloseButtonWithGetButton,
                          _levelTable->showRewardBackgroundEffect, _levelTable->playSoundWhenReward);
      }
    }
  }
  if (levelComplete) levelComplete->Hide();
  if (_level) {
    // The old level's counts are added to the running sums before it is destroyed, or its kills
    // would vanish from the report.
    pastKills_ += _level->Kills;
    pastHeadKills_ += _level->HeadKills;
    pastOtherKills_ += _level->OtherKills;
    HitFigures::ClearWatches();
    _level->gameObject()->SetActive(false);
    engine::Destroy(_level->gameObject());
    // Clearing the handle is what makes the code below look for a new level.
    _level = nullptr;
  }
  // A level already placed under this object takes precedence over the table. The search can also
  // return this object's own components, which are passed over. Once played, a placed level is
  // destroyed like any other, and the following ones come from the table.
  std::vector<Level*> placed;
  gameObject()->GetComponentsInChildren(placed, false);
  for (Level* l : placed) {
    if (l->gameObject() != gameObject()) {
      _level = l;
      engine::Debug::LogWarning("シーンに置いてあるレベルを使います。Resourcesからロードしません。");
      break;
    }
  }
  if (!_level) {
    _level = _levelTable->InstantiateLevel(TableLevelIndex(), transform());
    // Skips over missing levels, at most three further ones: if index 5 fails, 6, 7 and 8 are
    // tried.
    for (int tries = 0; !_level && tries < 3; ++tries) {
      engine::Debug::LogException("レベルがない: " + _abTests.LevelTableName() + "-" + std::to_string(_currentLevelIndex));
      _currentLevelIndex += 1;
      // Progress moves along with the skip, so clearing the level that was finally found still
      // counts as clearing the furthest one.
      if (_currentLevelIndex >= _saveData.levelIndex) ReachCurrentLevel();
      _level = _levelTable->InstantiateLevel(TableLevelIndex(), transform());
    }
  }
  // CoLevel goes on without a level and waits for a move request.
  if (!_level) {
    engine::Debug::LogError("no level can be loaded near index " + std::to_string(_currentLevelIndex));
    return;
  }
  // Done before the level starts, so that it starts with its final stage in place.
  ReplaceStage();
  LevelData data;
  data.LevelSetting = &_levelTable->levelSetting;
  data.WeaponList = _weaponList.get();
  data.Crosshair = _crosshair;
  data.TimeManager = timeManager;
  data.MainCamera = _mainCamera;
  data.Input = inputHandler;
  data.MoneySystem = moneySystem;
  data.Canvas = mainUi;
  // The level gets the unwrapped index, which keeps growing over repeated rounds of the table.
  data.LevelIndex = TableLevelIndex();
  _level->ManualStart(data);
  if (IsActiveWeaponSelectLevel() && weaponSelectUI) weaponSelectUI->Init(_level.get());
  if (cpiTestKit) cpiTestKit->OnLevelStart();
  if (webglCpiTestKit) webglCpiTestKit->OnLevelStart();
  systemService->OnLevelStart(true, false);
  // Reached only with a loaded level, so failed loads are not counted.
  ++levelsStarted_;
  Publish();
}

// Swaps the level's stage object for the table's named one. The stage is the first direct child
// whose name contains "Stage", matched with case. Its own children are moved up to the level
// first, keeping their world pose, because they would otherwise be destroyed together with it.
void Main::ReplaceStage() {
  const auto& exclude = _levelTable->stageChangeExcludeLevelNames;
  if (!exclude || _levelTable->levelNames.empty()) return;
  const std::string& name =
      _levelTable->levelNames[static_cast<std::size_t>(_levelTable->NormalizeLevelIndex(TableLevelIndex()))];
  for (const std::string& e : *exclude) {
    // The names are compared whole, so an excluded level must be written exactly as in the table's
    // level list.
    if (e == name) return;
  }
  const engine::GameObject* stageTemplate = engine::Resources::LoadTemplate("Objects/" + _levelTable->stageName);
  if (!stageTemplate) return;
  engine::Transform* levelT = _level->transform();
  engine::Transform* stage = nullptr;
  for (int i = 0; i < levelT->childCount(); ++i) {
    if (levelT->GetChild(i)->gameObject()->name().find("Stage") != std::string::npos) {
      stage = levelT->GetChild(i);
      break;
    }
  }
  if (!stage) return;
  while (stage->childCount() > 0) stage->GetChild(0)->SetParent(levelT, true);
  auto* oldRenderer = stage->gameObject()->GetComponent<engine::MeshRenderer>();
  if (!oldRenderer) return;
  engine::GameObject* fresh = engine::Instantiate(stageTemplate, levelT);
  // The new stage takes over the old one's material, so the level keeps its look; this must happen
  // before the old object is destroyed.
  if (auto* r = fresh ? fresh->GetComponent<engine::MeshRenderer>() : nullptr) r->material = oldRenderer->material;
  engine::Destroy(stage->gameObject());
}

// The played index is kept in 64 bits while the table works with int. Beyond the int range the
// nearest limit is used instead of a wrapped number.
int Main::TableLevelIndex() const {
  return static_cast<int>(std::clamp<std::int64_t>(_currentLevelIndex, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

// Assigns the progress without comparing it to the old value, so callers make sure first that the
// current index is not behind it. Saving is also left to them. The warning appears once per
// object, however many levels follow.
void Main::ReachCurrentLevel() {
  const int most = std::numeric_limits<int>::max();
  if (_currentLevelIndex > most && !warnedIndexCap_) {
    warnedIndexCap_ = true;
    engine::Debug::LogWarning("the level index cannot be stored past " + std::to_string(most) +
                              "; the saved progress stays there");
  }
  _saveData.levelIndex = static_cast<int>(std::min<std::int64_t>(_currentLevelIndex, most));
}

// Corrects the loaded table itself, so later readers such as the warm-up in CoLevel see the
// replaced values.
void Main::CheckTableNumbers() {
  // Bounds beyond any playable table: a step of 1 ms to 1 s, a warm-up of at most a minute.
  LevelTable& t = *_levelTable;
  if (t.fixedUpdateFrameRate < 1 || t.fixedUpdateFrameRate > 1000) {
    engine::Debug::LogWarning("the level table \"" + t.name() + "\" asks for " + std::to_string(t.fixedUpdateFrameRate) +
                              " fixed steps a second, outside 1..1000; using 120");
    t.fixedUpdateFrameRate = 120;
  }
  // Written as a negated range so that NaN, which fails every comparison, is replaced as well.
  if (!(t.physicsWarmupTime >= 0.0f && t.physicsWarmupTime <= 60.0f)) {
    engine::Debug::LogWarning("the level table \"" + t.name() + "\" asks for a physics warm-up of " +
                              std::to_string(t.physicsWarmupTime) + " s, outside 0..60 s; using 0.2 s");
    t.physicsWarmupTime = 0.2f;
  }
}

void Main::Save() {
  if (systemService) systemService->SaveUserData(_saveData);
}

// The weapon list holds the live selection, so its index is copied into the record before saving.
// Call it after the list has changed, not before.
void Main::SaveSelection() {
  _saveData.selectedWeaponIndex = _weaponList->Index();
  Save();
}

void Main::OnNextWeapon() {
  _weaponList->Next();
  SaveSelection();
}

void Main::OnPreviousWeapon() {
  _weaponList->Previous();
  SaveSelection();
}

// Unlocks the input that LoadLevel locked for the panel. In weapon-select mode the new weapon is
// only announced; otherwise a table that forces rewards selects it even though the panel was just
// closed.
void Main::OnRewardClose() {
  if (rewardPanel) rewardPanel->Hide();
  if (inputHandler) inputHandler->canUse = true;
  if (IsActiveWeaponSelectLevel()) {
    if (weaponSelectUI) weaponSelectUI->ShowNewWeaponNotice();
    return;
  }
  if (weaponSelectPanel) weaponSelectPanel->Show();
  if (_levelTable->forceGetReward) {
    _weaponList->Latest();
    SaveSelection();
  }
}

void Main::OnRewardGet() {
  if (rewardPanel) rewardPanel->Hide();
  if (inputHandler) inputHandler->canUse = true;
  const bool weaponSelectMode = IsActiveWeaponSelectLevel();
  // With purchases on, taking the reward only leads to the weapon choice and selects nothing,
  // since unlocked does not yet mean bought.
  if (_levelTable->levelSetting.enablePurchase) {
    if (weaponSelectMode) {
      if (weaponSelectUI) {
        weaponSelectUI->Show();
        weaponSelectUI->Open(_weaponList->Length());
      }
    } else if (weaponSelectPanel) {
      weaponSelectPanel->Show();
    }
  } else if (weaponSelectMode) {
    if (weaponSelectUI) weaponSelectUI->Show();
    _weaponList->Latest();
    SaveSelection();
  } else {
    if (weaponSelectPanel) weaponSelectPanel->Show();
    // Outside weapon-select mode the new weapon is selected here only if the table allows the back
    // button.
    if (_levelTable->canUseBackButton) {
      _weaponList->Latest();
      SaveSelection();
    }
  }
  // The drag guide belongs to one particular reward weapon and needs the table's switch as well.
  if (_levelTable->showDragGuidePanel && _latestRewardData && _latestRewardData->weaponName == "UZI" && dragGuidePanel) {
    dragGuidePanel->Show();
  }
}

void Main::OnPointerDown(engine::PointerEventData& eventData) {
  if (inputHandler) inputHandler->OnPointerDown(eventData);
}

void Main::OnPointerUp(engine::PointerEventData& eventData) {
  if (inputHandler) inputHandler->OnPointerUp(eventData);
}

// Every figure is worked out afresh and set, not added, so it can be called at any moment and as
// often as needed. Kills combine finished levels and the running one: 12 past and 3 current give
// 15, and still 15 once LoadLevel has moved the 3 into the sum.
void Main::Publish() const {
  engine::RunReport::Set("levelsStarted", levelsStarted_);
  engine::RunReport::Set("levelsCleared", levelsCleared_);
  engine::RunReport::Set("finalLevelIndex", _currentLevelIndex);
  engine::RunReport::Set("shots", WeaponBase019::TotalLaunches() - shotsAtStart_);
  engine::RunReport::Set("hits", ActiveRagdollPartBase::WeaponHits() - hitsAtStart_);
  engine::RunReport::Set("kills", pastKills_ + (_level ? _level->Kills : 0));
  engine::RunReport::Set("headKills", pastHeadKills_ + (_level ? _level->HeadKills : 0));
  engine::RunReport::Set("otherKills", pastOtherKills_ + (_level ? _level->OtherKills : 0));
  // Hit effects are counted from the values taken in Start, like shots and hits.
  const HitEffectTotals e = HitFigures::Totals() - effectsAtStart_;
  engine::Json effects = engine::Json::object();
  effects["sparks"] = e.sparks;
  effects["bulletHoles"] = e.bulletHoles;
  effects["bloodDecals"] = e.bloodDecals;
  effects["hitMarkers"] = e.hitMarkers;
  effects["bodyReactions"] = e.bodyReactions;
  engine::RunReport::Set("effects", effects);
}

}  // namespace game
