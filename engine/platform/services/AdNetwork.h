#pragma once
// The local stand-in for the ad mediation service, with the calls and
// notifications a real connector has. It behaves like a network: loads take
// a while and fail now and then (no fill, errors, no connection), a shown
// interstitial is a full-screen card with a countdown and a close button, a
// rewarded card plays to its end before it grants, the banner sits at the
// bottom. Now and then an advertisement never reports its end, as real ones
// do. Its draws come from a stream of its own seeded from the run's seed, so
// headless runs repeat and the game's random numbers stay as they were.
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/core/JsonRecord.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Button;
class GameObject;
class Image;
class Text;

// The file "Settings/AdNetwork" (a plain record); a missing file gives these defaults.
struct AdNetworkSettings {
  float initializeSeconds = 0;  // 0: on the first update
  float fillRate = 0.9f;       // share of loads that get an advertisement
  float failureRate = 0.05f;   // share of loads that end in a network error
  float minLatency = 0.5f;     // seconds a load takes
  float maxLatency = 2.5f;
  float stuckRate = 0.02f;     // share of shown ads that never report their end
  float interstitialCloseDelay = 5;  // countdown before the close button
  float rewardedLength = 15;         // seconds a rewarded card plays
  float autoCloseAfter = 6;  // seconds a closable card waits for a press before closing itself
  float bannerRefresh = 30;  // seconds between banner impressions
  double interstitialRevenue = 0.004;  // USD an impression
  double rewardedRevenue = 0.012;
  double bannerRevenue = 0.0003;
  std::string countryCode = "JP";
  std::string networkName = "LocalNetwork";

  static void Describe(Fields<AdNetworkSettings>& f);
};

enum class BannerPosition { BottomCenter, TopCenter };

struct AdInfo {
  std::string adUnitId;
  std::string networkName;
  std::string placement;
  double revenue = 0;
};

class AdNetwork {
 public:
  enum class Format { Interstitial, Rewarded };

  AdNetwork();
  ~AdNetwork();
  AdNetwork(const AdNetwork&) = delete;
  AdNetwork& operator=(const AdNetwork&) = delete;

  AdNetworkSettings settings;

  void Initialize();
  bool IsInitialized() const { return initialized_; }
  std::string CountryCode() const { return settings.countryCode; }

  void LoadInterstitial(const std::string& adUnitId) { Load(Format::Interstitial, adUnitId); }
  bool IsInterstitialReady(const std::string& adUnitId) const { return IsReady(Format::Interstitial, adUnitId); }
  void ShowInterstitial(const std::string& adUnitId, const std::string& placement) {
    Show(Format::Interstitial, adUnitId, placement);
  }
  void LoadRewarded(const std::string& adUnitId) { Load(Format::Rewarded, adUnitId); }
  bool IsRewardedReady(const std::string& adUnitId) const { return IsReady(Format::Rewarded, adUnitId); }
  void ShowRewarded(const std::string& adUnitId) { Show(Format::Rewarded, adUnitId, ""); }

  void CreateBanner(const std::string& adUnitId, BannerPosition position);
  void SetBannerBackgroundColor(const std::string& adUnitId, Color color);
  void ShowBanner(const std::string& adUnitId);
  void HideBanner(const std::string& adUnitId);
  void ShowMediationDebugger();
  void ShowCreativeDebugger();

  // Notifications, called on the main thread from Update.
  struct Callbacks {
    std::function<void(const std::string& adUnitId, const std::string& error)> onLoadFailed;
    std::function<void(const std::string& adUnitId, const std::string& error)> onDisplayFailed;
    std::function<void(const AdInfo&)> onHidden;
    std::function<void(const AdInfo&)> onRevenuePaid;
    std::function<void(const AdInfo&)> onClicked;
  };
  Callbacks interstitial;
  Callbacks rewarded;
  std::function<void(const AdInfo&)> onRewardReceived;
  std::function<void(const AdInfo&)> onBannerLoaded;
  std::function<void(const AdInfo&)> onBannerRevenuePaid;
  std::function<void(const AdInfo&)> onBannerClicked;

  // One step of the network's clock (unscaled seconds); its overlay calls it.
  void Update(float dt);

  // What a finger presses to end the card showing now: its close button once
  // closing completes the advertisement, else none.
  Button* CloseButton() const;
  // The card's close button whenever it shows (a rewarded card's may be
  // pressed before the end, giving up the reward).
  Button* VisibleCloseButton() const;
  bool CardShowing() const;
  bool BannerShowing() const;
  // The card's texts as shown (tests, screenshots).
  std::string CardText() const;

 private:
  struct Unit {
    std::string id;
    enum class State { Idle, Loading, Ready } state = State::Idle;
    float loadLeft = 0;
    std::string outcome;  // empty: filled
  };
  struct Card {
    Format format = Format::Interstitial;
    std::string adUnitId, placement;
    float elapsed = 0;
    float closableFor = 0;
    bool stuck = false;
    bool rewarded = false;
    bool closed = false;  // the view went away (a stuck ad still says nothing)
  };
  void Load(Format format, const std::string& adUnitId);
  bool IsReady(Format format, const std::string& adUnitId) const;
  void Show(Format format, const std::string& adUnitId, const std::string& placement);
  Unit& UnitOf(Format format) { return format == Format::Interstitial ? interstitialUnit_ : rewardedUnit_; }
  const Unit& UnitOf(Format format) const {
    return format == Format::Interstitial ? interstitialUnit_ : rewardedUnit_;
  }
  Callbacks& CallbacksOf(Format format) { return format == Format::Interstitial ? interstitial : rewarded; }
  void UpdateLoad(Format format, float dt);
  void UpdateCard(float dt);
  void UpdateBanner(float dt);
  void CloseCard();
  void ClickCard();
  void ClickBanner();
  AdInfo InfoOf(const std::string& adUnitId, const std::string& placement, double revenue) const;
  std::string DrawOutcome();
  float Draw();
  void EnsureOverlay();
  void BuildCard();

  std::mt19937_64 random_;
  bool initializing_ = false;
  bool initialized_ = false;
  float initLeft_ = 0;
  Unit interstitialUnit_, rewardedUnit_;
  std::unique_ptr<Card> card_;
  // Banner.
  std::string bannerId_;
  bool bannerCreated_ = false;
  bool bannerLoaded_ = false;
  bool bannerVisible_ = false;
  float bannerLeft_ = 0;
  Color bannerColor_{0.75f, 0.75f, 0.75f, 0.75f};
  // The overlay: a canvas of its own above the game, kept across scene loads.
  Handle<GameObject> overlay_;
  Handle<GameObject> cardRoot_;
  Handle<Text> cardTitle_, cardCountdown_;
  Handle<Button> closeButton_;
  Handle<GameObject> bannerRoot_;
  Handle<Image> bannerImage_;
  Handle<GameObject> debugger_;
};

}  // namespace engine
