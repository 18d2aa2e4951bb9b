/*
 * Describes the stored reward entries to the engine, turns an entry into a weapon template, and
 * tracks how far the player has come. Reward works directly on the caller's list through a raw
 * pointer: its constructor marks entries as unlocked and GetReward moves the reached index
 * forward. That list must therefore outlive it.
 */
#include "game/economy/RewardDataBase.h"

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "game/combat/WeaponBase019.h"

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

const WeaponBase019* RewardDataBase::Load(int index) const {
  if (index < 0 || index >= static_cast<int>(rewards.size())) {
    engine::Debug::LogError("reward index " + std::to_string(index) + " is outside the list of \"" + name() + "\"");
    return nullptr;
  }
  // "Pistol/Red" loads "Weapons/Pistol/Red_Pistol"; a name without a slash is its own folder part,
  // so "Knife" loads "Weapons/Knife_Knife".
  const std::string& weapon = rewards[static_cast<std::size_t>(index)].weaponName;
  std::string folder = weapon.substr(0, weapon.find('/'));
  return engine::Resources::Load<WeaponBase019>("Weapons/" + weapon + "_" + folder);
}

Reward::Reward(std::vector<RewardData>* rewards, int reachedRewardIndex)
    : ReachedRewardIndex(reachedRewardIndex), _rewards(rewards) {
  if (!_rewards) return;
  // The reached entry itself is included; an index of -1 unlocks none, and one past the end stops
  // at the list's size.
  for (int i = 0; i < static_cast<int>(_rewards->size()) && i <= reachedRewardIndex; ++i) {
    (*_rewards)[static_cast<std::size_t>(i)].IsUnlocked = true;
  }
}

RewardData* Reward::GetReward(const std::string& /*levelName*/, int levelCount) {
  if (!_rewards) return nullptr;
  RewardData* granted = nullptr;
  for (int i = 1; i < static_cast<int>(_rewards->size()); ++i) {
    RewardData& r = (*_rewards)[static_cast<std::size_t>(i)];
    // With required counts 0, 3, 5, 8, reached index 0 and level count 6, entries 1 and 2 pass in
    // turn and entry 2 is returned; a second call with 6 gives null.
    if (r.requiredLevelCount <= levelCount && i > ReachedRewardIndex) {
      ReachedRewardIndex = i;
      granted = &r;
    }
  }
  return granted;
}

}  // namespace game
