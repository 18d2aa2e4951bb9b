/*
 * Checks how level tables turn an index into a level template and how their settings read from
 * JSON assets. The early tests work on fresh values and bare JSON. The fixture tests switch the
 * asset root to the test files, load a table by name and ask it for templates or for copies placed
 * in a world. Loaded tables are shared objects from the resource cache and some tests change them,
 * so each test needs its own root switch. The last tests walk the shipped tables with the same
 * loading calls.
 */
#include "game/flow/LevelTable.h"

#include <gtest/gtest.h>

#include "engine/scene/Layers.h"

#include <climits>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "game/flow/Level.h"
#include "game/flow/LevelGlobalSetting.h"
#include "game/flow/LevelSetting.h"
#include "game/flow/LevelTable037.h"
#include "game/camera/CameraController.h"
#include "game/enemy/EnemyBase.h"
#include "game/enemy/EnemySpawn.h"
#include "game/flow/MoveManager.h"
#include "support/ContentTables.h"
#include "support/ViewRule.h"

namespace game {
namespace {

using engine::Color;
using engine::Json;
using engine::LogCounter;
using engine::LogType;
using engine::Resources;
using engine::Vector3;

// Copies the names in the order of type.fields, so comparing two such vectors checks the set of
// keys and their order at once.
std::vector<std::string> FieldNames(const engine::TypeInfo& type) {
  std::vector<std::string> names;
  for (const engine::FieldInfo& f : type.fields) names.push_back(f.name);
  return names;
}

// Asset keys are the field names; their order is the order editors show.
TEST(LevelTableFieldsTest, AssetKeysInDeclarationOrder) {
  struct Case {
    const char* type;
    const engine::TypeInfo& info;
    std::vector<std::string> names;
  };
  // A row holds a type's own fields: LevelTable037 has two although it derives from LevelTable, so
  // inherited keys are not repeated in its list. Adding, renaming or moving a field in one of
  // these types means changing its row.
  const Case cases[] = {
      {"LevelTable", LevelTable::StaticType(),
       {"fixedUpdateFrameRate", "physicsWarmupTime", "levelSetting", "showLeftWeaponSelectButton",
        "canUseBackButton", "forceGetReward", "getRewardButtonDelay", "delayRewardCloseButtonWithGetButton",
        "showRewardBackgroundEffect", "showDragGuidePanel", "stageName", "stageChangeExcludeLevelNames",
        "playSoundWhenReward", "levelNames"}},
      {"LevelTable037", LevelTable037::StaticType(), {"rewardDataBase", "tables"}},
      {"Table", engine::RecordInfo<LevelTable037::Table>(), {"weaponName", "levelNames"}},
      {"LevelSetting", engine::RecordInfo<LevelSetting>(),
       {"playerPrefab", "crosshairPrefab", "enemyPrefabs", "defaultWeaponNames", "rewardDataBase", "hitStopDelay",
        "hitStopDuration", "hitStopTimeScale", "isEnemyFallDown", "fixLookAt", "applyDamageByOther",
        "enableHitMarker", "fixShootTiming", "enableMoneySystem", "enablePurchase", "enableContinueDown",
        "showCrosshair", "followCrosshair", "showTargetCrosshair", "showTargetCrosshairLevelIndex",
        "enableUnControlToShowTargetCrosshair", "unControlShowTargetCrosshairDuration",
        "targetCrosshairBlinkDuration", "targetCrosshairStartColor", "targetCrosshairEndColor",
        "targetCrosshairMinScale", "targetCrosshairMaxScale"}},
      {"EnemyPrefabData", engine::RecordInfo<EnemyPrefabData>(), {"prefab", "type"}},
      {"LevelGlobalSetting", LevelGlobalSetting::StaticType(),
       {"prePhysicsFixedUpdate", "hitStopDuration", "hitStopTimeScale"}},
      {"RewardDataBase", RewardDataBase::StaticType(), {"rootName", "rewards"}},
      {"RewardData", engine::RecordInfo<RewardData>(),
       {"weaponName", "requiredLevelName", "requiredLevelCount", "hasPurchased", "price"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldNames(c.info), c.names) << c.type;
  // The field lists say nothing about inheritance, so the link from the grouped table to its base
  // is checked apart.
  EXPECT_TRUE(LevelTable037::StaticType().IsA(LevelTable::StaticType()));
}

// ---- LevelSetting -------------------------------------------------------------

struct BoolField {
  // Doubles as the JSON key that is written and as the label in failure messages.
  const char* name;
  // The stored field sits next to a pointer to its getter, so a getter that returns a neighbour's
  // field shows up as a mismatch within one row.
  bool LevelSetting::*member;
  bool (LevelSetting::*property)() const;
  bool byDefault;
};
// Row order carries no meaning, because the tests tell rows apart by address. A new row also
// affects TableFileReadsEveryField, which expects the 901FULL asset to store the opposite of each
// default listed here.
const BoolField kBoolFields[] = {
    {"isEnemyFallDown", &LevelSetting::isEnemyFallDown, &LevelSetting::IsEnemyFallDown, false},
    {"fixLookAt", &LevelSetting::fixLookAt, &LevelSetting::FixLookAt, false},
    {"applyDamageByOther", &LevelSetting::applyDamageByOther, &LevelSetting::ApplyDamageByOther, false},
    {"enableHitMarker", &LevelSetting::enableHitMarker, &LevelSetting::EnableHitMarker, false},
    {"fixShootTiming", &LevelSetting::fixShootTiming, &LevelSetting::FixShootTiming, false},
    {"enableMoneySystem", &LevelSetting::enableMoneySystem, &LevelSetting::EnableMoneySystem, false},
    {"enablePurchase", &LevelSetting::enablePurchase, &LevelSetting::EnablePurchase, false},
    {"enableContinueDown", &LevelSetting::enableContinueDown, &LevelSetting::EnableContinueDown, false},
    {"showCrosshair", &LevelSetting::showCrosshair, &LevelSetting::ShowCrosshair, true},
    {"followCrosshair", &LevelSetting::followCrosshair, &LevelSetting::FollowCrosshair, true},
    {"showTargetCrosshair", &LevelSetting::showTargetCrosshair, &LevelSetting::ShowTargetCrosshair, false},
    {"enableUnControlToShowTargetCrosshair", &LevelSetting::enableUnControlToShowTargetCrosshair,
     &LevelSetting::EnableUnControlToShowTargetCrosshair, false},
};

struct FloatField {
  const char* name;
  float LevelSetting::*member;
  float (LevelSetting::*property)() const;
  float byDefault;
};
// The defaults 0, 0.1, 0.5 and 2 all differ from the 7.25 that the key test writes. A default
// equal to that value would let a key that is never read pass unnoticed.
const FloatField kFloatFields[] = {
    {"hitStopDelay", &LevelSetting::hitStopDelay, &LevelSetting::HitStopDelay, 0.0f},
    {"hitStopDuration", &LevelSetting::hitStopDuration, &LevelSetting::HitStopDuration, 0.0f},
    {"hitStopTimeScale", &LevelSetting::hitStopTimeScale, &LevelSetting::HitStopTimeScale, 0.0f},
    {"unControlShowTargetCrosshairDuration", &LevelSetting::unControlShowTargetCrosshairDuration,
     &LevelSetting::UnControlShowTargetCrosshairDuration, 0.0f},
    {"targetCrosshairBlinkDuration", &LevelSetting::targetCrosshairBlinkDuration,
     &LevelSetting::TargetCrosshairBlinkDuration, 0.1f},
    {"targetCrosshairMinScale", &LevelSetting::targetCrosshairMinScale, &LevelSetting::TargetCrosshairMinScale,
     0.5f},
    {"targetCrosshairMaxScale", &LevelSetting::targetCrosshairMaxScale, &LevelSetting::TargetCrosshairMaxScale,
     2.0f},
};

// Uses EXPECT rather than ASSERT because the fatal macros return without a value and do not
// compile in a function that returns one. Keys absent from j leave their fields at the defaults,
// which the key test relies on.
LevelSetting ReadSetting(const Json& j) {
  LevelSetting s;
  engine::ReadContext ctx;
  EXPECT_TRUE(engine::ReadValue(s, j, ctx));
  EXPECT_TRUE(ctx.errors.empty()) << (ctx.errors.empty() ? "" : ctx.errors.front());
  return s;
}

TEST(LevelSettingTest, NewSettingHasItsDefaults) {
  const LevelSetting s;
  for (const BoolField& f : kBoolFields) {
    EXPECT_EQ(s.*f.member, f.byDefault) << f.name;
    // The parentheses around s.*f.property are required: a call binds tighter than .*, so without
    // them the expression would not compile.
    EXPECT_EQ((s.*f.property)(), f.byDefault) << f.name;
  }
  for (const FloatField& f : kFloatFields) {
    EXPECT_EQ(s.*f.member, f.byDefault) << f.name;
    EXPECT_EQ((s.*f.property)(), f.byDefault) << f.name;
  }
  EXPECT_EQ(s.ShowTargetCrosshairLevelIndex(), 0);
  EXPECT_EQ(s.TargetCrosshairStartColor(), Color(1, 1, 1, 1));
  EXPECT_EQ(s.TargetCrosshairEndColor(), Color(0, 0, 0, 0));
  EXPECT_EQ(s.PlayerPrefab(), nullptr);
  EXPECT_EQ(s.CrosshairPrefab(), nullptr);
  EXPECT_EQ(s.RewardDataBase(), nullptr);
  EXPECT_TRUE(s.EnemyPrefabs().empty());
  EXPECT_TRUE(s.DefaultWeaponNames().empty());
}

// Each key sets its own field and only that one shows through its property.
TEST(LevelSettingTest, EachKeyReachesOnlyItsOwnFieldAndProperty) {
  // Writes one key at a time with the opposite of its default, since writing the default would
  // prove nothing. For showCrosshair, which starts true, the JSON says false; the inner loop then
  // expects false in that row and the defaults in the other eleven.
  for (const BoolField& key : kBoolFields) {
    const LevelSetting s = ReadSetting(Json{{key.name, !key.byDefault}});
    for (const BoolField& f : kBoolFields) {
      // Both loops walk the same array by reference, so equal addresses pick out the one row whose
      // key was written.
      const bool expected = &f == &key ? !f.byDefault : f.byDefault;
      EXPECT_EQ(s.*f.member, expected) << "key " << key.name << ", field " << f.name;
      EXPECT_EQ((s.*f.property)(), expected) << "key " << key.name << ", property of " << f.name;
    }
  }
  for (const FloatField& key : kFloatFields) {
    // 7.25 is exact in binary, so the double in the JSON and the float in the field compare equal
    // without a tolerance.
    const LevelSetting s = ReadSetting(Json{{key.name, 7.25}});
    for (const FloatField& f : kFloatFields) {
      const float expected = &f == &key ? 7.25f : f.byDefault;
      EXPECT_EQ(s.*f.member, expected) << "key " << key.name << ", field " << f.name;
      EXPECT_EQ((s.*f.property)(), expected) << "key " << key.name << ", property of " << f.name;
    }
  }
  // These fields have types the two arrays do not cover, so they are set by hand. A colour is
  // written as four numbers in the order of Color's constructor, again with values a float holds
  // exactly.
  const LevelSetting s = ReadSetting(Json{{"showTargetCrosshairLevelIndex", 3},
                                          {"targetCrosshairStartColor", {0.25, 0.5, 0.75, 1}},
                                          {"targetCrosshairEndColor", {1, 0, 1, 0.5}},
                                          {"defaultWeaponNames", {"Pistol"}}});
  EXPECT_EQ(s.ShowTargetCrosshairLevelIndex(), 3);
  EXPECT_EQ(s.TargetCrosshairStartColor(), Color(0.25f, 0.5f, 0.75f, 1));
  EXPECT_EQ(s.TargetCrosshairEndColor(), Color(1, 0, 1, 0.5f));
  EXPECT_EQ(s.DefaultWeaponNames(), std::vector<std::string>{"Pistol"});
}

TEST(LevelSettingTest, EnemyTypesReadByNameOrNumber) {
  const struct {
    Json value;
    EnemyType type;
  } cases[] = {
      {"Normal", EnemyType::Normal}, {"OldNormal", EnemyType::OldNormal}, {"Robot", EnemyType::Robot},
      {"Breakable", EnemyType::Breakable}, {"Fat", EnemyType::Fat}, {4, EnemyType::Fat},
  };
  // Each case reads a list with a single record that has a type and no prefab, so a missing prefab
  // key must not count as an error. The number 4 and the name Fat have to give the same
  // enumerator, which ties assets that store numbers to the enum's values.
  for (const auto& c : cases) {
    const LevelSetting s = ReadSetting(Json{{"enemyPrefabs", Json::array({Json{{"type", c.value}}})}});
    ASSERT_EQ(s.EnemyPrefabs().size(), 1u);
    EXPECT_EQ(s.EnemyPrefabs()[0].type, c.type) << c.value.dump();
  }
  // An unknown name has to be reported through ctx.errors. ReadSetting cannot serve here, because
  // it fails the test on any error.
  LevelSetting s;
  engine::ReadContext ctx;
  engine::ReadValue(s, Json{{"enemyPrefabs", Json::array({Json{{"type", "Giant"}}})}}, ctx);
  EXPECT_FALSE(ctx.errors.empty());
}

// The global hit stop values start at 0.1, while the fields of the same name in LevelSetting start
// at 0, so the two sets of defaults must not be mixed up.
TEST(LevelGlobalSettingTest, NewAssetHasItsDefaults) {
  const LevelGlobalSetting g;
  EXPECT_EQ(g.prePhysicsFixedUpdate, 0.1f);
  EXPECT_EQ(g.hitStopDuration, 0.1f);
  EXPECT_EQ(g.hitStopTimeScale, 0.1f);
}

TEST(LevelTableDefaultsTest, NewTableHasItsDefaults) {
  const LevelTable t;
  EXPECT_EQ(t.fixedUpdateFrameRate, 120);
  EXPECT_EQ(t.physicsWarmupTime, 0.2f);
  EXPECT_TRUE(t.showLeftWeaponSelectButton);
  EXPECT_TRUE(t.canUseBackButton);
  EXPECT_FALSE(t.forceGetReward);
  EXPECT_EQ(t.getRewardButtonDelay, 1.0f);
  EXPECT_FALSE(t.delayRewardCloseButtonWithGetButton);
  EXPECT_FALSE(t.showRewardBackgroundEffect);
  EXPECT_FALSE(t.showDragGuidePanel);
  EXPECT_EQ(t.stageName, "Stage");
  // A new table has no exclude list at all, which is a different state from having an empty one.
  EXPECT_FALSE(t.stageChangeExcludeLevelNames.has_value());
  EXPECT_FALSE(t.playSoundWhenReward);
  EXPECT_TRUE(t.levelNames.empty());
  EXPECT_TRUE(t.levelSetting.ShowCrosshair());
}

// ---- tables loaded from the test assets ----------------------------------------

// Loads assets from another root for its lifetime, each time from an empty cache.
class AssetRoot {
 public:
  // saved_ is initialised before the body runs, so it holds the root from before the switch.
  // Reading it after SetRoot would make the destructor restore the wrong directory.
  explicit AssetRoot(std::string dir) : saved_(Resources::Root()) { Resources::SetRoot(std::move(dir)); }
  ~AssetRoot() { Resources::SetRoot(saved_); }
  // A copy would put the old root back when it is destroyed, while the first object is still meant
  // to be in force.
  AssetRoot(const AssetRoot&) = delete;
  AssetRoot& operator=(const AssetRoot&) = delete;

 private:
  std::string saved_;
};

class LevelTableTest : public ::testing::Test {
 protected:
  // The asset a level template was loaded from.
  static std::string PathOf(const Level* level) { return level ? Resources::PathOf(level) : "(none)"; }

  // Builds a table in memory with nothing but names, so no table asset is involved. The levels it
  // names still load from the fixture root.
  static std::unique_ptr<LevelTable> TableOf(std::vector<std::string> names) {
    auto t = std::make_unique<LevelTable>();
    t->levelNames = std::move(names);
    return t;
  }

 private:
  // As a base class member it switches the root before SetUp runs, and it is destroyed after the
  // members of derived fixtures, so world_ and its level copies are gone before the root changes
  // back.
  AssetRoot root_{ZV_TEST_FIXTURES_DIR "/assets"};
};

// Five names: A, B, C, D, Forest/Level1.
const std::vector<std::string> kFiveNames = {"Group/A", "Group/B", "Group/C", "Group/D", "Forest/Level1"};

TEST_F(LevelTableTest, IndexWrapsOverTheLevelNames) {
  const struct {
    // The wrapped index is the remainder shifted into 0 to 4. For -6 the remainder by 5 is -1, and
    // adding 5 gives 4; for INT_MIN it is -3, which gives 2. Negating or taking the absolute value
    // of INT_MIN first would overflow.
    int index;
    int wrapped;
  } cases[] = {{0, 0}, {4, 4}, {5, 0}, {12, 2}, {-1, 4}, {-5, 0}, {-6, 4}, {INT_MAX, 2}, {INT_MIN, 2}};
  auto table = TableOf(kFiveNames);
  LogCounter log;
  for (const auto& c : cases) {
    EXPECT_EQ(table->NormalizeLevelIndex(c.index), c.wrapped) << c.index;
    // LoadPrefab receives the raw index, so this shows that it wraps by itself and callers need
    // not normalize first.
    EXPECT_EQ(PathOf(table->LoadPrefab(c.index)), "Levels/" + kFiveNames[c.wrapped]) << c.index;
  }
  EXPECT_EQ(log.Errors(), 0);
}

// With no names there is nothing to wrap by, and a remainder by zero would be undefined. The
// result is then not a valid subscript, so a caller has to check for an empty list itself.
TEST_F(LevelTableTest, IndexWithNoNamesComesBackUnchanged) {
  const LevelTable table;
  for (int index : {0, 7, -3}) EXPECT_EQ(table.NormalizeLevelIndex(index), index);
}

TEST_F(LevelTableTest, EmptyTableGivesNoLevelAndLogsAnException) {
  LevelTable table;
  LogCounter log;
  // Index 0 stays 0 for an empty table and lies past the end of the list, so the call has to give
  // up before it uses a name.
  EXPECT_EQ(table.LoadPrefab(0), nullptr);
  EXPECT_EQ(log.Count(LogType::Exception), 1);
}

TEST_F(LevelTableTest, LevelNameIsAPathBelowLevels) {
  auto table = TableOf({"Forest/Level1"});
  const Level* level = table->LoadPrefab(0);
  ASSERT_NE(level, nullptr);
  // Pointer equality shows that the table hands out the shared cached template and not a copy, so
  // changing it would change it for other users of the asset too.
  EXPECT_EQ(level, Resources::Load<Level>("Levels/Forest/Level1"));
  EXPECT_EQ(level->gameObject()->name(), "Forest Level1");
}

TEST_F(LevelTableTest, MissingLevelLogsTheExceptionAndGivesNone) {
  auto table = TableOf({"Group/A", "Nowhere/Level9"});
  LogCounter log;
  // Index 3 wraps to 1 over two names and hits the missing level. The failure is logged as an
  // exception entry but not thrown, so the caller has to handle the null result.
  EXPECT_EQ(table->LoadPrefab(3), nullptr);
  EXPECT_EQ(log.Count(LogType::Exception), 1);
  EXPECT_EQ(log.Last(), "レベルがないよ!! Levels/Nowhere/Level9");
  // Index 2 wraps to 0, and the valid name still loads: one missing level does not spoil the table
  // for the others.
  EXPECT_EQ(PathOf(table->LoadPrefab(2)), "Levels/Group/A");
}

TEST_F(LevelTableTest, LoadFindsTablesByNameAndKeepsTheName) {
  LogCounter log;
  LevelTable* table = LevelTable::Load("902BARE");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->name(), "902BARE");
  // A second Load returns the same object, so whatever one caller changes in a table is seen by
  // the next caller as long as the cache lives.
  EXPECT_EQ(LevelTable::Load("902BARE"), table);
  EXPECT_EQ(Resources::PathOf(table), "LevelTables/902BARE");
  EXPECT_EQ(log.Errors(), 0);
}

TEST_F(LevelTableTest, MissingTableGivesNone) {
  LogCounter log;
  EXPECT_EQ(LevelTable::Load("999MISSING"), nullptr);
  EXPECT_EQ(log.Errors(), 0);  // the caller falls back to the default table
}

// The table and setting values in 901FULL differ from the defaults of a new object, so a key that
// is not read shows up as a wrong value here.
TEST_F(LevelTableTest, TableFileReadsEveryField) {
  LogCounter log;
  const LevelTable* t = LevelTable::Load("901FULL");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(log.Errors(), 0) << log.Last();
  EXPECT_EQ(t->fixedUpdateFrameRate, 60);
  EXPECT_EQ(t->physicsWarmupTime, 0.5f);
  EXPECT_FALSE(t->showLeftWeaponSelectButton);
  EXPECT_FALSE(t->canUseBackButton);
  EXPECT_TRUE(t->forceGetReward);
  EXPECT_EQ(t->getRewardButtonDelay, 2.5f);
  EXPECT_TRUE(t->delayRewardCloseButtonWithGetButton);
  EXPECT_TRUE(t->showRewardBackgroundEffect);
  EXPECT_TRUE(t->showDragGuidePanel);
  EXPECT_EQ(t->stageName, "NightStage");
  EXPECT_TRUE(t->playSoundWhenReward);
  EXPECT_EQ(t->levelNames, (std::vector<std::string>{"Forest/Level1", "Group/A"}));

  const LevelSetting& s = t->levelSetting;
  ASSERT_NE(s.PlayerPrefab(), nullptr);
  // References in the asset have to resolve to the same cached objects that a direct load returns,
  // not to private copies.
  EXPECT_EQ(s.PlayerPrefab(), Resources::Load<PlayerBase>("Players/TestPlayer"));
  ASSERT_NE(s.CrosshairPrefab(), nullptr);
  EXPECT_EQ(s.CrosshairPrefab()->gameObject()->name(), "TestCrosshair");
  ASSERT_EQ(s.EnemyPrefabs().size(), 2u);
  EXPECT_EQ(s.EnemyPrefabs()[0].type, EnemyType::Robot);
  EXPECT_EQ(s.EnemyPrefabs()[0].prefab, Resources::Load<EnemyBase>("Enemies/TestRobot"));
  EXPECT_EQ(s.EnemyPrefabs()[1].type, EnemyType::Fat);
  EXPECT_EQ(s.EnemyPrefabs()[1].prefab, Resources::Load<EnemyBase>("Enemies/TestFat"));
  EXPECT_EQ(s.DefaultWeaponNames(), (std::vector<std::string>{"Pistol", "Uzi"}));
  ASSERT_NE(s.RewardDataBase(), nullptr);
  EXPECT_EQ(s.RewardDataBase()->rootName, "Test");
  ASSERT_EQ(s.RewardDataBase()->rewards.size(), 2u);
  // Binding a reference to element 1 is only valid because the size was asserted to be 2 above;
  // ASSERT leaves the test before this line otherwise.
  const RewardData& uzi = s.RewardDataBase()->rewards[1];
  EXPECT_EQ(uzi.weaponName, "Uzi");
  EXPECT_EQ(uzi.requiredLevelName, "Level3");
  EXPECT_EQ(uzi.requiredLevelCount, 3);
  EXPECT_TRUE(uzi.hasPurchased);
  EXPECT_EQ(uzi.price, 500);
  EXPECT_EQ(s.RewardDataBase()->rewards[0].price, 0);
  EXPECT_EQ(s.HitStopDelay(), 0.05f);
  EXPECT_EQ(s.HitStopDuration(), 0.3f);
  EXPECT_EQ(s.HitStopTimeScale(), 0.25f);
  // The file flips every bool in the array: showCrosshair and followCrosshair are stored as false
  // and the other ten as true.
  for (const BoolField& f : kBoolFields) EXPECT_EQ((s.*f.property)(), !f.byDefault) << f.name;
  EXPECT_EQ(s.ShowTargetCrosshairLevelIndex(), 2);
  EXPECT_EQ(s.UnControlShowTargetCrosshairDuration(), 4.5f);
  EXPECT_EQ(s.TargetCrosshairBlinkDuration(), 0.2f);
  EXPECT_EQ(s.TargetCrosshairStartColor(), Color(1, 0, 0, 1));
  EXPECT_EQ(s.TargetCrosshairEndColor(), Color(0, 0.5f, 1, 0.25f));
  EXPECT_EQ(s.TargetCrosshairMinScale(), 0.75f);
  EXPECT_EQ(s.TargetCrosshairMaxScale(), 3.0f);
}

// The defaults have to survive both at the top level and inside levelSetting when the file gives
// only level names.
TEST_F(LevelTableTest, TableFileWithOnlyLevelNamesKeepsDefaults) {
  const LevelTable* t = LevelTable::Load("902BARE");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->fixedUpdateFrameRate, 120);
  EXPECT_EQ(t->stageName, "Stage");
  EXPECT_TRUE(t->levelSetting.FollowCrosshair());
  EXPECT_EQ(t->levelSetting.TargetCrosshairMaxScale(), 2.0f);
  EXPECT_EQ(t->levelNames, std::vector<std::string>{"Group/A"});
}

// Absent means no stage is replaced; empty means every stage is.
TEST_F(LevelTableTest, StageExcludeListTellsAbsentFromEmpty) {
  const struct {
    const char* table;
    // Comparing optionals checks first whether a value is present and then the contents, so
    // nullopt and an empty vector do not compare equal. That is what tells 902BARE from
    // 903EMPTYEXCLUDE.
    std::optional<std::vector<std::string>> excluded;
  } cases[] = {
      {"902BARE", std::nullopt},
      {"903EMPTYEXCLUDE", std::vector<std::string>{}},
      {"901FULL", std::vector<std::string>{"Forest/Level1"}},
  };
  for (const auto& c : cases) {
    const LevelTable* t = LevelTable::Load(c.table);
    ASSERT_NE(t, nullptr) << c.table;
    EXPECT_EQ(t->stageChangeExcludeLevelNames, c.excluded) << c.table;
  }
}

TEST_F(LevelTableTest, ConstructorSetsItsArgumentsAndLeavesTheRest) {
  PlayerBase* player = Resources::Load<PlayerBase>("Players/TestPlayer");
  CrosshairBase* crosshair = Resources::Load<CrosshairBase>("Crosshairs/TestCrosshair");
  RewardDataBase* rewards = Resources::Load<RewardDataBase>("Rewards/TestRewards");
  ASSERT_TRUE(player && crosshair && rewards);
  // The two floats are hit stop duration and then time scale, and they differ so that a swap is
  // noticed. The seven flags alternate between true and false for the same reason: exchanging two
  // neighbours changes both getters.
  const LevelSetting s(player, crosshair, {"Pistol"}, rewards, 0.4f, 0.3f, true, false, true, false, true, false,
                       true);
  EXPECT_EQ(s.PlayerPrefab(), player);
  EXPECT_EQ(s.CrosshairPrefab(), crosshair);
  EXPECT_EQ(s.DefaultWeaponNames(), std::vector<std::string>{"Pistol"});
  EXPECT_EQ(s.RewardDataBase(), rewards);
  EXPECT_EQ(s.HitStopDuration(), 0.4f);
  EXPECT_EQ(s.HitStopTimeScale(), 0.3f);
  // Listed in the order of the constructor's flags, so the index printed on failure is the
  // position of the flag among them, counted from 0.
  const struct {
    bool (LevelSetting::*property)() const;
    bool value;
  } given[] = {
      {&LevelSetting::IsEnemyFallDown, true},  {&LevelSetting::FixLookAt, false},
      {&LevelSetting::ApplyDamageByOther, true}, {&LevelSetting::EnableHitMarker, false},
      {&LevelSetting::FixShootTiming, true},    {&LevelSetting::EnableMoneySystem, false},
      {&LevelSetting::EnablePurchase, true},
  };
  for (std::size_t i = 0; i < std::size(given); ++i) EXPECT_EQ((s.*given[i].property)(), given[i].value) << i;
  // From here on the fields have no constructor argument. They must keep the initial values of a
  // default setting, including the two flags that start as true.
  EXPECT_EQ(s.HitStopDelay(), 0.0f);
  EXPECT_FALSE(s.EnableContinueDown());
  EXPECT_TRUE(s.ShowCrosshair());
  EXPECT_TRUE(s.FollowCrosshair());
  EXPECT_EQ(s.TargetCrosshairBlinkDuration(), 0.1f);
  EXPECT_EQ(s.TargetCrosshairStartColor(), Color(1, 1, 1, 1));
  EXPECT_TRUE(s.EnemyPrefabs().empty());
}

TEST_F(LevelTableTest, SetRewardDataBaseReplacesTheRewardList) {
  LevelTable* t = LevelTable::Load("901FULL");
  RewardDataBase other;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->levelSetting.RewardDataBase(), nullptr);
  // The setter stores the pointer as given, and the table being changed is the cached one. The
  // setting does not own the list, so the list has to outlive its use.
  t->levelSetting.SetRewardDataBase(&other);
  EXPECT_EQ(t->levelSetting.RewardDataBase(), &other);
  // Null is accepted and clears the list. It also leaves the cached table without a pointer to the
  // local object, which ends with this test.
  t->levelSetting.SetRewardDataBase(nullptr);
  EXPECT_EQ(t->levelSetting.RewardDataBase(), nullptr);
}

// ---- grouped tables -------------------------------------------------------------

// Groups (A, B (1), C) and (B, D); stored names C, B (1), A, D, B.
class LevelTable037Test : public LevelTableTest {
 protected:
  void SetUp() override {
    // Load returns the base type, and the asset decides which class is created. The cast gives
    // null if 037GROUPS stops being a grouped table, and the fatal assertion in SetUp then keeps
    // the test body from running.
    table_ = dynamic_cast<LevelTable037*>(LevelTable::Load("037GROUPS"));
    ASSERT_NE(table_, nullptr);
  }
  // Points into the resource cache and is not owned here; it is usable as long as the fixture
  // keeps its asset root.
  LevelTable037* table_ = nullptr;
};

TEST_F(LevelTable037Test, FirstPassUsesStoredNamesThenTheGroupsUniqueNames) {
  // The count is taken from the groups, 3 entries in the first and 2 in the second, with the
  // duplicate B included.
  EXPECT_EQ(table_->GetLevelCount(), 5);
  const char* firstPass[] = {"Group/C", "Group/B (1)", "Group/A", "Group/D", "Group/B"};
  // Indexes below the count read the stored list as it stands, untrimmed, which is why index 1
  // loads "Group/B (1)".
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PathOf(table_->LoadPrefab(i)), std::string("Levels/") + firstPass[i]) << i;
  EXPECT_EQ(table_->levelNames.size(), 5u);

  // Index 5 is the first one past the count of 5 and makes LoadPrefab replace levelNames with the
  // trimmed unique names. The wrap then uses the new size: 5 over 4 names is 1, which is Group/B.
  EXPECT_EQ(PathOf(table_->LoadPrefab(5)), "Levels/Group/B");
  EXPECT_EQ(table_->levelNames, (std::vector<std::string>{"Group/A", "Group/B", "Group/C", "Group/D"}));
  // 8 over the four unique names leaves 0, so the second pass begins again at Group/A.
  EXPECT_EQ(PathOf(table_->LoadPrefab(8)), "Levels/Group/A");

  // The replacement stays, also for indexes of the first pass.
  const struct {
    int index;
    const char* path;
  } later[] = {{1, "Levels/Group/B"}, {4, "Levels/Group/A"}, {7, "Levels/Group/D"}, {-1, "Levels/Group/D"}};
  // Index 1 gave "Group/B (1)" before the replacement and gives Group/B now; 4 wraps to 0, 7 to 3
  // and -1 to 3. The result therefore depends on which indexes this table object was asked for
  // earlier, not on the index alone.
  for (const auto& c : later) EXPECT_EQ(PathOf(table_->LoadPrefab(c.index)), c.path) << c.index;
  // The count still follows the groups, so it stays 5 while levelNames now holds 4. Code that
  // needs the wrap length must not use the count for it.
  EXPECT_EQ(table_->GetLevelCount(), 5);
}

TEST_F(LevelTable037Test, LevelNamesAreTrimmedWithOrWithoutDuplicates) {
  // Trimming turns "Group/B (1)" into "Group/B", so B appears twice in group order. Passing true
  // drops the repeated name, and this is the same list that the second pass plays.
  EXPECT_EQ(table_->GetLevelNames(false),
            (std::vector<std::string>{"Group/A", "Group/B", "Group/C", "Group/B", "Group/D"}));
  EXPECT_EQ(table_->GetLevelNames(true), (std::vector<std::string>{"Group/A", "Group/B", "Group/C", "Group/D"}));
  // Asking does not change the stored list.
  EXPECT_EQ(table_->levelNames.front(), "Group/C");
}

TEST_F(LevelTable037Test, TableIndexOfALevelIndex) {
  const struct {
    int index;
    int table;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 0}, {100, 0}, {-1, 0}};
  // Walks the group sizes: 0 to 2 fall in the first group of three, 3 and 4 in the second group of
  // two. An index outside 0 to 4, negative or too large, gives 0 and is not wrapped, so 0 does not
  // prove that the index was in the first group.
  for (const auto& c : cases) EXPECT_EQ(table_->GetTableIndex(c.index), c.table) << c.index;
}

TEST_F(LevelTable037Test, GroupsAndRewardsReadFromTheFile) {
  ASSERT_EQ(table_->tables.size(), 2u);
  EXPECT_EQ(table_->tables[1].levelNames, (std::vector<std::string>{"Group/B", "Group/D"}));
  EXPECT_EQ(table_->rewardDataBase, Resources::Load<RewardDataBase>("Rewards/TestRewards"));
  // A group finds its weapon by name below Weapons and gets the shared cached asset.
  WeaponBase019* weapon = table_->tables[0].Load();
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon, Resources::Load<WeaponBase019>("Weapons/TestGun"));
  LevelTable037::Table unknown;
  unknown.weaponName = "NoSuchGun";
  // An unknown weapon name gives null, so callers have to check the result before using it.
  EXPECT_EQ(unknown.Load(), nullptr);
}

TEST(LevelTable037NameTest, TrimLevelNameDropsTheCopySuffix) {
  const struct {
    const char* name;
    const char* trimmed;
  } cases[] = {
      {"Level 3 (2)", "Level 3"}, {"Level 3", "Level 3"},   {"  Level 3 \t", "Level 3"},
      {"A (1) (2)", "A"},         {"Forest/B(1)", "Forest/B"}, {"(2)", ""},
      {"", ""},                   {"A)", "A)"},               {" Level 3 (2) ", "Level 3"},
  };
  // Outer white space goes as well as the suffix, so " Level 3 (2) " loses its last blank and then
  // "(2)". Repeated suffixes all go, no blank is needed before the bracket, and a name that is
  // only a suffix becomes empty. "A)" stays, since it has no opening bracket.
  for (const auto& c : cases) EXPECT_EQ(LevelTable037::TrimLevelName(c.name), c.trimmed) << '"' << c.name << '"';
}

TEST(LevelTable037NameTest, NoGroupsMeansNoLevels) {
  const LevelTable037 t;
  EXPECT_EQ(t.GetLevelCount(), 0);
  EXPECT_TRUE(t.GetLevelNames(true).empty());
  // With no groups the index 0 refers to nothing, so tables must be checked before it is used as a
  // subscript.
  EXPECT_EQ(t.GetTableIndex(3), 0);
}

// ---- placing levels -------------------------------------------------------------

class InstantiateLevelTest : public LevelTableTest {
 protected:
  engine::World world_;
};

::testing::AssertionResult Near(Vector3 a, Vector3 b) {
  // Compares by distance with a small tolerance, because positions that pass through a rotation
  // and a scale pick up rounding errors. Both points are printed on failure.
  if ((a - b).magnitude() <= 1e-4f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

TEST_F(InstantiateLevelTest, CopyTakesTheTemplatePoseAsLocalValues) {
  engine::GameObject* parent = world_.CreateGameObject("Main");
  // The parent is moved, turned and scaled on purpose: with an identity parent, local and world
  // values would agree and a copy that kept its world pose would pass too.
  parent->transform()->SetLocalPosition({10, 0, -4});
  parent->transform()->SetLocalRotation(engine::Quaternion::Euler(0, 90, 0));
  parent->transform()->SetLocalScale({2, 2, 2});
  auto table = TableOf({"Forest/Level1"});
  const Level* prefab = table->LoadPrefab(0);
  ASSERT_NE(prefab, nullptr);

  Level* level = table->InstantiateLevel(prefab, parent->transform());
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level, prefab);
  engine::Transform* t = level->transform();
  const engine::Transform* tt = prefab->transform();
  EXPECT_TRUE(level->gameObject()->IsLive());
  EXPECT_EQ(t->parent(), parent->transform());
  // Exact equality is right here, because the local values are carried over from the template
  // without any arithmetic.
  EXPECT_EQ(t->localPosition(), tt->localPosition());
  EXPECT_EQ(t->localRotation(), tt->localRotation());
  EXPECT_EQ(t->localScale(), tt->localScale());
  EXPECT_TRUE(Near(t->position(), parent->transform()->TransformPoint({1, 2, 3})));
  // The parent's scale of 2 still applies, so a world scale of 1 means that the template carries a
  // local scale of 0.5.
  EXPECT_TRUE(Near(t->lossyScale(), {1, 1, 1}));
  ASSERT_NE(t->Find("Stage"), nullptr);
  // The children have to be copied along with the root, each with its own local pose.
  EXPECT_EQ(t->Find("Stage")->localPosition(), Vector3(0, -1, 0));
}

TEST_F(InstantiateLevelTest, ByIndexWrapsAndNoTemplateGivesNone) {
  engine::GameObject* parent = world_.CreateGameObject("Main");
  auto table = TableOf(kFiveNames);
  // 7 wraps to 2 over the five names, so the overload that takes an index loads Group/C and places
  // it in one call.
  Level* level = table->InstantiateLevel(7, parent->transform());
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->gameObject()->name(), "Group C");
  EXPECT_EQ(level->transform()->parent(), parent->transform());

  LogCounter log;
  // A null template gives no level and logs nothing. Only the lookup by index reports a missing
  // asset, so a failed lookup is logged once and not again when its result is passed on.
  EXPECT_EQ(table->InstantiateLevel(nullptr, parent->transform()), nullptr);
  EXPECT_EQ(log.Errors(), 0);
  auto missing = TableOf({"Nowhere/Level9"});
  EXPECT_EQ(missing->InstantiateLevel(0, parent->transform()), nullptr);
  EXPECT_EQ(log.Last(), "レベルがないよ!! Levels/Nowhere/Level9");
  // Only the first level is below the parent: neither failed call left an empty object behind.
  EXPECT_EQ(parent->transform()->childCount(), 1);
}

// ---- shipped content ------------------------------------------------------------

TEST(LevelTableContentTest, EveryTableLoadsAndEveryLevelHasAStageWithoutErrorsOrWarnings) {
  AssetRoot root(ZV_SOURCE_ASSETS_DIR);
  engine::LayerMask::LoadSettings();  // the levels name the game's layers
  for (const std::string& name : zvtest::ContentTableNames()) {
    // A new counter for each table, so an error is reported together with the table that caused
    // it.
    LogCounter log;
    LevelTable* table = LevelTable::Load(name);
    ASSERT_NE(table, nullptr) << name;
    EXPECT_EQ(table->name(), name);
    ASSERT_FALSE(table->levelNames.empty()) << name;
    // Twice round: a grouped table plays other names from its second pass.
    const int count = static_cast<int>(table->levelNames.size());
    for (int i = 0; i < 2 * count; ++i) {
      // Normalizing against the current list keeps the subscript valid even after a grouped table
      // has shortened it. The loop bound was fixed beforehand for the same reason, since
      // levelNames.size() can drop halfway through.
      const std::string levelName = table->levelNames[static_cast<std::size_t>(table->NormalizeLevelIndex(i))];
      const Level* level = table->LoadPrefab(i);
      ASSERT_NE(level, nullptr) << levelName;
      EXPECT_NE(level->transform()->Find("Stage"), nullptr) << levelName;
    }
    EXPECT_EQ(log.Errors(), 0) << log.Last();
    EXPECT_EQ(log.Count(LogType::Warning), 0) << log.Last();
  }
}

// An enemy near the edge of the view leaves it as soon as the gaze drifts
// toward the others, and nobody can shoot what the screen does not show.
TEST(LevelTableContentTest, EveryEnemyStartsWellInsideTheView) {
  AssetRoot root(ZV_SOURCE_ASSETS_DIR);
  engine::LayerMask::LoadSettings();
  for (const std::string& tableName : zvtest::ContentTableNames()) {
    LevelTable* table = LevelTable::Load(tableName);
    ASSERT_NE(table, nullptr) << tableName;
    // Stays within the first pass, so a grouped table does not replace its list and levelNames[i]
    // is the name of the level that LoadPrefab(i) returned.
    for (int i = 0; i < static_cast<int>(table->levelNames.size()); ++i) {
      const Level* level = table->LoadPrefab(i);
      ASSERT_NE(level, nullptr);
      const std::string& name = table->levelNames[i];
      std::vector<CameraControllerBase*> cameras;
      level->gameObject()->GetComponentsInChildren(cameras, true);
      // The view is judged from a single eye point, so a level with no camera or with several
      // would make the measurement below meaningless.
      ASSERT_EQ(cameras.size(), 1u) << name;
      const Vector3 eye = cameras[0]->transform()->position();
      const Vector3 forward = cameras[0]->transform()->forward();
      const Vector3 right = cameras[0]->transform()->right();
      const float halfH = zvtest::PortraitHalfView(cameras[0]->settings.fov);
      std::vector<engine::Transform*> enemies;
      std::vector<EnemyBase*> placed;
      std::vector<EnemySpawn*> markers;
      level->gameObject()->GetComponentsInChildren(placed, true);
      level->gameObject()->GetComponentsInChildren(markers, true);
      // On a walk, the later stations' groups are judged from their own point.
      std::vector<MovePoint*> stations;
      level->gameObject()->GetComponentsInChildren(stations, true);
      // A component below no station counts as seen from the start, and so does one below the
      // first station. The null test has to come first: stations may be empty, and front() is read
      // only after a station was found above the component.
      auto fromSpawn = [&](engine::Component* c) {
        auto* station = c->gameObject()->GetComponentInParent<MovePoint>(true);
        return !station || station == stations.front();
      };
      for (auto* e : placed) {
        if (fromSpawn(e)) enemies.push_back(e->transform());
      }
      // Markers are judged like placed enemies, because an enemy is put at the marker's position
      // when the level starts.
      for (auto* m : markers) {
        if (fromSpawn(m)) enemies.push_back(m->transform());
      }
      // Without this check a level whose enemies were all filtered out would pass the loop below
      // without a single comparison.
      ASSERT_FALSE(enemies.empty()) << name;
      for (engine::Transform* e : enemies) {
        // Aims at chest height above the enemy's origin, so the angle is measured to the body and
        // not to the point it stands on.
        Vector3 to = e->position() + Vector3(0, zvtest::kChestHeight, 0) - eye;
        // The limit is a share of the half view of this level's own camera, so changing a camera's
        // fov moves the limit for all enemies judged in that level.
        EXPECT_LE(zvtest::SideAngle(to, forward, right), halfH * zvtest::kShareOfHalfView)
            << name << ": " << e->gameObject()->name();
      }
    }
  }
}

}  // namespace
}  // namespace game
