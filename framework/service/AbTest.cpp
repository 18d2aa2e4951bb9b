/*
 * Draws a value for each A/B test and reads the drawn values back from a list of texts shaped like
 * prefix_value, placed by test index. AbTestsBase collects the entries a game sets and lays them
 * out in slots by index, AbTestDraw walks those slots and appends one random value per entry, and
 * AbTestValueList looks a test up by index and checks its prefix before using the rest. The flag
 * and number readers go through the text reader, so they share its rules for what counts as
 * present.
 */
#include "framework/service/AbTest.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/core/Random.h"

namespace Zorvane::HyperCasual {

using engine::Debug;

// The pointer leads into the list itself, so it holds only while that list is left unchanged.
const std::string* AbTestValueList::GetTestGroupRawValue(int index) const {
  if (!values_ || index < 0 || index >= static_cast<int>(values_->size())) return nullptr;
  return &(*values_)[static_cast<std::size_t>(index)];
}

bool AbTestValueList::TryGetTestGroupStringValue(std::optional<std::string>& value, int index,
                                                 std::string_view prefix) const {
  value.reset();
  const std::string* raw = GetTestGroupRawValue(index);
  if (!raw) return false;
  // The underscore is part of the match: "AdIntervalX_60" is not AdInterval's.
  std::string head = std::string(prefix) + "_";
  // A gap left by the draw is an empty text and fails here, as the head holds at least the
  // underscore. With prefix AdInterval, "AdInterval_60" yields "60".
  if (raw->compare(0, head.size(), head) != 0) return false;
  value = raw->substr(head.size());
  return true;
}

bool AbTestValueList::HasTestGroupValue(const AbTestEntry& entry) const {
  std::optional<std::string> v;
  return TryGetTestGroupStringValue(v, entry.index, entry.prefix);
}

std::string AbTestValueList::GetTestGroupStringValue(int index, std::string_view prefix,
                                                     std::string defaultValue) const {
  std::optional<std::string> v;
  return TryGetTestGroupStringValue(v, index, prefix) ? *v : defaultValue;
}

// Without a stored match the entry's own first value stands in, unlike the overloads that take a
// default from the caller.
std::string AbTestValueList::GetTestGroupStringValue(const AbTestEntry& entry) const {
  std::optional<std::string> v;
  if (TryGetTestGroupStringValue(v, entry.index, entry.prefix)) return *v;
  return entry.values.empty() ? std::string() : entry.values.front();
}

std::string AbTestValueList::GetTestGroupStringValue(const AbTestEntry* entry, std::string defaultValue) const {
  if (!entry) return defaultValue;
  return GetTestGroupStringValue(entry->index, entry->prefix, std::move(defaultValue));
}

bool AbTestValueList::GetTestGroupBoolValue(int index, std::string_view prefix, bool defaultValue) const {
  std::optional<std::string> v;
  // The result can be ignored: a failed lookup leaves v empty, and ToBool turns that into the
  // default.
  TryGetTestGroupStringValue(v, index, prefix);
  return ToBool(v, defaultValue);
}

bool AbTestValueList::GetTestGroupBoolValue(const AbTestEntry& entry) const {
  // An entry from CreateBool with nothing stored reads as true, because its first value is "on".
  return ToBool(GetTestGroupStringValue(entry), false);
}

bool AbTestValueList::GetTestGroupBoolValue(const AbTestEntry* entry, bool defaultValue) const {
  if (!entry) return defaultValue;
  return GetTestGroupBoolValue(entry->index, entry->prefix, defaultValue);
}

int AbTestValueList::GetTestGroupIntValue(int index, std::string_view prefix, int defaultValue) const {
  std::optional<std::string> v;
  TryGetTestGroupStringValue(v, index, prefix);
  return ToInt(v, defaultValue);
}

int AbTestValueList::GetTestGroupIntValue(const AbTestEntry& entry) const {
  return ToInt(GetTestGroupStringValue(entry), 0);
}

int AbTestValueList::GetTestGroupIntValue(const AbTestEntry* entry, int defaultValue) const {
  if (!entry) return defaultValue;
  return GetTestGroupIntValue(entry->index, entry->prefix, defaultValue);
}

// Only on and off count, in upper or lower case; "true" or "1" gives the default.
bool AbTestValueList::ToBool(const std::optional<std::string>& value, bool defaultValue) {
  if (!value || value->empty()) return defaultValue;
  std::string lower = *value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "on") return true;
  if (lower == "off") return false;
  return defaultValue;
}

int AbTestValueList::ToInt(const std::optional<std::string>& value, int defaultValue) {
  if (!value || value->empty()) return defaultValue;
  const std::string& s = *value;
  // A leading plus or surrounding blanks parse, as a decimal reader of text would take them.
  std::size_t b = s.find_first_not_of(" \t");
  std::size_t e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return defaultValue;
  std::string_view t(s.data() + b, e - b + 1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int out = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The whole text must be a number that fits an int: "60" gives 60, while "60s" or an overflowing
  // value gives the default.
  if (ec != std::errc() || ptr != t.data() + t.size()) return defaultValue;
  return out;
}

ActiveEntries AbTestsBase::CreateEntries() {
  // Cleared first, so that a second call does not run into Add's duplicate check.
  entries_.clear();
  OnCreateEntries();
  return ExtractActiveEntries();
}

void AbTestsBase::Add(AbTestEntry entry) {
  for (auto& [prefix, e] : entries_) {
    if (prefix == entry.prefix) {
      Debug::LogException("An item with the same key has already been added. Key: " + entry.prefix);
      return;
    }
  }
  // The key is copied before the entry is moved from, since the move would take the prefix with
  // it.
  std::string key = entry.prefix;
  entries_.emplace_back(std::move(key), std::move(entry));
}

// The pointer leads into entries_, so a later Add or CreateEntries may invalidate it.
const AbTestEntry* AbTestsBase::Find(std::string_view prefix) const {
  for (auto& [p, e] : entries_) {
    if (p == prefix) return &e;
  }
  return nullptr;
}

ActiveEntries AbTestsBase::ExtractActiveEntries() const {
  int largest = -1;
  for (auto& [p, e] : entries_) largest = std::max(largest, e.index);
  if (largest >= 100) {
    Debug::LogException("AB Test index over 100. BUG!");
    // With -1 the slot list below gets size 0, so one index of 100 or more turns every test off.
    largest = -1;
  }
  ActiveEntries slots(static_cast<std::size_t>(largest + 1));
  for (auto& [p, e] : entries_) {
    if (e.index < 0 || e.index > largest) continue;
    auto& slot = slots[static_cast<std::size_t>(e.index)];
    // An entry with fewer than two values has nothing to draw between, so it gives way to a later
    // one at the same index. Between two real tests the first keeps the slot and the clash is
    // logged.
    if (!slot || slot->values.size() < 2) {
      slot = e;
    } else if (e.values.size() >= 2) {
      Debug::LogException("AB Test Index Duplication: " + std::to_string(e.index) + ": " + slot->prefix + " and " +
                          e.prefix + " values:" + std::to_string(e.values.size()));
    }
  }
  std::string text = "[Active AB Tests]";
  for (std::size_t i = 0; i < slots.size(); ++i) {
    text += "\n" + std::to_string(i) + "\t" + (slots[i] ? slots[i]->prefix : std::string());
  }
  Debug::Log(text);
  return slots;
}

void AbTestDraw::InitializeAbTest(const AbTestEntry* entry, std::optional<std::vector<std::string>>& values) {
  if (!entry) return;
  if (entry->values.empty()) {
    Debug::LogError("SystemService.InitializeAbTest(): Entry has no value. index=" + std::to_string(entry->index) +
                    " prefix=" + entry->prefix);
    return;
  }
  // The list is created only when there is something to draw, then padded up to the index: with
  // one text stored and index 3, two empty texts go in and the draw lands at 3. The list must not
  // already reach past the index, because the draw is appended.
  if (!values) values.emplace();
  while (static_cast<int>(values->size()) < entry->index) values->emplace_back();
  int r = engine::Random::Range(0, static_cast<int>(entry->values.size()));
  values->push_back(entry->prefix + "_" + entry->values[static_cast<std::size_t>(r)]);
}

void AbTestDraw::InitializeAbTests(const ActiveEntries* entries, std::optional<std::vector<std::string>>& values) {
  if (!entries) return;
  // Slots come in rising index order, which the appending above depends on.
  for (const auto& e : *entries) InitializeAbTest(e ? &*e : nullptr, values);
}

}  // namespace Zorvane::HyperCasual
