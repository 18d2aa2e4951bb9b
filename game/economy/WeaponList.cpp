/*
 * Keeps the owned weapons and a selected index that wraps at both ends. The index may be out of
 * range after ManualStart or SetIndex; GetCurrentPrefab is where it is checked.
 */
#include "game/economy/WeaponList.h"

#include <string>

#include "engine/core/Log.h"
#include "game/combat/WeaponBase019.h"

namespace game {

void WeaponList::ManualStart(const std::optional<std::vector<engine::Handle<WeaponBase019>>>& defaultWeapons,
                             int defaultIndex) {
  if (!defaultWeapons) return;
  Weapons = *defaultWeapons;
  _index = defaultIndex;
}

WeaponBase019* WeaponList::GetCurrentPrefab() const {
  if (_index < 0 || _index >= Length()) {
    // A save from a longer list: the player holds nothing rather than crash.
    engine::Debug::LogError("the selected weapon " + std::to_string(_index) + " is not in the list of " +
                            std::to_string(Length()));
    return nullptr;
  }
  return Weapons[static_cast<std::size_t>(_index)].get();
}

void WeaponList::Next() {
  ++_index;
  if (_index >= Length()) _index = 0;
}

void WeaponList::Previous() {
  --_index;
  if (_index < 0) _index = Length() - 1;
}

// On an empty list this gives -1, as Previous does, and GetCurrentPrefab then returns none.
void WeaponList::Latest() { _index = Length() - 1; }

}  // namespace game
