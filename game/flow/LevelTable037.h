#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/RewardDataBase.h"
#include "game/flow/LevelTable.h"

namespace game {

// A level table whose levels come in groups, one per weapon. The first pass
// plays the stored level names; later passes cycle the groups' unique names.
class LevelTable037 : public LevelTable {
  ZV_TYPE(LevelTable037, LevelTable)

 public:
  // One group: a weapon and the levels played with it.
  struct Table {
    std::string weaponName;
    std::vector<std::string> levelNames;

    // The weapon template at "Weapons/" + weaponName, or none.
    WeaponBase019* Load() const;

    static void Describe(engine::Fields<Table>& fields);
  };

  engine::Handle<RewardDataBase> rewardDataBase;  // kept with the variant; the table never reads it
  std::vector<Table> tables;

  // From the first index past all groups on, the level names are the
  // groups' unique trimmed names for good.
  const Level* LoadPrefab(int index) override;

  // Position of the group holding that index; 0 past all groups.
  int GetTableIndex(int index) const;
  int GetLevelCount() const;
  // Trimmed names in group order; unique keeps first appearances only.
  std::vector<std::string> GetLevelNames(bool unique) const;
  // "Level 3 (2)" is a copy of "Level 3".
  static std::string TrimLevelName(std::string_view levelName);
};

}  // namespace game
