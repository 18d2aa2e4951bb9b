#pragma once
// How the scene is lit and at what quality. One set is active; it starts
// from the data asset "Settings/Render" and may be changed at any time.
#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"

namespace engine {

class RenderSettings : public DataAsset {
  ZV_TYPE(RenderSettings, DataAsset)

 public:
  Color ambientColor{0.42f, 0.45f, 0.52f, 1};
  Color skyTopColor{0.38f, 0.62f, 0.95f, 1};
  Color skyHorizonColor{0.86f, 0.93f, 1.0f, 1};
  float shadowDistance = 40.0f;
  int shadowCascades = 2;    // 1, 2 or 4
  int shadowMapSize = 2048;  // texels per side of each cascade
  float shadowStrength = 0.7f;  // 1 is black shadow, 0 none
  int msaaSamples = 4;       // 1, 2, 4 or 8
  float renderScale = 1.0f;  // 0.25..1 of the output size

  static RenderSettings& Active();
  // Copies the asset "Settings/Render" into the active set when there is one.
  static void LoadSettings();
  // Puts bad values back into range, with one warning each.
  void Validate();
};

}  // namespace engine
