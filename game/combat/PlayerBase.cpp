#include "game/combat/PlayerBase.h"

#include "engine/core/Fields.h"

namespace game {
ZV_DEFINE_TYPE(PlayerBase)
void PlayerBase::Describe(engine::Fields<PlayerBase>&) {}
}  // namespace game
