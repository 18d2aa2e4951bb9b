#include "game/economy/RewardDataBase.h"

#include "engine/core/Fields.h"

namespace game {

void RewardData::Describe(engine::Fields<RewardData>& f) {
  f.Field("weaponName", &RewardData::weaponName)
      .Field("requiredLevelName", &RewardData::requiredLevelName)
      .Field("requiredLevelCount", &RewardData::requiredLevelCount)
      .Field("hasPurchased", &RewardData::hasPurchased)
      .Field("price", &RewardData::price);
}

ZV_DEFINE_TYPE(RewardDataBase)
void RewardDataBase::Describe(engine::Fields<RewardDataBase>& f) {
  f.Field("rootName", &RewardDataBase::rootName).Field("rewards", &RewardDataBase::rewards);
}

}  // namespace game
