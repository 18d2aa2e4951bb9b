#pragma once
// The analytics event queue in front of the analytics service connection.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zorvane::HyperCasual {

class AdjustWrapper;

enum class EventType : std::int32_t { AppOpen = 0, LevelStart = 1, LevelEnd = 2, Custom = 3 };
enum class ParamType : std::int32_t { LevelName = 0, Index = 1, Custom = 2 };
enum class ValueType : std::int32_t { Int = 0, Float = 1, String = 2 };

// Texts are kept to their first 99 UTF-16 units (never half a character).
std::string CutParamText(std::string_view text);

struct Param {
  ParamType Type = ParamType::Custom;
  HyperCasual::ValueType ValueType = HyperCasual::ValueType::Int;
  std::string CustomName;
  std::int64_t IntValue = 0;
  double FloatValue = 0;
  std::string StringValue;

  Param(ParamType type, std::int64_t value);
  Param(ParamType type, double value);
  Param(ParamType type, std::string_view value);
  Param(std::string customName, std::int64_t value);
  Param(std::string customName, double value);
  Param(std::string customName, std::string_view value);
  // Literals pick the text form, not a pointer conversion.
  Param(ParamType type, const char* value) : Param(type, std::string_view(value ? value : "")) {}
  Param(std::string customName, const char* value)
      : Param(std::move(customName), std::string_view(value ? value : "")) {}
  // The name as the analytics service receives it.
  std::string Name() const;
};

struct Event {
  EventType Type = EventType::Custom;
  std::optional<std::string> CustomName;  // kept for Custom only
  std::vector<Param> Parameters;

  Event(EventType type, std::vector<Param> parameters) : Type(type), Parameters(std::move(parameters)) {}
  Event(std::string customName, std::vector<Param> parameters)
      : Type(EventType::Custom), CustomName(std::move(customName)), Parameters(std::move(parameters)) {}
  // The analytics service's name for it; none for a Custom event without a name.
  std::optional<std::string> Name() const;
};

// A bought store item: its identifier, localized price, currency code and the price as displayed.
struct PurchaseItem {
  std::string id;
  double localizedPrice = 0;
  std::string currencyCode;
  std::string localizedPriceString;
};

struct UserProperty {
  std::vector<std::pair<std::string, std::string>> Pairs;
};

class IFirebaseWrapper {
 public:
  virtual ~IFirebaseWrapper() = default;
  virtual bool Initializing() const = 0;
  virtual bool Ready() const = 0;
  virtual void SendEvent(const Event& data) = 0;
  virtual void SendUserProperty(const UserProperty& data) = 0;
};

class Analytics {
 public:
  explicit Analytics(AdjustWrapper* adjust) : adjust_(adjust) {}

  void SetFirebase(std::shared_ptr<IFirebaseWrapper> firebase) { firebase_ = std::move(firebase); }
  IFirebaseWrapper* Firebase() const { return firebase_.get(); }
  AdjustWrapper* Adjust() const { return adjust_; }

  void AddEvent(EventType eventType, std::vector<Param> parameters = {});
  void AddEvent(std::string customEventName, std::vector<Param> parameters = {});
  void AddEvent(EventType eventType, std::string customEventName, std::vector<Param> parameters);
  void AddErrorEvent(std::string_view message);
  void AddRevenueEvent(std::string_view userPlacement, double revenue, std::string_view networkName,
                       std::string_view adUnitId, std::string_view maxPlacement);
  void AddPurchaseEvent(const PurchaseItem& item);
  void SetUserProperty(UserProperty properties);

  // Sends what is queued once the connection has finished starting; events
  // reaching a connection that is not ready are dropped.
  void TrySend();
  void ManualUpdate() { TrySend(); }

  // What waits for the connection, oldest first.
  const std::deque<Event>& Queue() const { return eventQueue_; }
  const std::optional<UserProperty>& PendingUserProperty() const { return userProperty_; }

 private:
  std::deque<Event> eventQueue_;
  std::optional<UserProperty> userProperty_;
  bool userPropertySent_ = false;
  AdjustWrapper* adjust_;
  std::shared_ptr<IFirebaseWrapper> firebase_;
};

}  // namespace Zorvane::HyperCasual
