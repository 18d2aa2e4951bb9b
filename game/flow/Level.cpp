#include "game/flow/Level.h"

#include "engine/core/Fields.h"

namespace game {
ZV_DEFINE_TYPE(Level)
void Level::Describe(engine::Fields<Level>&) {}
}  // namespace game
