#pragma once
#include <span>

#include "engine/core/Type.h"

namespace game {

// Assets and saved hit records give the number: keep the values.
enum class PartType { Head = 0, Body = 1, Hip = 2, RightArm = 3, LeftArm = 4, RightLeg = 5, LeftLeg = 6, None = 7 };

std::span<const engine::EnumName> DescribeEnum(PartType);

}  // namespace game
