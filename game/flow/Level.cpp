/*
 * Runs one level from setup to clear. ManualStart gets the player, starts the placed and then the
 * spawned enemies, and leaves a routine waiting until none is alive. ManualFixedUpdate and
 * ManualUpdate pass the time steps on to player and enemies; ManualUpdate also keeps the crosshair
 * on its target. Deaths come back through OnRagdollDead, which counts them and may pause time and
 * pay money. These steps read the level data that ManualStart stores, so it has to run first.
 */
#include "game/flow/Level.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraTarget.h"
#include "game/combat/CrosshairBase.h"
#include "game/economy/MoneySystem.h"
#include "game/combat/PlayerBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/enemy/EnemyBase.h"
#include "game/enemy/EnemySpawn.h"
#include "game/flow/LevelSetting.h"
#include "game/flow/MoveManager.h"
#include "game/flow/TimeManager.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {
namespace {

// The head's sphere in the world, when the head part carries one.
bool HeadSphere(EnemyBase* enemy, engine::Vector3& centre, float& radius) {
  ActiveRagdollPartBase* head = enemy ? enemy->Head() : nullptr;
  auto* sphere = head ? head->gameObject()->GetComponent<engine::SphereCollider>() : nullptr;
  // The outputs are untouched on false, so a caller can preset a fallback.
  if (!sphere) return false;
  const engine::Vector3 s = head->transform()->lossyScale();
  centre = head->transform()->TransformPoint(sphere->center());
  // The largest axis decides, as a sphere stays a sphere under uneven scale: radius 0.1 at scale
  // (1, -2, 1) gives 0.2.
  radius = sphere->radius() * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  return true;
}

}  // namespace

ZV_DEFINE_TYPE(PlayerSpawn)
void PlayerSpawn::Describe(engine::Fields<PlayerSpawn>& f) {
  f.Field("overrideOverrideDefaultWeapon", &PlayerSpawn::overrideOverrideDefaultWeapon);
}

ZV_DEFINE_TYPE(Level)
void Level::Describe(engine::Fields<Level>& f) { f.Method("ForceClear", &Level::ForceClear); }

// The order matters. The player must exist before StartEnemy reads its camera controller, and the
// enemies must be listed before the target crosshair looks for one and before CoLevel waits, since
// an empty list counts as all dead.
void Level::ManualStart(const LevelData& levelData) {
  _levelData = levelData;
  // Default settings let the setup below go without null checks. The stored level data keeps its
  // null, so the later methods test for it themselves.
  static const game::LevelSetting kNoSetting;
  const game::LevelSetting& setting = levelData.LevelSetting ? *levelData.LevelSetting : kNoSetting;
  // The member has the same name as its type, hence the game:: in front of the type.
  PlayerSpawn = gameObject()->GetComponentInChildren<game::PlayerSpawn>();

  if (PlayerBase* prefab = setting.PlayerPrefab()) {
    if (!PlayerSpawn) {
      // The layout cannot start a player without its marker.
      engine::Debug::LogError("the level \"" + gameObject()->name() + "\" has no player spawn for its player");
    } else {
      engine::Transform* at = PlayerSpawn->transform();
      Player = engine::Instantiate(prefab, at->position(), at->rotation());
      if (Player) {
        Player->transform()->SetParent(transform(), true);
        auto* mine = Player->gameObject()->GetComponentInChildren<CameraControllerBase>();
        auto* marked = PlayerSpawn->gameObject()->GetComponentInChildren<CameraControllerBase>();
        if (mine && marked) {
          // Done before Player->ManualStart below, so the player starts with this level's camera
          // settings.
          mine->settings = marked->settings;
        } else {
          engine::Debug::LogError("the player and the spawn marker of the level \"" + gameObject()->name() +
                                  "\" each need a camera controller");
        }
      }
      if (WeaponBase019* weapon = PlayerSpawn->OverrideDefaultWeapon(); weapon && levelData.WeaponList) {
        WeaponList& list = *levelData.WeaponList;
        // Index may lie outside the list, and a negative one would turn into a huge number in the
        // cast.
        if (list.Index() >= 0 && list.Index() < list.Length()) {
          // Changes the caller's list, not a copy, and nothing here puts the old weapon back. It
          // must come before the player receives the list below.
          list.Weapons[static_cast<std::size_t>(list.Index())] = weapon;
          engine::Debug::LogWarning("デフォルト武器を上書きしました : " + weapon->gameObject()->name());
        }
      }
      PlayerSpawn->gameObject()->SetActive(false);
    }
  } else {
    // Without a prefab the player is expected in the layout. It may still be null, which is why
    // later uses test it.
    Player = gameObject()->GetComponentInChildren<PlayerBase>();
  }

  if (Player) {
    game::PlayerData data;
    data.WeaponList = levelData.WeaponList;
    data.Crosshair = levelData.Crosshair;
    data.MainCamera = levelData.MainCamera;
    data.Input = levelData.Input;
    data.IsShowHitMarker = setting.enableHitMarker;
    data.FixShootTiming = setting.fixShootTiming;
    data.CanCrosshairFollowPoint = setting.followCrosshair;
    Player->ManualStart(data);
  }

  // Placed enemies first, found before any spawned one joins the hierarchy.
  std::vector<EnemyBase*> placed;
  gameObject()->GetComponentsInChildren(placed, true);
  // Placed enemies have no marker and so no default clip to pass on.
  for (EnemyBase* e : placed) StartEnemy(e, nullptr);
  for (EnemyBase* e : placed) _enemies.emplace_back(e);

  std::vector<EnemySpawn*> markers;
  gameObject()->GetComponentsInChildren(markers, false);
  for (EnemySpawn* marker : markers) {
    const EnemyPrefabData* entry = nullptr;
    // The first entry of the marker's type that has a prefab wins; entries without one are passed
    // over.
    for (const EnemyPrefabData& d : setting.EnemyPrefabs()) {
      if (d.type == marker->EnemyType() && d.prefab) {
        entry = &d;
        break;
      }
    }
    // A marker whose type has no usable entry spawns nothing, and no message is logged.
    if (!entry) continue;
    EnemyBase* prefab = entry->prefab.get();
    // The template itself takes the marker's scale, as later copies do.
    prefab->transform()->SetLocalScale(marker->transform()->localScale());
    engine::Transform* at = marker->transform();
    // Shares the marker's parent, so the local scale set above is measured in the same space as
    // the marker's.
    EnemyBase* enemy = engine::Instantiate(prefab, at->position(), at->rotation(), at->parent());
    if (!enemy) continue;
    // The flag picks the hand: true is the right one, false the left.
    enemy->Grab(marker->RightHandObjectPrefab(), true);
    enemy->Grab(marker->LeftHandObjectPrefab(), false);
    enemy->SetHat(marker->HeadObjectPrefab());
    StartEnemy(enemy, marker->DefaultAnimationClip());
    auto* target = enemy->gameObject()->GetComponentInChildren<CameraTargetBase>(true);
    auto* markerTarget = marker->gameObject()->GetComponentInChildren<CameraTargetBase>(true);
    if (target && markerTarget) {
      target->SetActive(markerTarget->IsActive());
    } else {
      // The camera collects the markers' targets, not the spawned enemies'.
      engine::Debug::LogError("the spawn marker \"" + marker->gameObject()->name() + "\" or its enemy has no camera " +
                              "target; the camera will not turn to that enemy");
    }
    _enemies.emplace_back(enemy);
  }
  // Switched off only now, because the loop above still reads objects, clips and camera targets
  // from the markers.
  for (EnemySpawn* marker : markers) marker->gameObject()->SetActive(false);

  _moveManager = gameObject()->GetComponentInChildren<game::MoveManager>();
  if (_moveManager) _moveManager->ManualStart(Player.get());

  // The limit is inclusive: with a limit of 2, levels 0, 1 and 2 show the mark at the start and
  // level 3 does not.
  if (setting.showTargetCrosshair && setting.showTargetCrosshairLevelIndex >= levelData.LevelIndex) {
    ShowTargetCrosshair(0);
  }
  // A repeated ManualStart does not add a second waiting routine.
  if (!_levelRoutine) _levelRoutine = StartRoutine(CoLevel());
  if (setting.enableMoneySystem && levelData.Canvas) {
    // Kept for OnRagdollDead, which converts kill points into this rectangle's space.
    _canvasRect = levelData.Canvas->gameObject()->GetComponent<engine::RectTransform>();
  }
}

void Level::StartEnemy(EnemyBase* enemy, engine::AnimationClip* defaultClip) {
  game::EnemyData data;
  // The callback uses this level, so the level must still exist whenever an enemy reports its
  // death.
  data.OnDead.Add([this](const HitInfo& hit) { OnRagdollDead(hit); });
  data.MainCamera = Player ? Player->CameraController() : nullptr;
  data.LevelSetting = _levelData.LevelSetting;
  data.DefaultAnimationClip = defaultClip;
  enemy->ManualStart(data);
}

void Level::ManualFixedUpdate(float deltaTime, bool pointerDown, engine::Vector2 pointer) {
  if (Player) Player->ManualFixedUpdate(deltaTime, pointerDown, pointer);
  for (auto& e : _enemies) {
    if (e) e->ManualFixedUpdate(deltaTime, pointerDown, pointer);
  }
}

// Player and enemies move first; the mark and the crosshair size are then worked out from where
// they ended up in this step.
void Level::ManualUpdate(float deltaTime) {
  const game::LevelSetting* setting = _levelData.LevelSetting;
  if (Player) {
    if (setting && setting->enableUnControlToShowTargetCrosshair) {
      if (Player->IsInputNow()) {
        // Runs on each step with input and also zeroes the timer, so the wait counts from the last
        // input.
        HideTargetCrosshair(nullptr);
      } else if (!_hasShownTargetCrosshair) {
        // With a duration of 2 and steps of 0.5, the fourth step without input reaches 2.0 and
        // shows the mark.
        _unControlTimer += deltaTime;
        if (_unControlTimer >= setting->unControlShowTargetCrosshairDuration) ShowTargetCrosshair(0);
      }
    }
    Player->ManualUpdate(deltaTime);
  }
  for (auto& e : _enemies) {
    if (e) e->ManualUpdate(deltaTime);
  }
  // A mark whose enemy died without telling (or was destroyed) goes too, so it
  // never stays over a body for the rest of the run.
  if (_hasShownTargetCrosshair && (!_targetEnemy || !_targetEnemy->IsAlive())) HideTargetCrosshair(nullptr);
  PlaceMarkOnTarget();
  FitCrosshairToNearestHead();
  if (_moveManager) _moveManager->ManualUpdate();
}

void Level::PlaceMarkOnTarget() {
  if (!_targetEnemy || !_targetEnemy->IsAlive() || !_levelData.Crosshair) return;
  if (ActiveRagdollPartBase* head = _targetEnemy->Head()) {
    // The middle of the head's sphere, so the ring goes round the face.
    engine::Vector3 at = head->transform()->position();
    float radius = 0;
    // The result is ignored on purpose: without a sphere, at keeps the position of the head part
    // itself.
    HeadSphere(_targetEnemy.get(), at, radius);
    _levelData.Crosshair->SetPosition(at, head->transform()->forward());
  }
}

void Level::FitCrosshairToNearestHead() {
  CrosshairBase* crosshair = _levelData.Crosshair.get();
  engine::Vector3 centre;
  float radius = 0;
  if (crosshair && HeadSphere(NearestLivingEnemy(), centre, radius)) crosshair->FitToHead(centre, radius);
}

// Measured from the player's transform. Null when there is no player or no enemy is alive.
EnemyBase* Level::NearestLivingEnemy() const {
  // Only a strictly smaller distance wins, so on a tie the earlier enemy does.
  if (!Player) return nullptr;
  const engine::Vector3 from = Player->transform()->position();
  float best = std::numeric_limits<float>::max();
  EnemyBase* nearest = nullptr;
  for (const auto& e : _enemies) {
    if (!e || !e->IsAlive()) continue;
    float d = engine::Vector3::Distance(from, e->transform()->position());
    if (d < best) {
      best = d;
      nearest = e.get();
    }
  }
  return nearest;
}

// A level without enemies meets the condition at the first check and counts as cleared.
engine::Routine Level::CoLevel() {
  co_await engine::WaitUntil([this] { return IsAllRagdollDead(); });
  End = true;
  Cleared = true;
}

bool Level::IsAllRagdollDead() const {
  for (const auto& e : _enemies) {
    // An enemy that has been destroyed leaves an empty handle and counts as dead.
    if (e && e->IsAlive()) return false;
  }
  return true;
}

void Level::OnRagdollDead(const HitInfo& hitInfo) {
  if (hitInfo.ByWeapon) {
    ++Kills;
    // Head kills are included in Kills: three weapon kills, two of them to the head, give Kills 3
    // and HeadKills 2.
    if (hitInfo.PartType == PartType::Head) ++HeadKills;
  } else {
    ++OtherKills;
  }
  const game::LevelSetting* setting = _levelData.LevelSetting;
  // The counters above work without settings; the pause and the money do not.
  if (!setting) return;
  if (hitInfo.ByWeapon && hitInfo.PartType == PartType::Head && _levelData.TimeManager) {
    _levelData.TimeManager->Pause(setting->hitStopDuration, setting->hitStopDelay, setting->hitStopTimeScale);
  }
  if (setting->enableMoneySystem && _levelData.MoneySystem) {
    // Coins rise from where the kill is seen on the canvas.
    engine::Vector2 local;
    if (_levelData.MainCamera && _canvasRect) {
      engine::Vector3 screen = _levelData.MainCamera->WorldToScreenPoint(hitInfo.Point);
      // An overlay canvas is laid out directly in screen pixels, so the conversion takes no camera
      // for it.
      bool overlay = _levelData.Canvas && _levelData.Canvas->renderMode == engine::RenderMode::ScreenSpaceOverlay;
      engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
          _canvasRect.get(), {screen.x, screen.y}, overlay ? nullptr : _levelData.MainCamera.get(), local);
    }
    // The amount depends on the part alone, not on ByWeapon. Without a camera or canvas rectangle,
    // local keeps its default value.
    _levelData.MoneySystem->Add(hitInfo.PartType == PartType::Head ? 40 : 20, local);
  }
}

void Level::ShowTargetCrosshair(int count) {
  // Must happen before the target and the callback id are overwritten; otherwise the old target's
  // death would hide the mark of the new one.
  if (_targetEnemy) _targetEnemy->RemoveOnDie(_targetDeathCallback);
  // With no living enemy the previous target (possibly none) stays.
  if (EnemyBase* nearest = NearestLivingEnemy()) _targetEnemy = nearest;
  if (!_targetEnemy) return;
  // Also stops the idle timer in ManualUpdate until the mark is hidden again.
  _hasShownTargetCrosshair = true;
  CrosshairBase* crosshair = _levelData.Crosshair.get();
  // The mark now belongs to the enemy's head. HideTargetCrosshair gives the crosshair back to the
  // pointer if the settings ask for it.
  if (crosshair) crosshair->SetFollowPointer(false);
  _targetDeathCallback = _targetEnemy->SetOnDie([this](const HitInfo& hit) { HideTargetCrosshair(&hit); });
  if (crosshair && _levelData.LevelSetting) {
    const game::LevelSetting& s = *_levelData.LevelSetting;
    crosshair->Blink(count, s.targetCrosshairMinScale, s.targetCrosshairMaxScale, s.targetCrosshairStartColor,
                     s.targetCrosshairEndColor, s.targetCrosshairBlinkDuration);
  }
  PlaceMarkOnTarget();  // there before the first frame shows it
}

// Also called when no mark is showing, so each step has to work without a target. The hit is not
// used: callers pass null when no death is the reason.
void Level::HideTargetCrosshair(const HitInfo*) {
  _hasShownTargetCrosshair = false;
  const game::LevelSetting* setting = _levelData.LevelSetting;
  if (CrosshairBase* crosshair = _levelData.Crosshair.get()) {
    crosshair->StopBlink(true);
    if (setting && setting->followCrosshair) crosshair->SetFollowPointer(true);
    // Missing settings count as a visible crosshair.
    if (!setting || setting->showCrosshair) {
      crosshair->ResetImage();
    } else {
      crosshair->ForceHide();
    }
  }
  _unControlTimer = 0;
  if (_targetEnemy) {
    _targetEnemy->RemoveOnDie(_targetDeathCallback);
    _targetEnemy = nullptr;
  }
}

// Ends the level as cleared whether or not enemies still live. CoLevel goes on waiting and would
// later set the same two flags to the same values.
void Level::ForceClear() {
  End = true;
  Cleared = true;
}

// The search begins at the given transform itself and climbs, so the nearest Level wins. It
// returns null when there is none above or when from is null.
engine::Transform* Level::GetTransform(engine::Transform* from) {
  for (engine::Transform* t = from; t; t = t->parent()) {
    if (t->gameObject()->GetComponent<Level>()) return t;
  }
  return nullptr;
}

}  // namespace game
