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

// The layer table asset: names by layer number (at most 32).
class LayerSettings : public DataAsset {
  ZV_TYPE(LayerSettings, DataAsset)

 public:
  std::vector<std::string> layers;
};

}  // namespace engine
