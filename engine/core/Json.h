#pragma once
// The JSON value type of the engine, declared lightly; keys keep their order.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace engine {
using Json = nlohmann::ordered_json;

// Deeper than any asset or record needs. Holding deeper text costs time and
// stack out of all proportion (each level copies the levels below it).
inline constexpr int kMaxJsonDepth = 256;

// Parses JSON text; false, with the reason in `error`, when it is not JSON or
// nests deeper than kMaxJsonDepth.
bool ParseJson(std::string_view text, Json& out, std::string* error);
}  // namespace engine
