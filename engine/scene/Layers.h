#pragma once
// The 32 object layers by name.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace engine {

class LayerMask {
 public:
  // -1 when no layer has that name.
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  static int GetMask(std::initializer_list<std::string_view> names);
  static void SetNames(const std::vector<std::string>& names);
  // Reads the layer table asset "Settings/Layers" when there is one.
  static void LoadSettings();
};

struct LayerPair {
  std::string a, b;
  static void Describe(Fields<LayerPair>& f);
};

// The layer table asset: names by layer number (at most 32), and the pairs of
// layers that do not collide.
class LayerSettings : public DataAsset {
  ZV_TYPE(LayerSettings, DataAsset)

 public:
  std::vector<std::string> layers;
  std::vector<LayerPair> ignoredCollisions;
};

}  // namespace engine
