#pragma once
// The resolution tuning table, set on the service's scene object.
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/render/RenderSettings.h"

namespace Zorvane::HyperCasual {

struct ResolutionSettings {
  // Candidate pipeline assets; each brings its own shadow-map resolution.
  std::vector<engine::Handle<engine::RenderSettings>> urpAssets;
  float defaultUrpDpi = 250;
  float resolutionPremium = 0.25f;
  float shadowDistanceCasceded = 256;
  float shadowDistanceNonCasceded = 64;
  int minVmin = 480;
  bool shadowCascadeEnabled = false;
  float resolutionUpdateTimeThreshold = 8;
  float fpsResoRatioUpdate = 0.5f;
  float resoScorePower = 64;
  float resoScoreMsaaPower = 0.125f;
  float resoScoreCascadeFactor = 1.05f;

  float GetShadowDistance(bool cascaded) const {
    return cascaded ? shadowDistanceCasceded : shadowDistanceNonCasceded;
  }
  static void Describe(engine::Fields<ResolutionSettings>& f);
};

}  // namespace Zorvane::HyperCasual
