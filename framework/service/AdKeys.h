#pragma once
// Per-game advertisement and attribution identifiers. A game supplies its own
// by deriving from AdKeys and registering the subclass once
// (ZV_REGISTER_AD_KEYS in its .cpp); the first registered one is used.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Zorvane {

class AdKeys {
 public:
  virtual ~AdKeys() = default;
  virtual std::optional<std::string> MaxInterstitialAdUnitId() const { return std::nullopt; }
  virtual std::optional<std::string> MaxRewardedAdUnitId() const { return std::nullopt; }
  virtual std::optional<std::string> MaxBannerAdUnitId() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustAppToken() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustEngagementEventToken() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustLevelEndEventToken() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustLevelLoopEventToken() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustLevelStartEventToken() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustPurchaseEventToken() const { return std::nullopt; }
  virtual std::optional<std::string> AdjustSessionStartEventToken() const { return std::nullopt; }

  // The first registered subclass, else the base (with an error line).
  static std::unique_ptr<AdKeys> Instantiate();
  // A preferred one (a test program's) goes before the others.
  static bool RegisterDerivative(std::function<std::unique_ptr<AdKeys>()> create, bool preferred = false);
};

}  // namespace Zorvane

#define ZV_REGISTER_AD_KEYS(Type)                                                     \
  namespace {                                                                         \
  [[maybe_unused]] const bool zv_ad_keys_##Type =                                     \
      ::Zorvane::AdKeys::RegisterDerivative([] { return std::make_unique<Type>(); }); \
  }
