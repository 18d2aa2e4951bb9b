/*
 * Turns typed events and user properties into JSON objects and hands each to the local event log,
 * then to the browser analytics. A connection that is not a dummy is ready as soon as its
 * constructor returns. Standard exceptions thrown while a line is built or sent are caught and
 * logged, so they do not reach the caller.
 */
#include "framework/service/FirebaseWrapper.h"

#include <cstdio>
#include <exception>

#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "framework/service/BrowserAnalytics.h"
#include "framework/service/EventLog.h"

namespace Zorvane::HyperCasual {

using engine::Debug;
using engine::Json;

FirebaseWrapper::FirebaseWrapper(bool isDummy) {
  // Both flags stay false, so a dummy reports neither initializing nor ready.
  if (isDummy) return;
  initializing_ = true;
  // The local log needs no dependency check: it is available at once.
  char t[32];
  std::snprintf(t, sizeof t, "%g", engine::Time::realtimeSinceStartup());
  Debug::Log(std::string("FirebaseApp.CheckAndFixDependenciesAsync End: time=") + t + " Status=Available");
  initializing_ = false;
  ready_ = true;
}

void FirebaseWrapper::SendEvent(const Event& data) {
  std::optional<std::string> name = data.Name();
  // An event without a name is dropped before anything is built.
  if (!name) return;
  try {
    // Parameters are keyed by name, so of two with the same name the later value stays.
    Json params = Json::object();
    for (const Param& p : data.Parameters) {
      switch (p.ValueType) {
        case ValueType::Int: params[p.Name()] = p.IntValue; break;
        case ValueType::Float: params[p.Name()] = p.FloatValue; break;
        case ValueType::String: params[p.Name()] = p.StringValue; break;
      }
    }
    Json line = {{"service", "analytics"}, {"event", *name}};
    // An event without parameters gets no "params" member at all, rather than an empty object.
    if (!data.Parameters.empty()) line["params"] = std::move(params);
    LocalEventLog::Append(line);
    BrowserAnalyticsWrapper::SendEvent(line);
  } catch (const std::exception& e) {
    Debug::LogException(std::string("FirebaseWrapper.SendEvent: ") + e.what());
  }
}

void FirebaseWrapper::SendUserProperty(const UserProperty& data) {
  try {
    Json props = Json::object();
    // As with event parameters, a later pair with the same key overwrites the earlier one.
    for (const auto& [key, value] : data.Pairs) props[key] = value;
    Json line = {{"service", "analytics"}, {"user_properties", std::move(props)}};
    LocalEventLog::Append(line);
    BrowserAnalyticsWrapper::SendEvent(line);
  } catch (const std::exception& e) {
    Debug::LogException(std::string("FirebaseWrapper.SendUserProperty: ") + e.what());
  }
}

}  // namespace Zorvane::HyperCasual
