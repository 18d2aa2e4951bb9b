/*
 * Simulates an ad service inside the process, with timed loads, full-screen cards and a banner
 * built from the engine's own UI. Initialize sets up an overlay canvas whose behaviour calls
 * Update, and that one clock drives initialisation, the two load units, the open card and the
 * banner refresh. A load takes its unit from Idle through Loading to Ready; Show spends the Ready
 * unit on the single card both formats share, and CloseCard ends it. Latency, outcome and stuck
 * cards are drawn from one generator in call order. Failures, clicks and revenue reach the game
 * through callbacks, while a filled load is found by polling.
 */
#include "engine/platform/services/AdNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/assets/Resources.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/platform/services/Reachability.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiBuild.h"

namespace engine {

// A new setting needs a line here as well as a member in the struct, or nothing ties its name to
// the value.
void AdNetworkSettings::Describe(Fields<AdNetworkSettings>& f) {
  f.Field("initializeSeconds", &AdNetworkSettings::initializeSeconds)
      .Field("fillRate", &AdNetworkSettings::fillRate)
      .Field("failureRate", &AdNetworkSettings::failureRate)
      .Field("minLatency", &AdNetworkSettings::minLatency)
      .Field("maxLatency", &AdNetworkSettings::maxLatency)
      .Field("stuckRate", &AdNetworkSettings::stuckRate)
      .Field("interstitialCloseDelay", &AdNetworkSettings::interstitialCloseDelay)
      .Field("rewardedLength", &AdNetworkSettings::rewardedLength)
      .Field("autoCloseAfter", &AdNetworkSettings::autoCloseAfter)
      .Field("bannerRefresh", &AdNetworkSettings::bannerRefresh)
      .Field("interstitialRevenue", &AdNetworkSettings::interstitialRevenue)
      .Field("rewardedRevenue", &AdNetworkSettings::rewardedRevenue)
      .Field("bannerRevenue", &AdNetworkSettings::bannerRevenue)
      .Field("countryCode", &AdNetworkSettings::countryCode)
      .Field("networkName", &AdNetworkSettings::networkName);
}

namespace {

// Drives the network's clock from the frame loop, as an SDK's own thread would.
class AdNetworkOverlay : public Behaviour {
  ZV_TYPE(AdNetworkOverlay, Behaviour)

 public:
  // Borrowed, not owned: EnsureOverlay sets it and the network's destructor clears it, so the
  // behaviour may outlive the network.
  AdNetwork* network = nullptr;

 protected:
  void Update() override {
    // Unscaled time, so countdowns and loads don't follow the game's time scale.
    if (network) network->Update(Time::unscaledDeltaTime());
  }
};

// Above the game and the framework's overlay, as a native ad view is: the
// emergency button only shows once a card has gone away without a word.
constexpr int kOverlaySortingOrder = 60;
const Color kCardBackground(0.07f, 0.08f, 0.13f, 0.97f);
const Color kCreative(0.98f, 0.55f, 0.2f, 1);

}  // namespace

ZV_DEFINE_TYPE(AdNetworkOverlay)
void AdNetworkOverlay::Describe(Fields<AdNetworkOverlay>&) {}

AdNetwork::AdNetwork() : random_(Random::Seed() ^ 0xad5eed5eedull) {
  std::ifstream in(Resources::FilePath("Settings/AdNetwork"));
  // Settings are read once, here; code that wants other values later writes to the public settings
  // member.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!JsonUtility::FromJsonOverwrite(text.str(), settings, &error)) {
    Debug::LogError("Settings/AdNetwork cannot be read (" + error + "); the network keeps its defaults");
  }
}

AdNetwork::~AdNetwork() {
  if (GameObject* o = overlay_.get()) {
    // Cut the link before destroying the object, so an Update that still reaches the driver
    // doesn't call into a network that is gone.
    if (auto* driver = o->GetComponent<AdNetworkOverlay>()) driver->network = nullptr;
    Destroy(o);
  }
}

// Each call advances the generator, so adding, removing or reordering a draw anywhere changes the
// results after it in a seeded run. The value is never below 0, so a rate of 0 tested with `<`
// never hits.
float AdNetwork::Draw() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_); }

// Only starts the countdown; Update sets initialized_ when it runs out. Repeated calls, during or
// after initialisation, change nothing.
void AdNetwork::Initialize() {
  if (initialized_ || initializing_) return;
  initializing_ = true;
  initLeft_ = settings.initializeSeconds;
  EnsureOverlay();
  Debug::Log("AdNetwork: initialising the local ad network");
}

// Called from each place that needs a view, because an earlier call without a current World
// creates nothing. Once the overlay exists this does nothing, so there is one driver and the clock
// isn't stepped twice a frame.
void AdNetwork::EnsureOverlay() {
  if (overlay_ || !World::Current()) return;
  Canvas* canvas = MakeOverlayCanvas("AdNetworkOverlay", kOverlaySortingOrder);
  GameObject* go = canvas->gameObject();
  go->AddComponent<AdNetworkOverlay>()->network = this;
  World::Current()->DontDestroyOnLoad(go);
  overlay_ = go;
}

// ---- loading ------------------------------------------------------------------

std::string AdNetwork::DrawOutcome() {
  // Offline returns before any draw and a network error uses one, so the number of draws depends
  // on the outcome. With the defaults 5% fail, then 10% of the other 95% (9.5%) get no fill, which
  // leaves 85.5% filled.
  if (!Reachability::InternetReachable()) return "No internet connection";
  if (Draw() < settings.failureRate) return "Network error";
  if (Draw() >= settings.fillRate) return "No fill";
  return {};
}

// Starts a load, or restarts one: calling it while Loading draws a new latency and outcome, and
// another id replaces an advertisement that was Ready. A refusal before initialisation is only
// logged, without onLoadFailed.
void AdNetwork::Load(Format format, const std::string& adUnitId) {
  Unit& u = UnitOf(format);
  if (!initialized_) {
    Debug::LogWarning("AdNetwork: a load before the network was initialised is refused");
    return;
  }
  // The same advertisement is already waiting, so it is kept and no draw is spent.
  if (u.state == Unit::State::Ready && u.id == adUnitId) return;
  u.id = adUnitId;
  u.state = Unit::State::Loading;
  float lo = std::max(0.0f, settings.minLatency);
  // Keeps the range valid when the settings are negative or swapped: a minimum of 3 with a maximum
  // of 2 gives exactly 3 seconds. With the defaults, a draw of 0.25 gives 0.5 + 2 * 0.25 = 1
  // second.
  float hi = std::max(lo, settings.maxLatency);
  u.loadLeft = lo + (hi - lo) * Draw();
  // Decided now but reported only when the latency has passed, so the connection counts as it was
  // when the load began.
  u.outcome = DrawOutcome();
}

// The id must match too, since each format has one unit, whatever number of ad unit ids the game
// uses.
bool AdNetwork::IsReady(Format format, const std::string& adUnitId) const {
  const Unit& u = UnitOf(format);
  return u.state == Unit::State::Ready && u.id == adUnitId;
}

void AdNetwork::UpdateLoad(Format format, float dt) {
  Unit& u = UnitOf(format);
  if (u.state != Unit::State::Loading) return;
  u.loadLeft -= dt;
  if (u.loadLeft > 0) return;
  if (u.outcome.empty()) {
    // No callback tells of success; the game learns it from IsReady.
    u.state = Unit::State::Ready;
    return;
  }
  // Leave Loading before the callback, so a new Load made inside it isn't overwritten afterwards.
  u.state = Unit::State::Idle;
  if (CallbacksOf(format).onLoadFailed) CallbacksOf(format).onLoadFailed(u.id, u.outcome);
}

// ---- full-screen cards ---------------------------------------------------------

AdInfo AdNetwork::InfoOf(const std::string& adUnitId, const std::string& placement, double revenue) const {
  // Only the revenue callbacks pass an amount; the others pass 0.
  return AdInfo{adUnitId, settings.networkName, placement, revenue};
}

// Shows a loaded advertisement or reports why not. Its callbacks run inside this call, not on a
// later Update, so a caller must have its own state in order first.
void AdNetwork::Show(Format format, const std::string& adUnitId, const std::string& placement) {
  Callbacks& cb = CallbacksOf(format);
  Unit& u = UnitOf(format);
  // One card at a time across both formats: an interstitial can't open over a rewarded card. The
  // refused unit stays Ready.
  if (card_) {
    if (cb.onDisplayFailed) cb.onDisplayFailed(adUnitId, "Another advertisement is showing");
    return;
  }
  if (u.state != Unit::State::Ready || u.id != adUnitId) {
    if (cb.onDisplayFailed) cb.onDisplayFailed(adUnitId, "Advertisement not ready");
    return;
  }
  // A load is good for one showing; the game has to load again for the next.
  u.state = Unit::State::Idle;
  card_ = std::make_unique<Card>();
  card_->format = format;
  card_->adUnitId = adUnitId;
  card_->placement = placement;
  // Whether the end goes unreported is settled at the start; until it closes, a stuck card runs
  // like any other.
  card_->stuck = Draw() < settings.stuckRate;
  EnsureOverlay();
  BuildCard();
  // The impression is paid on showing, so a stuck card or a rewarded card left early has already
  // paid.
  const double revenue = format == Format::Interstitial ? settings.interstitialRevenue : settings.rewardedRevenue;
  if (cb.onRevenuePaid) cb.onRevenuePaid(InfoOf(adUnitId, placement, revenue));
}

// Builds the card's view under the overlay and keeps handles to the parts that UpdateCard changes.
// Without an overlay there is no view to build.
void AdNetwork::BuildCard() {
  if (!overlay_) return;
  if (cardRoot_) Destroy(cardRoot_.get());
  Transform* parent = overlay_->transform();
  GameObject* root = MakeRect("AdCard", parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  root->AddComponent<Image>()->color = kCardBackground;  // swallows taps meant for the game
  cardRoot_ = root;
  GameObject* tag = MakeRect("AdTag", root->transform(), {0, 1}, {0, 1}, {0, 1}, {40, -50}, {420, 80});
  AddText(tag, 46, TextAnchor::MiddleLeft, Color(0.8f, 0.82f, 0.9f, 1))->text =
      card_->format == Format::Interstitial ? "Advertisement" : "Rewarded video";
  GameObject* count = MakeRect("Countdown", root->transform(), {1, 1}, {1, 1}, {1, 1}, {-170, -45}, {560, 90});
  cardCountdown_ = AddText(count, 50, TextAnchor::MiddleRight, Color::white());
  // The creative: a made-up game of the network's, tapping it is a click.
  Button* creative = MakeButton("", root->transform(), {0.5f, 0.5f}, {0, 60}, {860, 1180}, kCreative, Color::white());
  creative->onClick.AddListener([this] { ClickCard(); });
  GameObject* title = MakeRect("Title", creative->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -140}, {-80, 360});
  cardTitle_ = AddText(title, 76, TextAnchor::MiddleCenter, Color::white());
  cardTitle_->text = card_->format == Format::Interstitial ? "BLOCK TOWER\nStack it high!" : "COIN RUSH\nWatch to the end\nfor your reward";
  // The creative's picture: a tower of blocks, or a pile of coins.
  const bool tower = card_->format == Format::Interstitial;
  const Color tones[] = {Color(0.25f, 0.6f, 0.95f, 1), Color(0.95f, 0.3f, 0.35f, 1), Color(1, 0.85f, 0.25f, 1),
                         Color(0.55f, 0.85f, 0.4f, 1)};
  for (int i = 0; i < 4; ++i) {
    const float fi = static_cast<float>(i);
    // Tower blocks are 100 high and 100 apart, so they touch, swaying 30 to either side: i = 0
    // sits at (-30, -220), i = 3 at (30, 80). Coins stand 140 apart and alternate in height: i = 1
    // sits at (-70, 10).
    Vector2 at = tower ? Vector2((i % 2 ? 30.0f : -30.0f), -220 + 100 * fi) : Vector2(-210 + 140 * fi, -60 + (i % 2) * 70.0f);
    // Tower widths shrink from 300 at the bottom to 180 at the top.
    Vector2 size = tower ? Vector2(300 - 40 * fi, 100) : Vector2(130, 130);
    GameObject* piece = MakeRect("Piece", creative->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, at, size);
    auto* img = piece->AddComponent<Image>();
    img->color = tower ? tones[i] : Color(1, 0.82f, 0.2f, 1);
    // 65 is half of the coin's 130, which makes the square a circle.
    img->cornerRadius = tower ? 12 : 65;
    // The pieces lie over the creative's button, so they must let taps through to it.
    img->raycastTarget = false;
  }
  Button* install = MakeButton("PLAY NOW", creative->transform(), {0.5f, 0}, {0, 170}, {520, 150},
                               Color(0.2f, 0.75f, 0.35f, 1), Color::white(), 52);
  install->onClick.AddListener([this] { ClickCard(); });
  Button* close = MakeButton("×", root->transform(), {1, 1}, {-80, -80}, {110, 110}, Color(0.95f, 0.95f, 0.97f, 1),
                             Color(0.1f, 0.1f, 0.15f, 1), 64);
  close->onClick.AddListener([this] { CloseCard(); });
  // Hidden until UpdateCard finds the card closable.
  close->gameObject()->SetActive(false);
  closeButton_ = close;
  // A step of zero seconds fills in the countdown text at once instead of a frame later.
  UpdateCard(0);
}

// Reports the click and leaves the card open; several taps give several clicks.
void AdNetwork::ClickCard() {
  if (!card_ || card_->closed) return;
  Callbacks& cb = CallbacksOf(card_->format);
  if (cb.onClicked) cb.onClicked(InfoOf(card_->adUnitId, card_->placement, 0));
}

// Advances the open card. With the defaults an interstitial can be closed at 5 s and goes by
// itself at about 11 s; a rewarded card can be left at 5 s, grants at 15 s and goes at about 21 s.
void AdNetwork::UpdateCard(float dt) {
  if (!card_ || card_->closed) return;
  Card& c = *card_;
  c.elapsed += dt;
  const bool isInterstitial = c.format == Format::Interstitial;
  const float length = isInterstitial ? settings.interstitialCloseDelay : settings.rewardedLength;
  if (!isInterstitial && !c.rewarded && c.elapsed >= length) {
    // Set before the callback, and tested above, so a card grants once.
    c.rewarded = true;
    if (onRewardReceived) onRewardReceived(InfoOf(c.adUnitId, c.placement, 0));
  }
  // A rewarded card can be left early (without its reward) once the interstitial delay has passed.
  const bool closable = c.elapsed >= std::min(length, settings.interstitialCloseDelay);
  const bool complete = c.elapsed >= length;
  // Counts from completion, not from when the button appears, so a rewarded card isn't closed
  // automatically before its reward.
  if (complete) c.closableFor += dt;
  if (Text* t = cardCountdown_.get()) {
    char buf[64];
    // Rounded up, so 4.2 seconds left reads 5 and the count doesn't show 0 while time remains.
    const int left = static_cast<int>(std::ceil(std::max(0.0f, length - c.elapsed)));
    if (isInterstitial) {
      std::snprintf(buf, sizeof buf, complete ? "" : "Close in %d", left);
    } else {
      std::snprintf(buf, sizeof buf, complete ? "Reward granted" : "Reward in %d s", left);
    }
    t->text = buf;
  }
  if (Button* b = closeButton_.get()) {
    if (b->gameObject()->activeSelf() != closable) b->gameObject()->SetActive(closable);
  }
  // Nobody there to press: the card goes after its time.
  if (complete && c.closableFor >= settings.autoCloseAfter) CloseCard();
}

// Shared end for the close button and the automatic close. The guard makes a second call harmless.
void AdNetwork::CloseCard() {
  if (!card_ || card_->closed) return;
  card_->closed = true;
  if (cardRoot_) Destroy(cardRoot_.get());
  cardRoot_ = nullptr;
  closeButton_ = nullptr;
  cardCountdown_ = nullptr;
  cardTitle_ = nullptr;
  // Taken out of card_ before onHidden runs, so the callback can show another advertisement
  // without being told one is still open.
  std::unique_ptr<Card> c = std::move(card_);
  if (c->stuck) {
    // The view is gone but the advertisement never says so.
    Debug::LogWarning("AdNetwork: the advertisement closed without reporting its end");
    return;
  }
  Callbacks& cb = CallbacksOf(c->format);
  if (cb.onHidden) cb.onHidden(InfoOf(c->adUnitId, c->placement, 0));
}

Button* AdNetwork::CloseButton() const {
  if (!card_ || card_->closed) return nullptr;
  Button* b = closeButton_.get();
  if (!b || !b->gameObject()->activeInHierarchy()) return nullptr;
  // For a rewarded card at 8 s the button is visible, but pressing it would forfeit the reward, so
  // this returns null until 15 s.
  const float length =
      card_->format == Format::Interstitial ? settings.interstitialCloseDelay : settings.rewardedLength;
  return card_->elapsed >= length ? b : nullptr;
}

Button* AdNetwork::VisibleCloseButton() const {
  Button* b = card_ && !card_->closed ? closeButton_.get() : nullptr;
  return b && b->gameObject()->activeInHierarchy() ? b : nullptr;
}

bool AdNetwork::CardShowing() const { return card_ && !card_->closed; }

// Empty when no card is open, as CloseCard clears both handles.
std::string AdNetwork::CardText() const {
  std::string s;
  if (Text* t = cardTitle_.get()) s += t->text;
  if (Text* t = cardCountdown_.get()) s += "\n" + t->text;
  return s;
}

// ---- banner ----------------------------------------------------------------------

void AdNetwork::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  bannerId_ = adUnitId;
  bannerCreated_ = true;
  // The new id starts unloaded; its first attempt comes after the minimum latency, with no random
  // draw for the wait.
  bannerLoaded_ = false;
  bannerLeft_ = std::max(0.0f, settings.minLatency);
  EnsureOverlay();
  // An existing bar is reused, in the position it was first given.
  if (!overlay_ || bannerRoot_) return;
  const bool bottom = position == BannerPosition::BottomCenter;
  // The same y serves as both anchors and the pivot, so the 150-high bar spans the full width and
  // hugs the bottom edge at 0 or the top edge at 1.
  const float y = bottom ? 0.0f : 1.0f;
  GameObject* root = MakeRect("Banner", overlay_->transform(), {0, y}, {1, y}, {0.5f, y}, {}, {0, 150});
  auto* img = root->AddComponent<Image>();
  img->color = bannerColor_;
  bannerImage_ = img;
  auto* button = root->AddComponent<Button>();
  button->onClick.AddListener([this] { ClickBanner(); });
  GameObject* ad = MakeRect("Ad", root->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-40, -30});
  ad->AddComponent<Image>()->color = Color(0.2f, 0.45f, 0.95f, 1);
  GameObject* label = MakeRect("Label", ad->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  AddText(label, 40, TextAnchor::MiddleCenter, Color::white())->text = "AD  ·  DRIFT KING  ·  Tap to race";
  // Stays hidden until the banner is both loaded and asked for.
  root->SetActive(false);
  bannerRoot_ = root;
}

void AdNetwork::SetBannerBackgroundColor(const std::string&, Color color) {
  // Remembered as well as applied, so a colour set before CreateBanner is used when the bar is
  // built.
  bannerColor_ = color;
  if (Image* img = bannerImage_.get()) img->color = color;
}

// Records the wish even before a creative has loaded; UpdateBanner then reveals the bar. Revenue
// isn't reported here but at the next successful refresh.
void AdNetwork::ShowBanner(const std::string&) {
  bannerVisible_ = true;
  if (GameObject* b = bannerRoot_.get()) b->SetActive(bannerLoaded_);
}

// Only the view goes: the refresh timer keeps running, and hidden refreshes earn nothing.
void AdNetwork::HideBanner(const std::string&) {
  bannerVisible_ = false;
  if (GameObject* b = bannerRoot_.get()) b->SetActive(false);
}

bool AdNetwork::BannerShowing() const { return bannerRoot_ && bannerRoot_->activeInHierarchy(); }

void AdNetwork::ClickBanner() {
  if (onBannerClicked) onBannerClicked(InfoOf(bannerId_, "banner", 0));
}

void AdNetwork::UpdateBanner(float dt) {
  if (!bannerCreated_) return;
  bannerLeft_ -= dt;
  if (bannerLeft_ > 0) return;
  // At least a second between attempts, so a refresh setting of 0 doesn't draw on every frame. It
  // is set before the outcome is known, so a failed attempt waits the full interval too.
  bannerLeft_ = std::max(1.0f, settings.bannerRefresh);
  if (!DrawOutcome().empty()) return;  // this refresh got nothing; the last creative stays
  const bool first = !bannerLoaded_;
  bannerLoaded_ = true;
  // Once for each CreateBanner, on the first filled attempt; later refreshes report only revenue.
  if (first && onBannerLoaded) onBannerLoaded(InfoOf(bannerId_, "", 0));
  if (bannerVisible_) {
    if (GameObject* b = bannerRoot_.get()) b->SetActive(true);
    if (onBannerRevenuePaid) onBannerRevenuePaid(InfoOf(bannerId_, "", settings.bannerRevenue));
  }
}

// ---- debuggers and the clock -----------------------------------------------------

void AdNetwork::ShowMediationDebugger() {
  EnsureOverlay();
  if (!overlay_) return;
  // Opening it again replaces the panel, which matters because its text is a snapshot and doesn't
  // follow later changes.
  if (debugger_) Destroy(debugger_.get());
  GameObject* root = MakeRect("MediationDebugger", overlay_->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  root->AddComponent<Image>()->color = Color(0.95f, 0.95f, 0.97f, 0.98f);
  auto state = [](const Unit& u) {
    return u.state == Unit::State::Ready ? "ready" : u.state == Unit::State::Loading ? "loading" : "idle";
  };
  char buf[512];
  // Bounded by the buffer: long ad unit ids cut the text short at 511 characters.
  std::snprintf(buf, sizeof buf,
                "Local ad network\n\ninitialised: %s\ncountry: %s\ninterstitial %s: %s\nrewarded %s: %s\n"
                "banner %s: %s\n\nfill %.2f  failures %.2f\nlatency %.1f-%.1f s  stuck %.2f",
                initialized_ ? "yes" : "no", settings.countryCode.c_str(), interstitialUnit_.id.c_str(),
                state(interstitialUnit_), rewardedUnit_.id.c_str(), state(rewardedUnit_), bannerId_.c_str(),
                bannerLoaded_ ? "loaded" : "not loaded", static_cast<double>(settings.fillRate),
                static_cast<double>(settings.failureRate), static_cast<double>(settings.minLatency),
                static_cast<double>(settings.maxLatency), static_cast<double>(settings.stuckRate));
  GameObject* text = MakeRect("Text", root->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 100}, {-120, -400});
  AddText(text, 36, TextAnchor::UpperLeft, Color(0.1f, 0.1f, 0.15f, 1))->text = buf;
  Button* close = MakeButton("Close", root->transform(), {0.5f, 0}, {0, 140}, {400, 110});
  close->onClick.AddListener([this] {
    if (debugger_) Destroy(debugger_.get());
    debugger_ = nullptr;
  });
  debugger_ = root;
}

void AdNetwork::ShowCreativeDebugger() {
  // The local network serves one creative a format; its card is the preview.
  Debug::Log("AdNetwork: the local network's creatives are its built-in cards");
}

// Nothing else runs while initialising, and the step that finishes it returns as well, so loads,
// card and banner first advance on the following step.
void AdNetwork::Update(float dt) {
  if (initializing_) {
    initLeft_ -= dt;
    if (initLeft_ <= 0) {
      initializing_ = false;
      initialized_ = true;
    }
    return;
  }
  if (!initialized_) return;
  UpdateLoad(Format::Interstitial, dt);
  UpdateLoad(Format::Rewarded, dt);
  UpdateCard(dt);
  UpdateBanner(dt);
}

}  // namespace engine
