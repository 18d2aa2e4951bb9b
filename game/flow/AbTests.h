/*
 * OnCreateEntries lists the candidate values by test name, FetchAssigned converts the assigned
 * ones, and the getters hand out the stored results. Before FetchAssigned runs, the getters return
 * the initial values set on the members.
 */
#pragma once
// The game's A/B tests and the typed settings read from their groups.
#include <span>
#include <string>

#include "engine/core/Type.h"
#include "framework/service/AbTest.h"

namespace game {

class AbTests : public Zorvane::HyperCasual::AbTestsBase {
 public:
  static constexpr const char* DefaultLevelTableName = "046HA";
  enum class Test { LevelTable = 0, AdInterval = 1, WeaponSelectLevel = 2, ClearWait = 3 };

  void FetchAssigned(const Zorvane::HyperCasual::AbTestValueList& values) override;

  const std::string& LevelTableName() const { return levelTableName_; }
  float AdInterval() const { return adInterval_; }
  bool WeaponSelectLevel() const { return weaponSelectLevel_; }
  int ClearWait() const { return clearWait_; }

 protected:
  void OnCreateEntries() override;

 private:
  std::string levelTableName_ = DefaultLevelTableName;
  // Equal to the first AdInterval candidate, so early readers see the default group's number.
  float adInterval_ = 30;
  bool weaponSelectLevel_ = false;
  int clearWait_ = 2000;
};

std::span<const engine::EnumName> DescribeEnum(AbTests::Test);

}  // namespace game
