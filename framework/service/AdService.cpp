#include "framework/service/AdService.h"

#include "engine/core/Log.h"
#include "framework/service/Analytics.h"
#include "framework/service/Attribution.h"

namespace Zorvane::HyperCasual {

engine::Routine AdService::CoStart(SystemService& /*systemService*/, Analytics& analytics, AdKeys& /*adKeys*/) {
  ready_ = false;
  engine::Debug::Log("AdService: no ad mediation service on this machine; advertisements are off");
  // A mediation service reports itself initialised a frame later at the earliest.
  co_await engine::NextFrame();
  if (AdjustWrapper* adjust = analytics.Adjust()) adjust->CheckNewAttStatus();
  ready_ = true;
}

void AdService::ShowMediationDebugger() { engine::Debug::Log("Show MediationDebugger"); }
void AdService::ShowCreativeDebugger() { engine::Debug::Log("Show CreativeDebugger"); }

}  // namespace Zorvane::HyperCasual
