#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Type.h"
#include "game/flow/LevelSetting.h"

namespace engine {
class Transform;
}

namespace game {

class Level;

// One variant of the game: its level order, physics rate, reward panel and
// stage switches, and its level setting. The asset's name starts with its
// three-digit version, e.g. "046HA".
class LevelTable : public engine::DataAsset {
  ZV_TYPE(LevelTable, engine::DataAsset)

 public:
  int fixedUpdateFrameRate = 120;
  float physicsWarmupTime = 0.2f;
  LevelSetting levelSetting;
  bool showLeftWeaponSelectButton = true;
  bool canUseBackButton = true;
  bool forceGetReward = false;
  float getRewardButtonDelay = 1.0f;
  bool delayRewardCloseButtonWithGetButton = false;
  bool showRewardBackgroundEffect = false;
  bool showDragGuidePanel = false;
  std::string stageName = "Stage";
  // Absent: no level's stage is replaced. Present, even empty: every level's
  // is, but those named here.
  std::optional<std::vector<std::string>> stageChangeExcludeLevelNames;
  bool playSoundWhenReward = false;
  std::vector<std::string> levelNames;  // below "Levels/", in play order

  // The table at "LevelTables/" + name, or none.
  static LevelTable* Load(std::string_view name);

  // The level template of that index, wrapped over the level names; none,
  // with a logged exception, when it is missing.
  virtual const Level* LoadPrefab(int index);

  // A copy under `parent` whose local pose is the template's own pose.
  Level* InstantiateLevel(const Level* prefab, engine::Transform* parent) const;
  Level* InstantiateLevel(int index, engine::Transform* parent);

  // Negative indexes count back from the end; with no names the index is
  // returned as it is.
  int NormalizeLevelIndex(int index) const;
};

}  // namespace game
