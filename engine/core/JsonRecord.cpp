/*
 * Moves plain records to and from JSON text by walking their TypeInfo over an intermediate Json
 * object. Only text that is not a JSON object fails a read; problems met while reading the fields
 * are collected instead.
 */
#include "engine/core/JsonRecord.h"

#include "engine/core/JsonValue.h"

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

std::string RecordToText(const TypeInfo& type, const void* record, bool pretty) {
  Json j = Json::object();
  WriteContext ctx;
  ctx.record = true;
  WriteRecordFields(type, record, j, ctx);
  return Dump(j, pretty);
}

bool ReadRecordText(const TypeInfo& type, void* record, std::string_view text, std::string* error,
                    std::vector<std::string>* problems) {
  Json j;
  // On failure this returns before record or problems is touched.
  if (!ParseObject(text, j, error)) return false;
  ReadContext ctx;
  ctx.strict = false;
  ReadRecordFields(type, record, j, ctx);
  // Replaces the caller's list rather than adding to it, even when nothing went wrong.
  if (problems) *problems = std::move(ctx.errors);
  return true;
}

}  // namespace engine::JsonUtility::detail
