/*
 * Flattens weapon groups into one running order of levels and tells which group an index belongs
 * to. Group sizes define the index ranges, in the order of the groups. Loading an index beyond
 * their total overwrites the inherited name list with the trimmed unique names, and the base class
 * then wraps the index over that shorter list.
 */
#include "game/flow/LevelTable037.h"

#include <algorithm>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"

namespace game {

ZV_DEFINE_TYPE(LevelTable037)
void LevelTable037::Describe(engine::Fields<LevelTable037>& f) {
  f.Field("rewardDataBase", &LevelTable037::rewardDataBase).Field("tables", &LevelTable037::tables);
}

void LevelTable037::Table::Describe(engine::Fields<Table>& f) {
  f.Field("weaponName", &Table::weaponName).Field("levelNames", &Table::levelNames);
}

WeaponBase019* LevelTable037::Table::Load() const {
  return engine::Resources::Load<WeaponBase019>("Weapons/" + weaponName);
}

const Level* LevelTable037::LoadPrefab(int index) {
  // With 5 grouped levels but 4 unique names, index 5 replaces the list and then wraps to 5 % 4 =
  // 1, the second unique name.
  if (index >= GetLevelCount()) levelNames = GetLevelNames(true);
  return LevelTable::LoadPrefab(index);
}

// Subtracts each group's size until the rest fits. With groups of 3 and 2, index 4 becomes 1 after
// the first group and lands in group 1.
int LevelTable037::GetTableIndex(int index) const {
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const int count = static_cast<int>(tables[i].levelNames.size());
    if (index < count) return static_cast<int>(i);
    index -= count;
  }
  return 0;
}

int LevelTable037::GetLevelCount() const {
  int count = 0;
  for (const Table& t : tables) count += static_cast<int>(t.levelNames.size());
  return count;
}

std::vector<std::string> LevelTable037::GetLevelNames(bool unique) const {
  std::vector<std::string> names;
  for (const Table& t : tables) {
    for (const std::string& raw : t.levelNames) {
      std::string name = TrimLevelName(raw);
      // Compared after trimming, so numbered copies of a level count as duplicates even across
      // groups.
      if (unique && std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::string LevelTable037::TrimLevelName(std::string_view levelName) {
  // Without a bracket, find returns npos and substr keeps the whole name.
  levelName = levelName.substr(0, levelName.find('('));
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = levelName.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = levelName.find_last_not_of(kSpace);
  return std::string(levelName.substr(first, last - first + 1));
}

}  // namespace game
