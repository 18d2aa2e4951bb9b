/*
 * Maps layer names to numbers 0 to 31 and to bit masks through one table shared by all callers.
 * The table starts with built-in names, and LoadSettings replaces them from an asset when there is
 * one.
 */
#include "engine/scene/Layers.h"

#include <array>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"

namespace engine {

ZV_DEFINE_TYPE(LayerSettings)
void LayerSettings::Describe(Fields<LayerSettings>& f) {
  f.Field("layers", &LayerSettings::layers).Field("ignoredCollisions", &LayerSettings::ignoredCollisions);
}
void LayerPair::Describe(Fields<LayerPair>& f) { f.Field("a", &LayerPair::a).Field("b", &LayerPair::b); }

namespace {
std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> names = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
  return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) return -1;
  auto& n = Names();
  for (int i = 0; i < 32; ++i) {
    if (n[i] == name) return i;
  }
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return Names()[layer];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    // Unknown names add no bit. With the built-in table, "Water" and "UI" give 16 | 32, which is
    // 48.
    if (l >= 0) mask |= 1 << l;
  }
  return mask;
}

void LayerMask::SetNames(const std::vector<std::string>& names) {
  auto& n = Names();
  // Every slot is rewritten: given three names, slots 3 to 31 become empty.
  for (int i = 0; i < 32; ++i) n[i] = i < static_cast<int>(names.size()) ? names[i] : std::string();
}

void LayerMask::LoadSettings() {
  if (!Resources::Exists("Settings/Layers")) return;
  if (auto* s = Resources::Load<LayerSettings>("Settings/Layers")) {
    if (s->layers.size() > 32) Debug::LogWarning("Settings/Layers: only the first 32 layer names are used");
    SetNames(s->layers);
  }
}

}  // namespace engine
