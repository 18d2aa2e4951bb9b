#pragma once
// The analytics service connection. The service is not on this machine: this
// stand-in writes each event and user property to the local event log.
// A real connector replaces this file pair.
#include "framework/service/Analytics.h"

namespace Zorvane::HyperCasual {

class FirebaseWrapper final : public IFirebaseWrapper {
 public:
  // A dummy connection never becomes ready (events are then dropped).
  explicit FirebaseWrapper(bool isDummy);
  bool Initializing() const override { return initializing_; }
  bool Ready() const override { return ready_; }
  void SendEvent(const Event& data) override;
  void SendUserProperty(const UserProperty& data) override;

 private:
  bool initializing_ = false;
  bool ready_ = false;
};

}  // namespace Zorvane::HyperCasual
