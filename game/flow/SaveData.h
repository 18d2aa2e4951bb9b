#pragma once
// The game's progress record, stored whole as JSON text by the service
// framework; its field names are its JSON keys.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Type.h"

namespace game {

struct RewardData;

// One weapon of the oldest stored format; only how many there are matters.
struct WeaponData020 {
  int instanceID = 0;
  int InstanceID() const { return instanceID; }
  static void Describe(engine::Fields<WeaponData020>& f);
};

struct SaveData {
  int levelIndex = 0;
  int reachedRewardIndex = 0;
  int selectedWeaponIndex = 0;
  std::optional<std::vector<std::string>> unlockedWeaponNames;
  std::optional<std::vector<WeaponData020>> unlockedWeapons;
  std::optional<std::vector<std::string>> unlockedWeaponPrefabPath;
  bool hasNewWeapon = false;
  int newWeaponIndex = 0;
  int moneyAmount = 0;
  std::optional<std::vector<std::string>> purchasedWeaponNames;

  static void Describe(engine::Fields<SaveData>& f);

  int LevelIndex() const { return levelIndex; }
  int ReachedRewardIndex() const { return reachedRewardIndex; }
  const std::optional<std::vector<std::string>>& UnlockedWeaponPrefabPath() const { return unlockedWeaponPrefabPath; }
  int SelectedWeaponIndex() const { return selectedWeaponIndex; }
  bool HasNewWeapon() const { return hasNewWeapon; }
  int NewWeaponIndex() const { return newWeaponIndex; }
  int MoneyAmount() const { return moneyAmount; }
  const std::optional<std::vector<std::string>>& PurchasedWeaponNames() const { return purchasedWeaponNames; }

  void SetLevelIndex(int value) { levelIndex = value; }
  void SetReachedRewardIndex(int index) { reachedRewardIndex = index; }
  void SetSelectedWeaponIndex(int index) { selectedWeaponIndex = index; }
  void SetHasNewWeapon(bool value) { hasNewWeapon = value; }
  void SetNewWeaponIndex(int index) { newWeaponIndex = index; }
  void SetMoneyAmount(int amount) { moneyAmount = amount; }

  int Get020UnlockedWeaponCount() const;
  void Clear020UnlockedWeapons() { unlockedWeapons.reset(); }
  // Appends even a name already present.
  void AddUnlockedWeaponName(const std::string& weaponName);
  void SetUnlockedWeaponNames(const std::vector<RewardData>& rewards);
  void OverwriteUnlockedWeaponNames(const std::vector<std::string>& weaponNames);
  // Adds the name once.
  void SetWeaponPurchased(const RewardData& rewardData);
  bool LoadHasPurchased(const std::string& weaponName) const;

  // Turns the oldest format's weapon records into weapon names ("Pistol",
  // "UZI", "AK", "Shotgun" by count); true when there was something to turn
  // (the caller then saves).
  bool Migrate020();
};

}  // namespace game
