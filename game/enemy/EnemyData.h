#pragma once
// What the level hands each enemy it starts.
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "game/combat/HitInfo.h"

namespace engine {
class AnimationClip;
}

namespace game {

class CameraControllerBase;
class LevelSetting;

// A list of death handlers; each added handler has an id to remove it by.
class DeathCallbacks {
 public:
  int Add(std::function<void(const HitInfo&)> callback) {
    callbacks_.emplace_back(next_, std::move(callback));
    return next_++;
  }
  void Remove(int id) {
    std::erase_if(callbacks_, [id](const auto& c) { return c.first == id; });
  }
  bool empty() const { return callbacks_.empty(); }
  void Invoke(const HitInfo& hit) const {
    auto copy = callbacks_;  // a handler may remove itself
    for (auto& c : copy) c.second(hit);
  }

 private:
  std::vector<std::pair<int, std::function<void(const HitInfo&)>>> callbacks_;
  int next_ = 1;
};

struct EnemyData {
  DeathCallbacks OnDead;
  CameraControllerBase* MainCamera = nullptr;
  const game::LevelSetting* LevelSetting = nullptr;
  engine::Handle<engine::AnimationClip> DefaultAnimationClip;
};

}  // namespace game
