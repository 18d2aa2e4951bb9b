/*
 * Checks how SaveData keeps its weapon lists, converts the oldest record format and passes through
 * JSON, then how AbTests turns stored group names into values. The save tests work on one SaveData
 * at a time and read its lists back through accessors that are dereferenced, so a list has to
 * exist before it is compared. The A/B test hands a list of "prefix_value" strings to
 * FetchAssigned, and the getters then answer from that list. Its last part lets AbTestDraw fill
 * the list, using the same entries that CreateEntries returned.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/JsonRecord.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/economy/RewardDataBase.h"
#include "game/flow/AbTests.h"
#include "game/flow/SaveData.h"

using game::AbTests;
using game::RewardData;
using game::SaveData;
using Zorvane::HyperCasual::AbTestDraw;
using Zorvane::HyperCasual::AbTestValueList;

namespace {
// Only the weapon name is filled in, because the list operations under test are compared by name
// alone.
RewardData Reward(const std::string& name) {
  RewardData r;
  r.weaponName = name;
  return r;
}
}  // namespace

// The lists follow different rules: unlocking appends even a name already there, while purchasing
// keeps one copy, so AK bought twice is listed once. Lookup of a purchase is case-sensitive.
TEST(SaveDataTest, WeaponListsGrowAsTheirOperationsSay) {
  SaveData s;
  s.AddUnlockedWeaponName("UZI");
  EXPECT_EQ(*s.UnlockedWeaponPrefabPath(), (std::vector<std::string>{"UZI"}));
  s.AddUnlockedWeaponName("UZI");
  EXPECT_EQ(*s.UnlockedWeaponPrefabPath(), (std::vector<std::string>{"UZI", "UZI"}));

  EXPECT_FALSE(s.LoadHasPurchased("AK"));  // absent list
  s.SetWeaponPurchased(Reward("AK"));
  s.SetWeaponPurchased(Reward("AK"));
  s.SetWeaponPurchased(Reward("Shotgun"));
  EXPECT_EQ(*s.PurchasedWeaponNames(), (std::vector<std::string>{"AK", "Shotgun"}));
  EXPECT_TRUE(s.LoadHasPurchased("AK"));
  EXPECT_FALSE(s.LoadHasPurchased("ak"));

  // Setting the names replaces the whole list: the two UZI entries from above are gone afterwards.
  s.SetUnlockedWeaponNames({Reward("Pistol"), Reward("RPG")});
  EXPECT_EQ(*s.UnlockedWeaponPrefabPath(), (std::vector<std::string>{"Pistol", "RPG"}));
}

TEST(SaveDataTest, TheOldestFormatMigratesToWeaponNames) {
  struct Case {
    int records;
    std::vector<std::string> expected;
  };
  // Migrated names go after those already unlocked, in a fixed order, and stop at four: 2 records
  // add Pistol and UZI, while 6 records add no more than 4 do.
  const Case cases[] = {{0, {"X"}},
                        {2, {"X", "Pistol", "UZI"}},
                        {4, {"X", "Pistol", "UZI", "AK", "Shotgun"}},
                        {6, {"X", "Pistol", "UZI", "AK", "Shotgun"}}};
  for (const Case& c : cases) {
    SaveData s;
    s.AddUnlockedWeaponName("X");
    // The records are all default-made, so the names can only come from how many there are. With 0
    // the field is left as constructed, and Migrate020 has to report that it did nothing.
    if (c.records > 0) s.unlockedWeapons = std::vector<game::WeaponData020>(static_cast<std::size_t>(c.records));
    engine::LogCounter log;
    EXPECT_EQ(s.Migrate020(), c.records > 0);
    EXPECT_EQ(*s.UnlockedWeaponPrefabPath(), c.expected);
    EXPECT_EQ(s.Get020UnlockedWeaponCount(), 0);
    // The old records must be gone after migrating, otherwise a second call would append the same
    // names again.
    EXPECT_FALSE(s.unlockedWeapons.has_value());
    EXPECT_EQ(log.Saw("020のセーブデータを021用にアップデートしました"), c.records > 0);
  }
}

TEST(SaveDataTest, StoredUnderItsFieldNamesAndReadBack) {
  SaveData s;
  s.levelIndex = 12;
  s.moneyAmount = 340;
  s.AddUnlockedWeaponName("Pistol");
  auto j = nlohmann::json::parse(engine::JsonUtility::ToJson(s));
  for (const char* key : {"levelIndex", "reachedRewardIndex", "selectedWeaponIndex", "unlockedWeaponNames",
                          "unlockedWeapons", "unlockedWeaponPrefabPath", "hasNewWeapon", "newWeaponIndex",
                          "moneyAmount", "purchasedWeaponNames"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  // Together with the ten key checks above, this count rules out any extra key in the stored
  // record.
  EXPECT_EQ(j.size(), 10u);
  EXPECT_EQ(j["unlockedWeapons"], nlohmann::json::array());  // absent is written as empty
  auto back = engine::JsonUtility::FromJson<SaveData>(engine::JsonUtility::ToJson(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->levelIndex, 12);
  EXPECT_EQ(back->moneyAmount, 340);
  EXPECT_EQ(*back->unlockedWeaponPrefabPath, (std::vector<std::string>{"Pistol"}));
  // An old record with weapon records of the oldest format reads them.
  auto old = engine::JsonUtility::FromJson<SaveData>(R"({"levelIndex":3,"unlockedWeapons":[{"instanceID":1},{"instanceID":2}]})");
  ASSERT_TRUE(old);
  // The old record has just two keys, so this also shows that absent fields don't stop a load.
  EXPECT_EQ(old->Get020UnlockedWeaponCount(), 2);
}

TEST(AbTestsGameTest, DeclaresItsFourTestsAndReadsTheirValues) {
  AbTests tests;
  auto active = tests.CreateEntries();
  ASSERT_EQ(active.size(), 4u);
  EXPECT_EQ(active[0]->prefix, "LevelTable");
  EXPECT_EQ(active[1]->values, (std::vector<std::string>{"30", "60"}));
  EXPECT_EQ(active[2]->prefix, "WeaponSelectLevel");
  EXPECT_EQ(active[3]->prefix, "ClearWait");

  struct Case {
    std::vector<std::string> stored;
    std::string table;
    float adInterval;
    bool weaponSelect;
    int clearWait;
  };
  // With nothing stored the defaults apply: table 046HA, 30, off and 2000.
  const Case cases[] = {
      {{}, "046HA", 30, false, 2000},
      {{"LevelTable_046HA", "AdInterval_60", "WeaponSelectLevel_off", "ClearWait_2000"}, "046HA", 60, false, 2000},
      {{"LevelTable_037XY", "AdInterval_30", "WeaponSelectLevel_on", "ClearWait_500"}, "037XY", 30, true, 500},
      {{"Other_1", "AdInterval_x"}, "046HA", 0, false, 2000},  // an unreadable number reads as 0
  };
  // One AbTests object serves every case, so each fetch must also clear earlier values: the third
  // case leaves 037XY and 500, and the fourth, which stores neither test, must be back at 046HA
  // and 2000.
  for (const Case& c : cases) {
    tests.FetchAssigned(AbTestValueList(&c.stored));
    EXPECT_EQ(tests.LevelTableName(), c.table);
    EXPECT_FLOAT_EQ(tests.AdInterval(), c.adInterval);
    EXPECT_EQ(tests.WeaponSelectLevel(), c.weaponSelect);
    EXPECT_EQ(tests.ClearWait(), c.clearWait);
  }

  // A first-start draw lands one group of each at its index.
  engine::Random::InitState(3);
  std::optional<std::vector<std::string>> stored;
  AbTestDraw::InitializeAbTests(&active, stored);
  ASSERT_EQ(stored->size(), 4u);
  tests.FetchAssigned(AbTestValueList(&*stored));
  // Either declared group is accepted, so this check doesn't depend on which one the seed picks.
  EXPECT_TRUE(tests.AdInterval() == 30 || tests.AdInterval() == 60);
  EXPECT_EQ(tests.ClearWait(), 2000);
  // Ends the fixed seed, which would otherwise carry over into tests that run later in this
  // process.
  engine::Random::InitFromEntropy();
}
