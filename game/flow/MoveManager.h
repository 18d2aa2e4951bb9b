#pragma once
// A walk through several stations: each move point holds a group of enemies;
// once the current group is dead the player is carried to the next point and
// the camera turns to the next group.
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

class CameraTargetBase;
class EnemyBase;
class MoveManager;
class PlayerBase;

class MovePoint : public engine::Behaviour {
  ZV_TYPE(MovePoint, engine::Behaviour)

 public:
  // The point's own look target, shown while the player leaves the point.
  engine::Handle<CameraTargetBase> cameraTarget;
  engine::SceneEvent<> onBeginMove;
  engine::SceneEvent<> onEndMove;

  void ManualStart(MoveManager* moveManager);
  void ManualUpdate();
  // Switch the group's camera targets on or off; the point's own target is left alone.
  void Enable();
  void Disable();
  void OnBeginMove();
  void OnEndMove();
  bool IsAllDead() const;
  // Takes the group's dead bodies out of the scene (they would lie in the
  // next station's view); the living are left alone.
  void ClearDead();

  const std::vector<engine::Handle<EnemyBase>>& Enemies() const { return _enemies; }
  const std::vector<engine::Handle<CameraTargetBase>>& CameraTargets() const { return _cameraTargets; }

 private:
  bool IsOwnTarget(const CameraTargetBase* target) const;
  void SwitchGroup(bool active);

  engine::Handle<MoveManager> _moveManager;
  std::vector<engine::Handle<EnemyBase>> _enemies;
  std::vector<engine::Handle<CameraTargetBase>> _cameraTargets;
};

class MoveManager : public engine::Behaviour {
  ZV_TYPE(MoveManager, engine::Behaviour)

 public:
  engine::Handle<PlayerBase> player;
  float moveSpeed = 1;  // units per second
  float moveDelay = 1;  // seconds of scaled time before the player sets off
  bool clearDeadOnMove = false;  // the station left behind loses its bodies as the walk begins

  void ManualStart(PlayerBase* player);
  void ManualUpdate();
  // Starts the walk to the next point unless one is already under way.
  void MoveNext();

  int CurrentIndex() const { return _currentIndex; }
  MovePoint* CurrentMovePoint() const { return _currentMovePoint.get(); }
  bool IsMoving() const { return _isMoving; }
  bool IsBusy() const { return _isMoving || _moveRoutine.IsRunning(); }
  const std::vector<engine::Handle<MovePoint>>& MovePoints() const { return _movePoints; }

 private:
  engine::Routine CoMoveNext();

  int _currentIndex = 0;
  std::vector<engine::Handle<MovePoint>> _movePoints;
  engine::Handle<MovePoint> _currentMovePoint;
  engine::Handle<MovePoint> _previousMovePoint;
  bool _isMoving = false;
  float _elapsedTime = 0;
  float _movePeriod = 0;
  engine::RoutineHandle _moveRoutine;
};

}  // namespace game
