#pragma once
// Events wired in assets: a list of stored calls (a target in the scene and
// the name of one of its registered operations, with an optional stored
// argument) plus listeners added by code.
//
//   "onDeath": [{"target": {"ref": "Door:DoorLatch"}, "method": "Open"},
//               {"target": {"ref": "Counter:EventCounter"}, "method": "Trigger"}]
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Object.h"

namespace engine {

struct PersistentCall {
  Handle<Object> target;
  std::string method;
  std::shared_ptr<const Json> argument;  // stored argument; none: the event's own arguments
  Handle<Object> objectArgument;         // a stored argument that names an object
};

class SceneEventBase {
 public:
  std::vector<PersistentCall> calls;
  int persistentCallCount() const { return static_cast<int>(calls.size()); }

 protected:
  // Calls every stored call; a missing target or operation is logged, not thrown.
  void InvokePersistent(const std::vector<std::any>& args) const;
};

template <class... Args>
class SceneEvent : public SceneEventBase {
 public:
  int AddListener(std::function<void(Args...)> listener) {
    listeners_.emplace_back(next_, std::move(listener));
    return next_++;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

  // Stored calls first, then listeners, in the order they were added.
  void Invoke(Args... args) const {
    if (!calls.empty()) InvokePersistent(std::vector<std::any>{std::any(args)...});
    auto copy = listeners_;  // a listener may add or remove listeners
    for (auto& l : copy) l.second(args...);
  }

 private:
  std::vector<std::pair<int, std::function<void(Args...)>>> listeners_;
  int next_ = 1;
};

}  // namespace engine
