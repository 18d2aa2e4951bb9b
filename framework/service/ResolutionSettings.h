#pragma once
// The resolution tuning table, set on the service's scene object.
#include "engine/core/Type.h"

namespace Zorvane::HyperCasual {

struct ResolutionSettings {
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
