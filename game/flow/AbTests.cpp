/*
 * Declares the value groups of each test and reads the assigned ones back into typed members. The
 * test names tie the steps together: a name must be spelled alike in OnCreateEntries and
 * FetchAssigned.
 */
#include "game/flow/AbTests.h"

namespace game {

using Zorvane::HyperCasual::AbTestValueList;

std::span<const engine::EnumName> DescribeEnum(AbTests::Test) {
  // Static, so the returned span stays valid after the call.
  static constexpr engine::EnumName names[] = {
      {0, "LevelTable"}, {1, "AdInterval"}, {2, "WeaponSelectLevel"}, {3, "ClearWait"}};
  return names;
}

void AbTests::OnCreateEntries() {
  Set<Test>("LevelTable", {DefaultLevelTableName});
  Set<Test>("AdInterval", {"30", "60"});
  Set<Test>("WeaponSelectLevel", {"off"});
  Set<Test>("ClearWait", {"2000"});
}

// A test that Find does not know leaves its member unchanged.
void AbTests::FetchAssigned(const AbTestValueList& values) {
  // Each reads the assigned value, or the entry's first value.
  if (const auto* e = Find("LevelTable")) levelTableName_ = values.GetTestGroupStringValue(*e);
  if (const auto* e = Find("AdInterval")) adInterval_ = static_cast<float>(values.GetTestGroupIntValue(*e));
  if (const auto* e = Find("WeaponSelectLevel")) weaponSelectLevel_ = values.GetTestGroupBoolValue(*e);
  if (const auto* e = Find("ClearWait")) clearWait_ = values.GetTestGroupIntValue(*e);
}

}  // namespace game
