// The test program's own identifiers, as a game supplies its AdKeys subclass.
#include "framework/service/AdKeys.h"

namespace {

class TestAdKeys final : public Zorvane::AdKeys {
 public:
  std::optional<std::string> AdjustAppToken() const override { return "testapptoken"; }
  std::optional<std::string> AdjustSessionStartEventToken() const override { return "start1"; }
  std::optional<std::string> AdjustLevelStartEventToken() const override { return ""; }
  std::optional<std::string> AdjustLevelEndEventToken() const override { return "end1"; }
  std::optional<std::string> AdjustLevelLoopEventToken() const override { return "loop1"; }
  std::optional<std::string> AdjustEngagementEventToken() const override { return "eng1"; }
  std::optional<std::string> AdjustPurchaseEventToken() const override { return "buy1"; }
};

// Preferred, so the game's own keys linked into this program do not win.
[[maybe_unused]] const bool kTestAdKeysRegistered =
    Zorvane::AdKeys::RegisterDerivative([] { return std::make_unique<TestAdKeys>(); }, true);

}  // namespace
