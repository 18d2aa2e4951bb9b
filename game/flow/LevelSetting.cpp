/*
 * Builds a level table's gameplay settings in code, or exposes them by name through the field
 * description. The two routes cover different sets: the description lists all the data members,
 * while the constructor takes only part of them and leaves the rest at the defaults declared with
 * the class. Neither route checks a value, so ranges are the business of whoever supplies them.
 */
#include "game/flow/LevelSetting.h"

#include <utility>

#include "engine/core/Fields.h"

namespace game {

// Handles and the name list are taken by value and moved into the members, so a caller can hand
// over temporaries without a second copy. In each initializer the name in brackets is the
// parameter, which hides the member of the same name. The enemy templates, hit-stop delay,
// continue-down switch and crosshair options have no parameter and keep their in-class defaults;
// for example, a setting built here has showCrosshair true and targetCrosshairMaxScale 2.
LevelSetting::LevelSetting(engine::Handle<PlayerBase> playerPrefab, engine::Handle<CrosshairBase> crosshairPrefab,
                           std::vector<std::string> defaultWeaponNames,
                           engine::Handle<game::RewardDataBase> rewardDataBase, float hitStopDuration,
                           float hitStopTimeScale, bool isEnemyFallDown, bool fixLookAt, bool applyDamageByOther,
                           bool enableHitMarker, bool fixShootTiming, bool enableMoneySystem, bool enablePurchase)
    : playerPrefab(std::move(playerPrefab)),
      crosshairPrefab(std::move(crosshairPrefab)),
      defaultWeaponNames(std::move(defaultWeaponNames)),
      rewardDataBase(std::move(rewardDataBase)),
      hitStopDuration(hitStopDuration),
      hitStopTimeScale(hitStopTimeScale),
      isEnemyFallDown(isEnemyFallDown),
      fixLookAt(fixLookAt),
      applyDamageByOther(applyDamageByOther),
      enableHitMarker(enableHitMarker),
      fixShootTiming(fixShootTiming),
      enableMoneySystem(enableMoneySystem),
      enablePurchase(enablePurchase) {}

// A new data member needs an entry here as well, or the description will not know it. The string
// is the name the entry goes by, so renaming a member while keeping its string leaves that name
// unchanged.
void LevelSetting::Describe(engine::Fields<LevelSetting>& f) {
  using S = LevelSetting;
  f.Field("playerPrefab", &S::playerPrefab)
      .Field("crosshairPrefab", &S::crosshairPrefab)
      .Field("enemyPrefabs", &S::enemyPrefabs)
      .Field("defaultWeaponNames", &S::defaultWeaponNames)
      .Field("rewardDataBase", &S::rewardDataBase)
      .Field("hitStopDelay", &S::hitStopDelay)
      .Field("hitStopDuration", &S::hitStopDuration)
      .Field("hitStopTimeScale", &S::hitStopTimeScale)
      .Field("isEnemyFallDown", &S::isEnemyFallDown)
      .Field("fixLookAt", &S::fixLookAt)
      .Field("applyDamageByOther", &S::applyDamageByOther)
      .Field("enableHitMarker", &S::enableHitMarker)
      .Field("fixShootTiming", &S::fixShootTiming)
      .Field("enableMoneySystem", &S::enableMoneySystem)
      .Field("enablePurchase", &S::enablePurchase)
      .Field("enableContinueDown", &S::enableContinueDown)
      .Field("showCrosshair", &S::showCrosshair)
      .Field("followCrosshair", &S::followCrosshair)
      .Field("showTargetCrosshair", &S::showTargetCrosshair)
      .Field("showTargetCrosshairLevelIndex", &S::showTargetCrosshairLevelIndex)
      .Field("enableUnControlToShowTargetCrosshair", &S::enableUnControlToShowTargetCrosshair)
      .Field("unControlShowTargetCrosshairDuration", &S::unControlShowTargetCrosshairDuration)
      .Field("targetCrosshairBlinkDuration", &S::targetCrosshairBlinkDuration)
      .Field("targetCrosshairStartColor", &S::targetCrosshairStartColor)
      .Field("targetCrosshairEndColor", &S::targetCrosshairEndColor)
      .Field("targetCrosshairMinScale", &S::targetCrosshairMinScale)
      .Field("targetCrosshairMaxScale", &S::targetCrosshairMaxScale);
}

}  // namespace game
