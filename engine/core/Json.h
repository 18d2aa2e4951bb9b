#pragma once
// The JSON value type of the engine, declared lightly; keys keep their order.
#include <nlohmann/json_fwd.hpp>

namespace engine {
using Json = nlohmann::ordered_json;
}
