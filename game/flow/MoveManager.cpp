/*
 * Carries the player from one group of enemies to the next. ManualStart has to come first: it
 * collects the points and their enemies and switches on the camera targets of the current group.
 * After that, ManualUpdate polls the current point, which asks for the next walk once its group is
 * dead. A routine then picks the next point, waits out the delay and raises the moving flag, and
 * later ManualUpdate calls slide the player along until arrival. The player is disabled during the
 * slide and enabled again at its end.
 */
#include "game/flow/MoveManager.h"

#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/camera/CameraTarget.h"
#include "game/combat/PlayerBase.h"
#include "game/enemy/EnemyBase.h"

namespace game {

ZV_DEFINE_TYPE(MovePoint)
void MovePoint::Describe(engine::Fields<MovePoint>& f) {
  f.Field("cameraTarget", &MovePoint::cameraTarget)
      .Field("onBeginMove", &MovePoint::onBeginMove)
      .Field("onEndMove", &MovePoint::onEndMove);
}

void MovePoint::ManualStart(MoveManager* moveManager) {
  _moveManager = moveManager;
  std::vector<CameraTargetBase*> targets;
  gameObject()->GetComponentsInChildren(targets, true);
  _cameraTargets.clear();
  for (CameraTargetBase* t : targets) {
    // Switched off before the check below, so a target that is not kept is off as well.
    t->SetActive(false);
    // Targets on switched-off objects (the spawn markers, once their enemies
    // stand there) stay off: the camera knows them and would keep looking at
    // every point's markers at once.
    if (t->gameObject()->activeInHierarchy()) _cameraTargets.emplace_back(t);
  }
  std::vector<EnemyBase*> enemies;
  // The list is filled only here, so an enemy added to the point later does not count towards
  // clearing it.
  gameObject()->GetComponentsInChildren(enemies, false);
  _enemies.clear();
  for (EnemyBase* e : enemies) _enemies.emplace_back(e);
}

// The look target of the point itself belongs to the move, not to the group;
// a point without one of its own still has every enemy's target switched.
bool MovePoint::IsOwnTarget(const CameraTargetBase* target) const {
  return target == cameraTarget.get() || target->gameObject() == gameObject();
}

void MovePoint::SwitchGroup(bool active) {
  for (auto& t : _cameraTargets) {
    if (t && !IsOwnTarget(t.get())) t->SetActive(active);
  }
}

void MovePoint::Enable() { SwitchGroup(true); }
void MovePoint::Disable() { SwitchGroup(false); }

void MovePoint::OnBeginMove() {
  if (cameraTarget) cameraTarget->SetActive(true);
  onBeginMove.Invoke();
}

void MovePoint::OnEndMove() {
  if (cameraTarget) cameraTarget->SetActive(false);
  onEndMove.Invoke();
}

// An empty handle counts as dead, and so does a group without enemies: such a point is cleared on
// its first update.
bool MovePoint::IsAllDead() const {
  for (const auto& e : _enemies) {
    if (e && e->IsAlive()) return false;
  }
  return true;
}

void MovePoint::ClearDead() {
  for (const auto& e : _enemies) {
    if (e && !e->IsAlive()) e->gameObject()->SetActive(false);
  }
}

// Asks again on every update while the group is dead; MoveNext ignores the repeats during a walk.
void MovePoint::ManualUpdate() {
  if (_moveManager && IsAllDead()) _moveManager->MoveNext();
}

ZV_DEFINE_TYPE(MoveManager)
void MoveManager::Describe(engine::Fields<MoveManager>& f) {
  f.Field("moveSpeed", &MoveManager::moveSpeed)
      .Field("moveDelay", &MoveManager::moveDelay)
      .Field("clearDeadOnMove", &MoveManager::clearDeadOnMove)
      .Method("MoveNext", &MoveManager::MoveNext);
}

void MoveManager::ManualStart(PlayerBase* playerBase) {
  player = playerBase;
  _movePoints.clear();
  // Direct and deeper children alike, in hierarchy order.
  std::vector<MovePoint*> points;
  gameObject()->GetComponentsInChildren(points, false);
  for (MovePoint* p : points) {
    _movePoints.emplace_back(p);
    p->ManualStart(this);
  }
  // An index that is still in range survives a second start; without points it becomes 0 and the
  // current point stays null.
  if (_currentIndex < 0 || _currentIndex >= static_cast<int>(_movePoints.size())) {
    if (!_movePoints.empty()) {
      engine::Debug::LogWarning("the move manager \"" + gameObject()->name() + "\" has no move point " +
                                std::to_string(_currentIndex) + "; it starts at the first");
    }
    _currentIndex = 0;
  }
  _currentMovePoint = _movePoints.empty() ? nullptr : _movePoints[static_cast<std::size_t>(_currentIndex)].get();
  if (_currentMovePoint) _currentMovePoint->Enable();
}

void MoveManager::MoveNext() {
  // One walk at a time: a point that is already clear when it becomes current
  // waits until the player has arrived there.
  if (IsBusy()) return;
  _moveRoutine = StartRoutine(CoMoveNext());
}

void MoveManager::ManualUpdate() {
  if (_currentMovePoint) _currentMovePoint->ManualUpdate();
  if (!_isMoving) return;
  MovePoint* from = _previousMovePoint.get();
  MovePoint* to = _currentMovePoint.get();
  // The player was disabled when the walk began, so giving up must enable it again.
  if (!from || !to) {
    _isMoving = false;
    if (player) player->Enable();
    return;
  }
  // With a period of 2 s, 0.5 s elapsed gives a quarter of the way; a period of 0 gives 1, so the
  // player arrives on the first update.
  const float fraction = _movePeriod > 0 ? engine::Mathf::Clamp01(_elapsedTime / _movePeriod) : 1.0f;
  const engine::Vector3 target = to->transform()->position();
  if (player) player->transform()->SetPosition(engine::Vector3::Lerp(from->transform()->position(), target, fraction));
  _elapsedTime += engine::Time::deltaTime();
  if (_elapsedTime >= _movePeriod) {
    _isMoving = false;
    // Arrive on the point itself, not one frame's travel short of it.
    if (player) player->transform()->SetPosition(target);
    // The old point's look target goes off before the new group's targets come on.
    from->OnEndMove();
    to->Enable();
    if (player) player->Enable();
  }
}

engine::Routine MoveManager::CoMoveNext() {
  // At the last point this ends before any state changes, so the index stays valid however often a
  // cleared last group asks.
  if (_currentIndex + 1 >= static_cast<int>(_movePoints.size())) co_return;
  _previousMovePoint = _currentMovePoint;
  ++_currentIndex;
  // The next point is current from here on, even during the delay, while the old group's camera
  // targets stay on until the delay is over.
  _currentMovePoint = _movePoints[static_cast<std::size_t>(_currentIndex)];
  _elapsedTime = 0;
  _movePeriod = 0;
  if (_previousMovePoint && _currentMovePoint) {
    const float distance = engine::Vector3::Distance(_previousMovePoint->transform()->position(),
                                                     _currentMovePoint->transform()->position());
    // The finite test is needed as well, because infinity would pass the first one. A distance of
    // 6 at speed 3 gives a period of 2 s.
    if (moveSpeed > 0 && std::isfinite(moveSpeed)) {
      _movePeriod = distance / moveSpeed;
    } else {
      engine::Debug::LogWarning("the move manager \"" + gameObject()->name() +
                                "\" has no positive move speed; the player is carried at once");
    }
  }
  co_await engine::WaitForSeconds(moveDelay);
  if (_previousMovePoint) {
    _previousMovePoint->Disable();
    _previousMovePoint->OnBeginMove();
    if (clearDeadOnMove) _previousMovePoint->ClearDead();
  }
  // Raised before the routine ends, so IsBusy has no gap between the delay and the slide in which
  // a second walk could start.
  _isMoving = true;
  if (player) player->Disable();
}

}  // namespace game
