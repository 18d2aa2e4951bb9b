#pragma once
// Whether the device reports an internet connection. This machine has no
// probe of its own: the platform setting decides (`--offline`, tests).
namespace engine {

class Reachability {
 public:
  static bool InternetReachable();
  static void SetOffline(bool offline);
};

}  // namespace engine
