#pragma once
// One running level: its player, its enemies, the clear check, the kill
// rewards and the target crosshair that shows an idle player where to shoot.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "game/combat/HitInfo.h"

namespace engine {
class AnimationClip;
class Camera;
class Canvas;
class RectTransform;
class Transform;
}  // namespace engine
namespace Zorvane {
class FullScreenInputHandler;
}

namespace game {

class CrosshairBase;
class EnemyBase;
class LevelSetting;
class MoneySystem;
class MoveManager;
class PlayerBase;
class TimeManager;
class WeaponBase019;
class WeaponList;

struct LevelData {
  const game::LevelSetting* LevelSetting = nullptr;
  game::WeaponList* WeaponList = nullptr;
  engine::Handle<CrosshairBase> Crosshair;
  engine::Handle<game::TimeManager> TimeManager;
  engine::Handle<engine::Camera> MainCamera;
  engine::Handle<Zorvane::FullScreenInputHandler> Input;
  engine::Handle<engine::Canvas> Canvas;
  engine::Handle<game::MoneySystem> MoneySystem;
  int LevelIndex = 0;
};

// Where the player of a level stands.
class PlayerSpawn : public engine::Behaviour {
  ZV_TYPE(PlayerSpawn, engine::Behaviour)

 public:
  engine::Handle<WeaponBase019> overrideOverrideDefaultWeapon;
  WeaponBase019* OverrideDefaultWeapon() const { return overrideOverrideDefaultWeapon.get(); }
};

class Level : public engine::Behaviour {
  ZV_TYPE(Level, engine::Behaviour)

 public:
  bool End = false;
  bool Cleared = false;
  // For the run report: kills whose last hit was a weapon's (head ones among
  // them), and kills by anything else (blasts, falls, props).
  int Kills = 0;
  int HeadKills = 0;
  int OtherKills = 0;
  engine::Handle<PlayerBase> Player;
  engine::Handle<game::PlayerSpawn> PlayerSpawn;

  void ManualStart(const LevelData& levelData);
  void ManualUpdate(float deltaTime);
  void ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer);
  void OnRagdollDead(const HitInfo& hitInfo);
  bool IsAllRagdollDead() const;
  void ShowTargetCrosshair(int count);
  void HideTargetCrosshair(const HitInfo* hitInfo);
  void ForceClear();
  // The transform of the level holding `from`, or none.
  static engine::Transform* GetTransform(engine::Transform* from);

  const std::vector<engine::Handle<EnemyBase>>& Enemies() const { return _enemies; }
  EnemyBase* TargetEnemy() const { return _targetEnemy.get(); }
  game::MoveManager* MoveManager() const { return _moveManager.get(); }
  bool HasShownTargetCrosshair() const { return _hasShownTargetCrosshair; }
  float UnControlTimer() const { return _unControlTimer; }

 private:
  engine::Routine CoLevel();
  void StartEnemy(EnemyBase* enemy, engine::AnimationClip* defaultClip);
  // The aim ring is sized from the nearest living enemy's head on screen.
  void FitCrosshairToNearestHead();
  // Keeps the target crosshair on the marked enemy's head.
  void PlaceMarkOnTarget();
  EnemyBase* NearestLivingEnemy() const;

  LevelData _levelData;
  std::vector<engine::Handle<EnemyBase>> _enemies;
  engine::RoutineHandle _levelRoutine;
  engine::Handle<game::MoveManager> _moveManager;
  engine::Handle<engine::RectTransform> _canvasRect;
  engine::Handle<EnemyBase> _targetEnemy;
  int _targetDeathCallback = 0;
  float _unControlTimer = 0;
  bool _hasShownTargetCrosshair = false;
};

}  // namespace game
