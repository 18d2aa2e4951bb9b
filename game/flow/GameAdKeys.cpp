// The game's ad and attribution keys. None is built in: the local stand-ins
// need none, and a real build sets them from its own configuration.
#include "framework/service/AdKeys.h"

namespace game {

class GameAdKeys : public Zorvane::AdKeys {};

}  // namespace game

using GameAdKeysType = game::GameAdKeys;
ZV_REGISTER_AD_KEYS(GameAdKeysType)
