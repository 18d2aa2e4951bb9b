// This game's ad and attribution identifiers. They are settings of the asset
// "Settings/AdKeys", not literals here, so a build for another store or
// network changes a file rather than the code.
#include <optional>
#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "framework/service/AdKeys.h"

namespace game {

// The shape of the settings asset. AdKeysBrakkon reads it once, while it is being constructed.
class AdKeysSettings : public engine::DataAsset {
  ZV_TYPE(AdKeysSettings, engine::DataAsset)

 public:
  std::string maxInterstitialAdUnitId;
  std::string maxRewardedAdUnitId;
  std::string maxBannerAdUnitId;
  std::string adjustAppToken;
};

ZV_DEFINE_TYPE(AdKeysSettings)
void AdKeysSettings::Describe(engine::Fields<AdKeysSettings>& f) {
  f.Field("maxInterstitialAdUnitId", &AdKeysSettings::maxInterstitialAdUnitId)
      .Field("maxRewardedAdUnitId", &AdKeysSettings::maxRewardedAdUnitId)
      .Field("maxBannerAdUnitId", &AdKeysSettings::maxBannerAdUnitId)
      .Field("adjustAppToken", &AdKeysSettings::adjustAppToken);
}

// Answers the framework's questions about identifiers from the settings asset. The constructor
// copies the strings, so the getters neither load anything nor depend on the asset staying in
// memory.
class AdKeysBrakkon : public Zorvane::AdKeys {
 public:
  static constexpr const char* kSettingsPath = "Settings/AdKeys";

  AdKeysBrakkon() {
    // No identifiers: every format is off, as with a unit left unset.
    if (!engine::Resources::Exists(kSettingsPath)) {
      engine::Debug::LogWarning(std::string("AdKeysBrakkon: no ") + kSettingsPath + "; advertisements are off");
      return;
    }
    // If the load gives null, all four members stay without a value, the same result as a missing
    // asset but with no warning from here.
    if (const auto* s = engine::Resources::Load<AdKeysSettings>(kSettingsPath)) {
      // From here on each optional holds a value, whatever text the asset has in that field.
      interstitial_ = s->maxInterstitialAdUnitId;
      rewarded_ = s->maxRewardedAdUnitId;
      banner_ = s->maxBannerAdUnitId;
      appToken_ = s->adjustAppToken;
    }
  }

  std::optional<std::string> MaxInterstitialAdUnitId() const override { return interstitial_; }
  std::optional<std::string> MaxRewardedAdUnitId() const override { return rewarded_; }
  std::optional<std::string> MaxBannerAdUnitId() const override { return banner_; }
  std::optional<std::string> AdjustAppToken() const override { return appToken_; }
  // The four event tokens have no field in AdKeysSettings; their answers are fixed here and do not
  // change with the asset.
  std::optional<std::string> AdjustEngagementEventToken() const override { return ""; }
  std::optional<std::string> AdjustLevelEndEventToken() const override { return ""; }
  std::optional<std::string> AdjustLevelLoopEventToken() const override { return ""; }
  std::optional<std::string> AdjustLevelStartEventToken() const override { return ""; }

 private:
  // No value until the constructor has read the asset, so a getter returning nullopt means that no
  // settings were loaded.
  std::optional<std::string> interstitial_, rewarded_, banner_, appToken_;
};

}  // namespace game

// Stands outside the namespace, hence the fully qualified names.
ZV_REGISTER_DERIVATIVE_NAMED(::Zorvane::AdKeys, game::AdKeysBrakkon, AdKeysBrakkon)
