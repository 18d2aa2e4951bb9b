/*
 * Answers reachability from one process-wide flag, which starts out as online.
 */
#include "engine/platform/services/Reachability.h"

namespace engine {

namespace {
bool g_offline = false;
}

bool Reachability::InternetReachable() { return !g_offline; }
void Reachability::SetOffline(bool offline) { g_offline = offline; }

}  // namespace engine
