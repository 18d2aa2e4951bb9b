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

  static void Describe(engine::Fields<RewardData>& fields);
};

// The weapons in unlock order; the reward code extends it.
class RewardDataBase : public engine::DataAsset {
  ZV_TYPE(RewardDataBase, engine::DataAsset)

 public:
  std::string rootName;
  std::vector<RewardData> rewards;
};

}  // namespace game
