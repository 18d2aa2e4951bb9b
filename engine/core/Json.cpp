/*
 * Parses JSON text with a callback that throws a private type to stop at too deep a level, and
 * turns that and the parser's own exceptions into false plus a reason.
 */
#include "engine/core/Json.h"

#include <nlohmann/json.hpp>

namespace engine {
namespace {
struct TooDeep {};
}  // namespace

bool ParseJson(std::string_view text, Json& out, std::string* error) {
  try {
    out = Json::parse(
        text.begin(), text.end(),
        [](int depth, Json::parse_event_t, Json&) {
          if (depth > kMaxJsonDepth) throw TooDeep{};
          return true;
        },
        true);
    return true;
  } catch (const TooDeep&) {
    if (error) *error = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  // Failure leaves null here, whatever out held before.
  out = Json();
  return false;
}

}  // namespace engine
