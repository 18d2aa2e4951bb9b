/*
 * Holds the switches, numbers and template handles that tune the levels of one table. It is a
 * plain value embedded in the level table, and running code reads it through const references or
 * pointers to that one instance, which must therefore outlive the level and weapon rack it is
 * passed to. The getters return the stored values unchanged. List getters return references into
 * the object, and template getters return a raw pointer taken from the handle.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerBase.h"
#include "game/economy/RewardDataBase.h"
#include "game/enemy/EnemyBase.h"

namespace game {

// Gameplay switches and templates of one level table. The templates are
// shared assets; nothing here changes them.
class LevelSetting {
 public:
  LevelSetting() = default;
  // Takes a subset of the settings; members without a parameter start from the initializers below.
  LevelSetting(engine::Handle<PlayerBase> playerPrefab, engine::Handle<CrosshairBase> crosshairPrefab,
               std::vector<std::string> defaultWeaponNames, engine::Handle<game::RewardDataBase> rewardDataBase,
               float hitStopDuration, float hitStopTimeScale, bool isEnemyFallDown, bool fixLookAt,
               bool applyDamageByOther, bool enableHitMarker, bool fixShootTiming, bool enableMoneySystem,
               bool enablePurchase);

  engine::Handle<PlayerBase> playerPrefab;  // none: the level's own player is used
  engine::Handle<CrosshairBase> crosshairPrefab;
  std::vector<EnemyPrefabData> enemyPrefabs;
  // Used by Main when the save has no unlocked weapons. An empty list also makes Main draw its UI
  // as a screen overlay and leave the weapon choice hidden at start.
  std::vector<std::string> defaultWeaponNames;
  // May be none; Main then hands out no rewards and builds weapon paths without a root folder.
  engine::Handle<game::RewardDataBase> rewardDataBase;
  float hitStopDelay = 0.0f;
  float hitStopDuration = 0.0f;
  float hitStopTimeScale = 0.0f;
  bool isEnemyFallDown = false;
  bool fixLookAt = false;
  bool applyDamageByOther = false;
  bool enableHitMarker = false;
  bool fixShootTiming = false;
  bool enableMoneySystem = false;
  // When off, Main marks each reward weapon as purchased at start; when on, only the first one in
  // the reward list.
  bool enablePurchase = false;
  // Lets a held pointer carry over into the next level, unless an interstitial is about to be
  // shown.
  bool enableContinueDown = false;
  // Read once, when Main creates the crosshair, to force it shown or hidden.
  bool showCrosshair = true;
  bool followCrosshair = true;
  bool showTargetCrosshair = false;
  int showTargetCrosshairLevelIndex = 0;  // last level index, inclusive, that gets the start hint
  bool enableUnControlToShowTargetCrosshair = false;
  float unControlShowTargetCrosshairDuration = 0.0f;
  float targetCrosshairBlinkDuration = 0.1f;
  engine::Color targetCrosshairStartColor{1.0f, 1.0f, 1.0f, 1.0f};
  engine::Color targetCrosshairEndColor{0.0f, 0.0f, 0.0f, 0.0f};
  float targetCrosshairMinScale = 0.5f;
  float targetCrosshairMaxScale = 2.0f;

  PlayerBase* PlayerPrefab() const { return playerPrefab.get(); }
  CrosshairBase* CrosshairPrefab() const { return crosshairPrefab.get(); }
  const std::vector<EnemyPrefabData>& EnemyPrefabs() const { return enemyPrefabs; }
  const std::vector<std::string>& DefaultWeaponNames() const { return defaultWeaponNames; }
  game::RewardDataBase* RewardDataBase() const { return rewardDataBase.get(); }
  float HitStopDelay() const { return hitStopDelay; }
  float HitStopDuration() const { return hitStopDuration; }
  float HitStopTimeScale() const { return hitStopTimeScale; }
  bool IsEnemyFallDown() const { return isEnemyFallDown; }
  bool FixLookAt() const { return fixLookAt; }
  bool ApplyDamageByOther() const { return applyDamageByOther; }
  bool EnableHitMarker() const { return enableHitMarker; }
  bool FixShootTiming() const { return fixShootTiming; }
  bool EnableMoneySystem() const { return enableMoneySystem; }
  bool EnablePurchase() const { return enablePurchase; }
  bool EnableContinueDown() const { return enableContinueDown; }
  bool ShowCrosshair() const { return showCrosshair; }
  bool FollowCrosshair() const { return followCrosshair; }
  bool ShowTargetCrosshair() const { return showTargetCrosshair; }
  int ShowTargetCrosshairLevelIndex() const { return showTargetCrosshairLevelIndex; }
  bool EnableUnControlToShowTargetCrosshair() const { return enableUnControlToShowTargetCrosshair; }
  float UnControlShowTargetCrosshairDuration() const { return unControlShowTargetCrosshairDuration; }
  float TargetCrosshairBlinkDuration() const { return targetCrosshairBlinkDuration; }
  engine::Color TargetCrosshairStartColor() const { return targetCrosshairStartColor; }
  engine::Color TargetCrosshairEndColor() const { return targetCrosshairEndColor; }
  float TargetCrosshairMinScale() const { return targetCrosshairMinScale; }
  float TargetCrosshairMaxScale() const { return targetCrosshairMaxScale; }

  // Swaps the handle only; the reward list behind it is not touched.
  void SetRewardDataBase(game::RewardDataBase* value) { rewardDataBase = value; }

  static void Describe(engine::Fields<LevelSetting>& fields);
};

}  // namespace game
