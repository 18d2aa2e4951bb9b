#pragma once
// A/B tests: the game declares its tests, each install is drawn into one group
// of each once, and the game reads its groups back as text, number or flag.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Type.h"

namespace Zorvane::HyperCasual {

struct AbTestEntry {
  int index = 0;  // position in the stored value list, 0..99
  std::string prefix;
  std::vector<std::string> values;  // the first one is the default

  AbTestEntry() = default;
  AbTestEntry(int i, std::string p, std::vector<std::string> v)
      : index(i), prefix(std::move(p)), values(std::move(v)) {}
  static AbTestEntry CreateBool(int index, std::string prefix) { return {index, std::move(prefix), {"on", "off"}}; }
};

using ActiveEntries = std::vector<std::optional<AbTestEntry>>;

// Reads the stored group values ("Prefix_value" at each test's index).
class AbTestValueList {
 public:
  explicit AbTestValueList(const std::vector<std::string>* values) : values_(values) {}
  const std::vector<std::string>* values() const { return values_; }

  const std::string* GetTestGroupRawValue(int index) const;
  bool TryGetTestGroupStringValue(std::optional<std::string>& value, int index, std::string_view prefix) const;
  bool HasTestGroupValue(const AbTestEntry& entry) const;
  std::string GetTestGroupStringValue(int index, std::string_view prefix, std::string defaultValue) const;
  std::string GetTestGroupStringValue(const AbTestEntry& entry) const;
  std::string GetTestGroupStringValue(const AbTestEntry* entry, std::string defaultValue) const;
  bool GetTestGroupBoolValue(int index, std::string_view prefix, bool defaultValue) const;
  bool GetTestGroupBoolValue(const AbTestEntry& entry) const;
  bool GetTestGroupBoolValue(const AbTestEntry* entry, bool defaultValue) const;
  int GetTestGroupIntValue(int index, std::string_view prefix, int defaultValue) const;
  int GetTestGroupIntValue(const AbTestEntry& entry) const;
  int GetTestGroupIntValue(const AbTestEntry* entry, int defaultValue) const;

  static bool ToBool(const std::optional<std::string>& value, bool defaultValue);
  static int ToInt(const std::optional<std::string>& value, int defaultValue);

 private:
  const std::vector<std::string>* values_;  // the record's own list, not a copy
};

class AbTestsBase {
 public:
  virtual ~AbTestsBase() = default;
  // Reads this game's group values into its own settings.
  virtual void FetchAssigned(const AbTestValueList& values) = 0;
  ActiveEntries CreateEntries();
  // The entries by index; none where no test sits.
  ActiveEntries ExtractActiveEntries() const;

 protected:
  virtual void OnCreateEntries() = 0;
  // The test's index is the value of the member of EnumType named `prefix`.
  template <class EnumType>
  void Set(const std::string& prefix, std::vector<std::string> values) {
    for (const engine::EnumName& n : DescribeEnum(EnumType{})) {
      if (prefix == n.name) {
        Add(AbTestEntry(n.value, prefix, std::move(values)));
        return;
      }
    }
    engine::Debug::LogException("Requested value '" + prefix + "' was not found.");
  }
  const AbTestEntry* Find(std::string_view prefix) const;

 private:
  void Add(AbTestEntry entry);
  std::vector<std::pair<std::string, AbTestEntry>> entries_;  // in the order they were set
};

// The drawing the service does on a first start: each entry's value lands at
// its own index, gaps filled with empty texts.
class AbTestDraw {
 public:
  static void InitializeAbTest(const AbTestEntry* entry, std::optional<std::vector<std::string>>& testGroupValues);
  static void InitializeAbTests(const ActiveEntries* entries, std::optional<std::vector<std::string>>& testGroupValues);
};

}  // namespace Zorvane::HyperCasual
