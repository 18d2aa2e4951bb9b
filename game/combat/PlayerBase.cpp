/*
 * Supplies the defaults behind the player interface: starting keeps a copy of the level's data and
 * the other hooks do nothing, so a player overrides just those it needs.
 */
#include "game/combat/PlayerBase.h"

#include "engine/core/Fields.h"
#include "engine/render/Camera.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/combat/CrosshairBase.h"

namespace game {

ZV_DEFINE_TYPE(PlayerBase)
void PlayerBase::Describe(engine::Fields<PlayerBase>&) {}

void PlayerBase::ManualStart(const game::PlayerData& playerData) { PlayerData = playerData; }
void PlayerBase::ManualUpdate(float) {}
void PlayerBase::ManualFixedUpdate(float, bool, engine::Vector2) {}
void PlayerBase::Aiming(engine::Vector2) {}
void PlayerBase::Shoot(engine::Vector2) {}

// Without an input handler nothing counts as pressed.
bool PlayerBase::IsInputNow() const { return PlayerData.Input && PlayerData.Input->MainPointer().Down(); }

}  // namespace game
