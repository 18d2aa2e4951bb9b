#pragma once
// Per-game advertisement and attribution identifiers. A game supplies its own
// by deriving from AdKeys and registering the subclass once
// (ZV_REGISTER_DERIVATIVE(Zorvane::AdKeys, Type) in its .cpp); the first
// registered one is used.
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <string>
#include <utility>
#include <vector>

namespace Zorvane {

namespace detail {
// The unqualified name of a type ("AdKeys" for Zorvane::AdKeys).
std::string ShortTypeName(const char* mangled);
void LogNoDerivative(const std::string& baseName);
}  // namespace detail

// The subclasses of Base that registered themselves, in the order they did
// (declaration order within a file); a preferred one goes first.
template <class Base>
class Derivatives {
 public:
  using Factory = std::function<std::unique_ptr<Base>()>;
  static bool Register(Factory create, bool preferred = false) {
    auto& list = List();
    if (preferred) {
      list.insert(list.begin(), std::move(create));
    } else {
      list.push_back(std::move(create));
    }
    return true;
  }
  static std::vector<Factory>& List() {
    static std::vector<Factory> list;
    return list;
  }
};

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

  // InstantiateDerivative<AdKeys>().
  static std::unique_ptr<AdKeys> Instantiate();

  // The first registered subclass of BaseType; with none, an error line and
  // a BaseType itself.
  template <class BaseType>
  static std::unique_ptr<BaseType> InstantiateDerivative() {
    auto& list = Derivatives<BaseType>::List();
    for (auto& create : list) {
      if (std::unique_ptr<BaseType> made = create()) return made;
    }
    detail::LogNoDerivative(detail::ShortTypeName(typeid(BaseType).name()));
    return std::make_unique<BaseType>();
  }

  // Kept for callers that register AdKeys subclasses directly.
  static bool RegisterDerivative(std::function<std::unique_ptr<AdKeys>()> create, bool preferred = false) {
    return Derivatives<AdKeys>::Register(std::move(create), preferred);
  }
};

}  // namespace Zorvane

#define ZV_REGISTER_DERIVATIVE_NAMED(Base, Type, Tag)                                           \
  namespace {                                                                                   \
  [[maybe_unused]] const bool zv_derivative_##Tag =                                             \
      ::Zorvane::Derivatives<Base>::Register([] { return std::unique_ptr<Base>(new Type()); }); \
  }

#define ZV_REGISTER_AD_KEYS(Type) ZV_REGISTER_DERIVATIVE_NAMED(::Zorvane::AdKeys, Type, Type)
