#pragma once
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Type.h"

namespace game {

// One weapon of the unlock list, as stored on the asset.
struct RewardData {
  std::string weaponName;
  std::string requiredLevelName;
  int requiredLevelCount = 0;
  bool hasPurchased = false;
  int price = 0;
  // Run-time only: granted in this run (not stored with the asset).
  bool IsUnlocked = false;

  void Unlock() { IsUnlocked = true; }
  static void Describe(engine::Fields<RewardData>& fields);
};

class WeaponBase019;

// The weapons in unlock order; entry 0 is the starting weapon.
class RewardDataBase : public engine::DataAsset {
  ZV_TYPE(RewardDataBase, engine::DataAsset)

 public:
  std::string rootName;
  std::vector<RewardData> rewards;

  // The weapon template of entry `index`: "Weapons/" + name + "_" + the part
  // of the name before its first "/".
  const WeaponBase019* Load(int index) const;
};

// How far down the reward list the player has come.
class Reward {
 public:
  Reward(std::vector<RewardData>* rewards, int reachedRewardIndex);
  int ReachedRewardIndex = 0;
  // The furthest entry (from 1 on) due at this level count and not granted
  // yet; the ones before it are passed over. `levelName` is not used.
  RewardData* GetReward(const std::string& levelName, int levelCount);

 private:
  std::vector<RewardData>* _rewards;
};

}  // namespace game
