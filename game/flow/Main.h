#pragma once
#include <cstdint>
// The game driver: starts the framework, picks the level table, loads the
// player's progress and weapons, then plays level after level, stepping the
// physics itself after each level step.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventSystem.h"
#include "game/combat/HitFigures.h"
#include "game/flow/AbTests.h"
#include "game/flow/SaveData.h"

namespace engine {
class Camera;
class Canvas;
}  // namespace engine
namespace Zorvane {
class FullScreenInputHandler;
namespace HyperCasual {
class CpiTestKit;
class WebglCpiTestKit;
class LevelComplete;
class SystemService;
}  // namespace HyperCasual
}  // namespace Zorvane

namespace game {

class CameraControllerBrain;
class CrosshairBase;
class DragGuidePanel;
class Level;
class LevelTable;
class MoneySystem;
class Reward;
struct RewardData;
class RewardPanel;
class TimeManager;
class WeaponBase019;
class WeaponList;
class WeaponSelect;
class WeaponSelectPanel;
class WeaponSelectUI;

class Main : public engine::Behaviour, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
  ZV_TYPE(Main, engine::Behaviour)

 public:
  Main();
  ~Main() override;

  // Scene references.
  engine::Handle<engine::Canvas> mainUi;
  engine::Handle<Zorvane::HyperCasual::LevelComplete> levelComplete;
  engine::Handle<RewardPanel> rewardPanel;
  engine::Handle<WeaponSelectPanel> weaponSelectPanel;
  engine::Handle<WeaponSelectUI> weaponSelectUI;
  engine::Handle<DragGuidePanel> dragGuidePanel;
  engine::Handle<Zorvane::FullScreenInputHandler> inputHandler;
  engine::Handle<TimeManager> timeManager;
  engine::Handle<MoneySystem> moneySystem;
  engine::Handle<Zorvane::HyperCasual::CpiTestKit> cpiTestKit;
  engine::Handle<Zorvane::HyperCasual::WebglCpiTestKit> webglCpiTestKit;
  engine::Handle<Zorvane::HyperCasual::SystemService> systemService;

  static constexpr const char* levelIndexKey = "levelIndex";

  // Resource path of the last granted reward's weapon template.
  std::string LoadWeaponPath() const;
  bool IsActiveWeaponSelectLevel() const;
  bool IsVersion(int version) const;
  // The frame rate a display of this refresh rate asks for.
  static int TargetFrameRateFor(double refreshRate);

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

  // Read by tests and the run report.
  std::int64_t CurrentLevelIndex() const { return _currentLevelIndex; }
  const game::SaveData& SaveData() const { return _saveData; }
  Level* RunningLevel() const { return _level.get(); }
  game::WeaponList* WeaponList() const { return _weaponList.get(); }
  game::WeaponSelect* WeaponSelect() const { return _weaponSelect.get(); }
  LevelTable* Table() const { return _levelTable.get(); }
  int LevelsStarted() const { return levelsStarted_; }
  int LevelsCleared() const { return levelsCleared_; }
  int WarmupSteps() const { return warmupSteps_; }
  void RequestLevelMove(int delta) { levelMoveRequest = delta; }

 protected:
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  engine::Routine CoLevel();
  // Loads the rack scene beside this one and starts it once a level runs.
  engine::Routine CoLoadWeaponSelect();
  void OnWeaponSelectLoaded();
  void SetOpenButtonInteractable(bool value);
  void LoadLevel();
  void PhysicsStep();
  void ReplaceStage();
  void Save();
  void SaveSelection();
  // The running index as the table and the level take it (clamped into int).
  int TableLevelIndex() const;
  // Raises the furthest level reached to the running index, held at the
  // largest index a record can store (with one warning).
  void ReachCurrentLevel();
  // Range checks of the table's numbers, each with a log line and the default.
  void CheckTableNumbers();
  void OnNextWeapon();
  void OnPreviousWeapon();
  void OnRewardClose();
  void OnRewardGet();
  std::string SavedWeaponPath(std::size_t index, const std::string& name) const;
  std::string DefaultWeaponPath(const std::string& name) const;
  // The reward list's folder below "Weapons/", or empty.
  std::string RewardRoot() const;
  void Publish() const;

  AbTests _abTests;
  game::SaveData _saveData;
  // Wider than the stored index, so that a clear at the largest one cannot overflow.
  std::int64_t _currentLevelIndex = 0;
  engine::Handle<LevelTable> _levelTable;  // a handle keeps the asset loaded
  engine::Handle<engine::Camera> _mainCamera;
  engine::Handle<CameraControllerBrain> _cameraControllerBrain;
  engine::Handle<CrosshairBase> _crosshair;
  std::unique_ptr<Reward> _reward;
  std::unique_ptr<game::WeaponList> _weaponList;
  const RewardData* _latestRewardData = nullptr;
  engine::Handle<Level> _level;
  engine::Handle<game::WeaponSelect> _weaponSelect;
  std::optional<int> levelMoveRequest;
  bool coLevelRunning = false;
  int levelsStarted_ = 0;
  int levelsCleared_ = 0;
  int warmupSteps_ = 0;
  bool warnedIndexCap_ = false;
  // The shot and hit counts are the program's; a run reports its own.
  long shotsAtStart_ = 0;
  long hitsAtStart_ = 0;
  int pastKills_ = 0;      // of the levels already left
  int pastHeadKills_ = 0;
  int pastOtherKills_ = 0;
  HitEffectTotals effectsAtStart_;
  int reportCollector_ = 0;
};

}  // namespace game
