/*
 * Follows a set of A/B tests from setup to use. CreateEntries turns names and value lists into a
 * list indexed by enum value, a draw writes one "prefix_value" string into the record at that
 * index, and AbTestValueList reads the value back, or a default when nothing fits. The tests cover
 * text conversion, gaps, duplicate indexes and rejected sets. Those that draw from several values
 * seed the shared random generator first and reseed it from entropy at the end, so a fixed
 * sequence does not carry over.
 */
#include <gtest/gtest.h>

#include <set>
#include <span>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "framework/service/AbTest.h"

using namespace Zorvane::HyperCasual;
using engine::LogCounter;
using engine::LogType;

namespace {

// The numbers are positions in the active list and in the stored record. 120 lies above the limit
// of 100 that the last rejected set checks.
enum class Tests { LevelTable = 0, AdInterval = 1, Gap = 2, ClearWait = 3, Huge = 120 };
std::span<const engine::EnumName> DescribeEnum(Tests) {
  // Two names share index 2, to set two tests at one index.
  static constexpr engine::EnumName n[] = {{0, "LevelTable"}, {1, "AdInterval"}, {2, "Gap"},
                                           {2, "GapToo"},     {3, "ClearWait"},  {120, "Huge"}};
  return n;
}

// A set of tests given as (prefix, values) in the order they are set.
class TableTests : public AbTestsBase {
 public:
  explicit TableTests(std::vector<std::pair<std::string, std::vector<std::string>>> t) : table(std::move(t)) {}
  void FetchAssigned(const AbTestValueList& values) override {
    adInterval = values.GetTestGroupIntValue(Find("AdInterval"), 30);
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> table;
  // -1 is neither the default 30 nor a stored value, so a FetchAssigned that never ran would show.
  int adInterval = -1;

 protected:
  void OnCreateEntries() override {
    for (auto& [p, v] : table) Set<Tests>(p, v);
  }
};

}  // namespace

TEST(AbTestValueListTest, TextToFlagAndNumber) {
  struct BoolCase {
    std::optional<std::string> text;
    bool defaultValue, expected;
  };
  // Case is ignored, and text that is neither on nor off keeps the default. "yes" appears with
  // both defaults, so a fixed answer would fail one of the rows.
  const BoolCase bools[] = {{"ON", false, true},  {"oN", false, true}, {"Off", true, false},
                            {"yes", false, false}, {"yes", true, true}, {"", true, true},
                            {std::nullopt, false, false}};
  for (const auto& c : bools) EXPECT_EQ(AbTestValueList::ToBool(c.text, c.defaultValue), c.expected) << c.text.value_or("none");
  struct IntCase {
    std::optional<std::string> text;
    int expected;  // default 7
  };
  // "6o" ends in a letter and is refused whole, not read as 6. 99999999999 does not fit a 32-bit
  // int and gives the default 7 instead of a wrapped number.
  const IntCase ints[] = {{"60", 60}, {"6o", 7}, {"", 7}, {std::nullopt, 7}, {"-5", -5}, {"99999999999", 7}};
  for (const auto& c : ints) EXPECT_EQ(AbTestValueList::ToInt(c.text, 7), c.expected) << c.text.value_or("none");
}

TEST(AbTestValueListTest, ValuesAreFoundByIndexAndPrefixWithItsUnderscore) {
  // "AdIntervalX_60" starts with the prefix AdInterval, but an X stands where the underscore must
  // be, so the lookup at index 2 yields the default.
  std::vector<std::string> stored{"", "AdInterval_60", "AdIntervalX_60"};
  AbTestValueList list(&stored);
  EXPECT_EQ(list.GetTestGroupStringValue(1, "AdInterval", "30"), "60");
  EXPECT_EQ(list.GetTestGroupIntValue(1, "AdInterval", 30), 60);
  EXPECT_EQ(list.GetTestGroupStringValue(0, "LevelTable", "046HA"), "046HA");
  EXPECT_EQ(list.GetTestGroupRawValue(3), nullptr);
  EXPECT_EQ(list.GetTestGroupRawValue(-1), nullptr);
  EXPECT_EQ(list.GetTestGroupStringValue(2, "AdInterval", "30"), "30");
  AbTestEntry entry(1, "AdInterval", {"30", "60"});
  EXPECT_TRUE(list.HasTestGroupValue(entry));
  AbTestEntry unknown(0, "LevelTable", {"046HA", "037"});
  EXPECT_EQ(list.GetTestGroupStringValue(unknown), "046HA");  // falls back to the first value
  EXPECT_EQ(list.GetTestGroupStringValue(nullptr, "d"), "d");
  AbTestEntry flag = AbTestEntry::CreateBool(0, "Vibration");
  EXPECT_TRUE(AbTestValueList(nullptr).GetTestGroupBoolValue(flag));  // "on" is the default
  // The list reads the record's own values, not a copy.
  stored[0] = "LevelTable_037";
  EXPECT_EQ(list.GetTestGroupStringValue(unknown), "037");
}

TEST(AbTestsTest, DrawingPutsEachValueAtItsIndexAndFillsGaps) {
  engine::Random::InitState(11);
  TableTests tests({{"LevelTable", {"046HA", "037"}}, {"ClearWait", {"2000"}}});
  ActiveEntries active = tests.CreateEntries();
  // ClearWait has index 3, so the list needs four slots; 1 and 2 stay empty and are stored as
  // empty strings.
  ASSERT_EQ(active.size(), 4u);
  EXPECT_FALSE(active[1]);
  std::optional<std::vector<std::string>> stored;
  AbTestDraw::InitializeAbTests(&active, stored);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 4u);
  EXPECT_TRUE((*stored)[0] == "LevelTable_046HA" || (*stored)[0] == "LevelTable_037");
  EXPECT_EQ((*stored)[1], "");
  EXPECT_EQ((*stored)[2], "");
  EXPECT_EQ((*stored)[3], "ClearWait_2000");  // a single value always lands
  engine::Random::InitFromEntropy();
}

TEST(AbTestsTest, EveryGroupCanBeDrawn) {
  engine::Random::InitState(5);
  AbTestEntry e(0, "AdInterval", {"30", "60", "90"});
  std::set<std::string> seen;
  // Each pass draws into a fresh record. With three values, 200 draws leave practically no chance
  // of missing one, and the seed makes the run repeatable.
  for (int i = 0; i < 200; ++i) {
    std::optional<std::vector<std::string>> stored;
    AbTestDraw::InitializeAbTest(&e, stored);
    seen.insert(stored->front());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"AdInterval_30", "AdInterval_60", "AdInterval_90"}));
  engine::Random::InitFromEntropy();
}

TEST(AbTestsTest, DuplicateIndexesKeepTheTwoValuedEntry) {
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    std::string winner;
    int messages;
  };
  // An entry with two values beats a single-valued one in either order, silently. When both have
  // two values, the first one set stays and one exception is logged.
  const Case cases[] = {
      {{{"Gap", {"one"}}, {"GapToo", {"a", "b"}}}, "GapToo", 0},
      {{{"GapToo", {"a", "b"}}, {"Gap", {"one"}}}, "GapToo", 0},
      {{{"Gap", {"x", "y"}}, {"GapToo", {"a", "b"}}}, "Gap", 1},
  };
  for (const Case& c : cases) {
    TableTests tests(c.table);
    LogCounter log;
    ActiveEntries active = tests.CreateEntries();
    ASSERT_EQ(active.size(), 3u);
    ASSERT_TRUE(active[2]);
    EXPECT_EQ(active[2]->prefix, c.winner);
    EXPECT_EQ(log.Count(LogType::Exception), c.messages);
    if (c.messages) {
      EXPECT_TRUE(log.Saw("AB Test Index Duplication: 2: Gap and GapToo values:2"));
    }
    // The listing has a line for each index, with nothing after the tab where no test is set.
    EXPECT_TRUE(log.Saw("[Active AB Tests]\n0\t\n1\t\n2\t" + c.winner));
  }
}

TEST(AbTestsTest, BadSetsAreLoggedAndSkipped) {
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    std::size_t activeSize;
    const char* message;
  };
  // An unknown name or a repeated key drops just that set, so AdInterval at index 1 still gives
  // size 2. An index over 100 empties the whole list, including the valid AdInterval.
  const Case cases[] = {
      {{{"Nope", {"a"}}, {"AdInterval", {"30"}}}, 2, "Requested value 'Nope' was not found."},
      {{{"AdInterval", {"30"}}, {"AdInterval", {"60", "90"}}}, 2, "same key"},
      {{{"AdInterval", {"30"}}, {"Huge", {"a", "b"}}}, 0, "AB Test index over 100. BUG!"},
  };
  for (const Case& c : cases) {
    TableTests tests(c.table);
    LogCounter log;
    ActiveEntries active = tests.CreateEntries();
    EXPECT_EQ(active.size(), c.activeSize) << c.message;
    EXPECT_TRUE(log.Saw(c.message)) << c.message;
    EXPECT_EQ(log.Count(LogType::Exception), 1);
  }
  // An entry with no values is not drawn.
  AbTestEntry empty(4, "Empty", {});
  std::optional<std::vector<std::string>> stored;
  LogCounter log;
  AbTestDraw::InitializeAbTest(&empty, stored);
  EXPECT_FALSE(stored);
  EXPECT_TRUE(log.Saw("SystemService.InitializeAbTest(): Entry has no value. index=4 prefix=Empty"));
}

TEST(AbTestsTest, TheGameReadsItsValuesBackWithDefaults) {
  TableTests tests({{"AdInterval", {"30", "60"}}});
  tests.CreateEntries();
  std::vector<std::string> stored{"", "AdInterval_60"};
  tests.FetchAssigned(AbTestValueList(&stored));
  EXPECT_EQ(tests.adInterval, 60);
  // Index 1 now holds a value of another test; its prefix does not match, so 30 comes back instead
  // of 5.
  std::vector<std::string> stale{"", "OldTest_5"};
  tests.FetchAssigned(AbTestValueList(&stale));
  EXPECT_EQ(tests.adInterval, 30);
}
