#include "engine/core/JsonRecord.h"

namespace engine::JsonUtility::detail {

std::string Dump(const Json& j, bool pretty) {
  // Invalid UTF-8 in a text is replaced rather than failing the whole record.
  return j.dump(pretty ? 4 : -1, ' ', false, Json::error_handler_t::replace);
}

bool ParseObject(std::string_view text, Json& out, std::string* error) {
  std::string why;
  if (!ParseJson(text, out, &why)) {
    if (error) *error = "not valid JSON (" + why + ")";
    return false;
  }
  if (!out.is_object()) {
    if (error) *error = "not a JSON object";
    return false;
  }
  return true;
}

}  // namespace engine::JsonUtility::detail
