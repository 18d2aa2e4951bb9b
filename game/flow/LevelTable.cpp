/*
 * Turns a level index into a level in the scene. The index is wrapped over the table's level
 * names, the name gives a resource path, and the loaded template is copied under a parent. A
 * missing template travels through these steps as a null pointer, so the caller decides whether to
 * try another index. LoadPrefab is virtual, and the index overload of InstantiateLevel goes
 * through it, so a derived table can change its names before the lookup.
 */
#include "game/flow/LevelTable.h"

#include <string>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "game/flow/Level.h"

namespace game {

ZV_DEFINE_TYPE(LevelTable)
void LevelTable::Describe(engine::Fields<LevelTable>& f) {
  using T = LevelTable;
  f.Field("fixedUpdateFrameRate", &T::fixedUpdateFrameRate)
      .Field("physicsWarmupTime", &T::physicsWarmupTime)
      .Field("levelSetting", &T::levelSetting)
      .Field("showLeftWeaponSelectButton", &T::showLeftWeaponSelectButton)
      .Field("canUseBackButton", &T::canUseBackButton)
      .Field("forceGetReward", &T::forceGetReward)
      .Field("getRewardButtonDelay", &T::getRewardButtonDelay)
      .Field("delayRewardCloseButtonWithGetButton", &T::delayRewardCloseButtonWithGetButton)
      .Field("showRewardBackgroundEffect", &T::showRewardBackgroundEffect)
      .Field("showDragGuidePanel", &T::showDragGuidePanel)
      .Field("stageName", &T::stageName)
      .Field("stageChangeExcludeLevelNames", &T::stageChangeExcludeLevelNames)
      .Field("playSoundWhenReward", &T::playSoundWhenReward)
      .Field("levelNames", &T::levelNames);
}

LevelTable* LevelTable::Load(std::string_view name) {
  return engine::Resources::Load<LevelTable>("LevelTables/" + std::string(name));
}

const Level* LevelTable::LoadPrefab(int index) {
  if (levelNames.empty()) {
    // Nothing to wrap over; the caller moves on as for a missing level.
    engine::Debug::LogException("level table \"" + name() + "\" has no level names");
    return nullptr;
  }
  // The empty list was ruled out above, so the wrapped index lies within the list and the cast
  // cannot meet a negative number.
  std::string path = "Levels/" + levelNames[static_cast<std::size_t>(NormalizeLevelIndex(index))];
  const Level* prefab = engine::Resources::Load<Level>(path);
  if (!prefab) engine::Debug::LogException("レベルがないよ!! " + path);
  return prefab;
}

Level* LevelTable::InstantiateLevel(const Level* prefab, engine::Transform* parent) const {
  if (!prefab) return nullptr;
  return engine::Instantiate(prefab, parent, false);
}

Level* LevelTable::InstantiateLevel(int index, engine::Transform* parent) {
  return InstantiateLevel(LoadPrefab(index), parent);
}

// The remainder takes the sign of the index in C++, so negative results are shifted up by one
// count. With 5 names, 7 gives 2, while -1 gives a remainder of -1 and then 4.
int LevelTable::NormalizeLevelIndex(int index) const {
  const int count = static_cast<int>(levelNames.size());
  if (count == 0) return index;
  int wrapped = index % count;
  return wrapped < 0 ? wrapped + count : wrapped;
}

}  // namespace game
