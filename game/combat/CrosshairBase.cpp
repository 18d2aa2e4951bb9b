#include "game/combat/CrosshairBase.h"

#include "engine/core/Fields.h"

namespace game {
ZV_DEFINE_TYPE(CrosshairBase)
void CrosshairBase::Describe(engine::Fields<CrosshairBase>&) {}
}  // namespace game
