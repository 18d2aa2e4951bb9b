/*
 * Checks how level progress turns into weapon rewards. A Reward works on a caller's list through a
 * pointer, so the tests look both at what GetReward returns and at the unlock flags in the list
 * itself. The last test covers lookups by an index outside the database.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/economy/RewardDataBase.h"

using game::Reward;
using game::RewardData;

namespace {
std::vector<RewardData> List(std::initializer_list<std::pair<const char*, int>> entries) {
  std::vector<RewardData> out;
  for (auto& [name, level] : entries) {
    RewardData r;
    r.weaponName = name;
    r.requiredLevelCount = level;
    out.push_back(r);
  }
  return out;
}
}  // namespace

TEST(RewardTest, GrantsTheFurthestDueEntryOnceAndPassesOverTheOnesBefore) {
  auto rewards = List({{"Pistol", 0}, {"UZI", 3}, {"AK", 5}, {"Shotgun", 6}, {"RPG", 10}});
  // The constructor already marks entries up to the given index: with 0, Pistol is unlocked and
  // UZI is not.
  Reward reward(&rewards, 0);
  EXPECT_TRUE(rewards[0].IsUnlocked);
  EXPECT_FALSE(rewards[1].IsUnlocked);
  struct Step {
    int levelCount;
    const char* granted;  // none when nullptr
    int reached;
  };
  // The rows share one Reward, so their order matters. At level count 7 both AK (5) and Shotgun
  // (6) are due; the index jumps from 1 to 3, and 9 then gives nothing because RPG needs 10.
  const Step steps[] = {{0, nullptr, 0}, {2, nullptr, 0}, {3, "UZI", 1}, {3, nullptr, 1},
                        {7, "Shotgun", 3},  // AK is passed over for good
                        {9, nullptr, 3},  {12, "RPG", 4}, {20, nullptr, 4}};
  for (const Step& s : steps) {
    RewardData* r = reward.GetReward("any", s.levelCount);
    if (s.granted) {
      ASSERT_NE(r, nullptr) << s.levelCount;
      EXPECT_EQ(r->weaponName, s.granted);
    } else {
      EXPECT_EQ(r, nullptr) << s.levelCount;
    }
    EXPECT_EQ(reward.ReachedRewardIndex, s.reached) << s.levelCount;
  }
}

TEST(RewardTest, ProgressFromASaveMarksTheGrantedEntriesAndSkipsThem) {
  auto rewards = List({{"Pistol", 0}, {"UZI", 1}, {"AK", 2}, {"Shotgun", 3}});
  Reward reward(&rewards, 2);
  EXPECT_TRUE(rewards[1].IsUnlocked);
  EXPECT_TRUE(rewards[2].IsUnlocked);
  EXPECT_FALSE(rewards[3].IsUnlocked);
  // AK's requirement of 2 is met, but index 2 was already reached, so nothing is granted again.
  EXPECT_EQ(reward.GetReward("", 2), nullptr);
  EXPECT_EQ(reward.GetReward("", 3)->weaponName, "Shotgun");
  rewards[3].Unlock();
  EXPECT_TRUE(rewards[3].IsUnlocked);
}

TEST(RewardTest, LoadingAWeaponOutsideTheListGivesNoneWithALine) {
  game::RewardDataBase db;
  db.rewards = List({{"Pistol", 0}});
  engine::LogCounter log;
  // With one entry only index 0 is valid. 3 lies past the end and -1 before the start; each
  // returns null and logs one error.
  EXPECT_EQ(db.Load(3), nullptr);
  EXPECT_EQ(db.Load(-1), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error), 2);
}
