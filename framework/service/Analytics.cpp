/*
 * Queues analytics events and hands them to the Firebase connection, oldest first, once that
 * connection has finished initialising. The AddEvent overloads append to one queue and then call
 * TrySend, so an event raised early waits until a later add or ManualUpdate finds the connection
 * started. Revenue and purchases also take a second path: they go straight to the attribution
 * wrapper, if there is one, without queueing.
 */
#include "framework/service/Analytics.h"

#include <sstream>

#include "engine/core/Log.h"
#include "framework/service/Attribution.h"

namespace Zorvane::HyperCasual {

std::string CutParamText(std::string_view text) {
  constexpr int kMaxUnits = 99;
  int units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 sequence: 0xC3 >> 5 is 6, so two bytes. A byte
    // that fits no pattern, such as a stray continuation byte, counts as one, so the loop still
    // moves on.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    int u = len == 4 ? 2 : 1;  // characters beyond the BMP take two UTF-16 units
    // Tested before adding, so a surrogate pair is not split: at 98 units an emoji would make 100,
    // and the text ends at 98.
    if (units + u > kMaxUnits) break;
    units += u;
    // A sequence cut off at the end of the text must not carry i past its size.
    i += std::min(len, text.size() - i);
  }
  return std::string(text.substr(0, i));
}

Param::Param(ParamType type, std::int64_t value) : Type(type), ValueType(ValueType::Int), IntValue(value) {}
Param::Param(ParamType type, double value) : Type(type), ValueType(ValueType::Float), FloatValue(value) {}
Param::Param(ParamType type, std::string_view value)
    : Type(type), ValueType(ValueType::String), StringValue(CutParamText(value)) {}
Param::Param(std::string customName, std::int64_t value)
    : Type(ParamType::Custom), ValueType(ValueType::Int), CustomName(std::move(customName)), IntValue(value) {}
Param::Param(std::string customName, double value)
    : Type(ParamType::Custom), ValueType(ValueType::Float), CustomName(std::move(customName)), FloatValue(value) {}
Param::Param(std::string customName, std::string_view value)
    : Type(ParamType::Custom),
      ValueType(ValueType::String),
      CustomName(std::move(customName)),
      StringValue(CutParamText(value)) {}

std::string Param::Name() const {
  switch (Type) {
    case ParamType::LevelName: return "level_name";
    case ParamType::Index: return "index";
    case ParamType::Custom: break;
  }
  return CustomName;
}

std::optional<std::string> Event::Name() const {
  switch (Type) {
    case EventType::AppOpen: return "app_open";
    case EventType::LevelStart: return "level_start";
    case EventType::LevelEnd: return "level_end";
    case EventType::Custom: break;
  }
  return CustomName;
}

void Analytics::AddEvent(EventType eventType, std::vector<Param> parameters) {
  eventQueue_.emplace_back(eventType, std::move(parameters));
  TrySend();
}

void Analytics::AddEvent(std::string customEventName, std::vector<Param> parameters) {
  eventQueue_.emplace_back(std::move(customEventName), std::move(parameters));
  TrySend();
}

void Analytics::AddEvent(EventType eventType, std::string customEventName, std::vector<Param> parameters) {
  Event e(eventType, std::move(parameters));
  // A name given with a built-in type is dropped; Event::Name would not read it there.
  if (eventType == EventType::Custom) e.CustomName = std::move(customEventName);
  eventQueue_.push_back(std::move(e));
  TrySend();
}

void Analytics::AddErrorEvent(std::string_view message) { AddEvent("zv_error", {Param("arg", message)}); }

void Analytics::AddRevenueEvent(std::string_view userPlacement, double revenue, std::string_view networkName,
                                std::string_view adUnitId, std::string_view maxPlacement) {
  AddEvent("zv_revenue", {Param("placement", userPlacement), Param("revenue", revenue)});
  // Goes out even while Firebase is still initialising, and carries maxPlacement where the
  // analytics event has userPlacement.
  if (adjust_) adjust_->SendMaxRevenueEvent(revenue, networkName, adUnitId, maxPlacement);
}

void Analytics::AddPurchaseEvent(const PurchaseItem& item) {
  AddEvent("zv_purchase",
           {Param("id", item.id), Param("price", item.localizedPrice), Param("currency", item.currencyCode)});
  if (adjust_) adjust_->SendPurchaseEvent(item.localizedPrice, item.currencyCode);
  std::ostringstream os;
  os << "PurchaseEvent: " << item.id << ' ' << item.localizedPrice << ' ' << item.currencyCode << ' '
     << item.localizedPriceString;
  engine::Debug::Log(os.str());
}

void Analytics::SetUserProperty(UserProperty properties) {
  userProperty_ = std::move(properties);
  TrySend();
}

void Analytics::TrySend() {
  if (!firebase_ || firebase_->Initializing()) return;
  // User properties go ahead of the queued events, and only once.
  if (!userPropertySent_ && userProperty_) {
    if (firebase_->Ready()) firebase_->SendUserProperty(*userProperty_);
    userPropertySent_ = true;
  }
  while (!eventQueue_.empty()) {
    // Taken off the queue before sending, so an AddEvent made from inside SendEvent cannot send
    // the same event again.
    Event e = std::move(eventQueue_.front());
    eventQueue_.pop_front();
    if (firebase_->Ready()) firebase_->SendEvent(e);
  }
}

}  // namespace Zorvane::HyperCasual
