#pragma once
// The weapon templates the player owns, in unlock order, and the one in hand.
#include <optional>
#include <vector>

#include "engine/core/Object.h"

namespace game {

class WeaponBase019;

class WeaponList {
 public:
  std::vector<engine::Handle<WeaponBase019>> Weapons;

  int Length() const { return static_cast<int>(Weapons.size()); }
  int Index() const { return _index; }
  // Without a list nothing changes; the index is taken as it is.
  void ManualStart(const std::optional<std::vector<engine::Handle<WeaponBase019>>>& defaultWeapons, int defaultIndex);
  void Add(engine::Handle<WeaponBase019> weapon) { Weapons.push_back(std::move(weapon)); }
  // None (with one log line) when the index names no entry.
  WeaponBase019* GetCurrentPrefab() const;
  void Next();
  void Previous();
  void Latest();
  void SetIndex(int index) { _index = index; }

 private:
  int _index = 0;
};

}  // namespace game
