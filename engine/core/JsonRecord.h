#pragma once
// The JSON serialiser for plain records: fields by name in declaration order,
// absent arrays written as empty ones, unknown keys ignored, missing keys
// keeping the constructor's defaults.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Fields.h"

namespace engine::JsonUtility {

namespace detail {
std::string Dump(const Json& j, bool pretty);
// Parses text into an object; false (with a reason) when it is not one.
bool ParseObject(std::string_view text, Json& out, std::string* error);
// The record's fields as text, and read from text leniently.
std::string RecordToText(const TypeInfo& type, const void* record, bool pretty);
bool ReadRecordText(const TypeInfo& type, void* record, std::string_view text, std::string* error,
                    std::vector<std::string>* problems);
}  // namespace detail

template <PlainRecord T>
std::string ToJson(const T& record, bool pretty = false) {
  return detail::RecordToText(RecordInfo<T>(), &record, pretty);
}

// Overwrites the fields the text names; false when the text is not a JSON
// object (the record is then left as it was). A value of the wrong kind keeps
// the field as it was and one beyond its type is clamped; each is described in
// `problems` when given.
template <PlainRecord T>
bool FromJsonOverwrite(std::string_view text, T& record, std::string* error = nullptr,
                       std::vector<std::string>* problems = nullptr) {
  T copy = record;
  if (!detail::ReadRecordText(RecordInfo<T>(), &copy, text, error, problems)) return false;
  record = std::move(copy);
  return true;
}

template <PlainRecord T>
std::optional<T> FromJson(std::string_view text, std::string* error = nullptr,
                          std::vector<std::string>* problems = nullptr) {
  T record{};
  if (!FromJsonOverwrite(text, record, error, problems)) return std::nullopt;
  return record;
}

}  // namespace engine::JsonUtility
