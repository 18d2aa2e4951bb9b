/*
 * Holds the player's progress and the rules for changing its weapon lists. The lists are optional,
 * so an absent list and an empty one are different states, and the methods check for presence
 * before they read or append. The unlock methods all write unlockedWeaponPrefabPath, whose entries
 * are weapon names. Migrate020 appends to that same list from the old unlockedWeapons records and
 * then drops them.
 */
#include "game/flow/SaveData.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "game/economy/RewardDataBase.h"

namespace game {

void WeaponData020::Describe(engine::Fields<WeaponData020>& f) { f.Field("instanceID", &WeaponData020::instanceID); }

void SaveData::Describe(engine::Fields<SaveData>& f) {
  using S = SaveData;
  // unlockedWeapons has to stay described for old saves to be migrated, since Migrate020 counts
  // what was loaded into it.
  f.Field("levelIndex", &S::levelIndex)
      .Field("reachedRewardIndex", &S::reachedRewardIndex)
      .Field("selectedWeaponIndex", &S::selectedWeaponIndex)
      .Field("unlockedWeaponNames", &S::unlockedWeaponNames)
      .Field("unlockedWeapons", &S::unlockedWeapons)
      .Field("unlockedWeaponPrefabPath", &S::unlockedWeaponPrefabPath)
      .Field("hasNewWeapon", &S::hasNewWeapon)
      .Field("newWeaponIndex", &S::newWeaponIndex)
      .Field("moneyAmount", &S::moneyAmount)
      .Field("purchasedWeaponNames", &S::purchasedWeaponNames);
}

int SaveData::Get020UnlockedWeaponCount() const {
  return unlockedWeapons ? static_cast<int>(unlockedWeapons->size()) : 0;
}

void SaveData::AddUnlockedWeaponName(const std::string& weaponName) {
  if (!unlockedWeaponPrefabPath) unlockedWeaponPrefabPath.emplace();
  unlockedWeaponPrefabPath->push_back(weaponName);
}

void SaveData::SetUnlockedWeaponNames(const std::vector<RewardData>& rewards) {
  std::vector<std::string> names;
  for (const RewardData& r : rewards) names.push_back(r.weaponName);
  // Replaces the whole list; with no rewards it ends up present but empty, not absent.
  unlockedWeaponPrefabPath = std::move(names);
}

void SaveData::OverwriteUnlockedWeaponNames(const std::vector<std::string>& weaponNames) {
  for (const std::string& n : weaponNames) engine::Debug::Log(n);
  unlockedWeaponPrefabPath = weaponNames;
}

void SaveData::SetWeaponPurchased(const RewardData& rewardData) {
  if (!purchasedWeaponNames) {
    purchasedWeaponNames = std::vector<std::string>{rewardData.weaponName};
    return;
  }
  auto& names = *purchasedWeaponNames;
  if (std::find(names.begin(), names.end(), rewardData.weaponName) == names.end()) names.push_back(rewardData.weaponName);
}

bool SaveData::LoadHasPurchased(const std::string& weaponName) const {
  if (!purchasedWeaponNames) return false;
  const auto& names = *purchasedWeaponNames;
  return std::find(names.begin(), names.end(), weaponName) != names.end();
}

bool SaveData::Migrate020() {
  int k = Get020UnlockedWeaponCount();
  if (k < 1) return false;
  engine::Debug::Log("020のセーブデータが見つかりました");
  const char* names[] = {"Pistol", "UZI", "AK", "Shotgun"};
  // Two old records append Pistol and UZI; six append all four names, as the cap keeps the index
  // inside the array.
  for (int i = 0; i < std::min(k, 4); ++i) AddUnlockedWeaponName(names[i]);
  // With the old list gone, a second call counts 0 and returns false, so the names are not
  // appended twice.
  Clear020UnlockedWeapons();
  engine::Debug::Log("020のセーブデータを021用にアップデートしました");
  return true;
}

}  // namespace game
