/*
 * Builds the debug overlay in code: a menu whose buttons act on SystemService, a frame rate
 * read-out and a pair of level buttons. For the menu, Create makes the panel and its texts, and
 * ManualStart must follow to store the service, add the buttons and fill the texts. FpsView
 * smooths frame times on every Update and writes them out only while it is visible and Show has
 * given it a service.
 */
#include "framework/service/DebugMenu.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiBuild.h"
#include "framework/service/AdService.h"
#include "framework/service/SmallServices.h"
#include "framework/service/SystemService.h"

namespace Zorvane::HyperCasual {

using engine::Color;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

namespace {
// A float as its shortest text that reads back as the same float
// (333.33334, not the six digits of %g).
std::string ShortestFloat(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the string is built from the start of the buffer and
  // the returned end.
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}
}  // namespace

using engine::AddText;
using engine::MakeButton;
using engine::MakeRect;

void DebugMenuBase::Describe(engine::Fields<DebugMenuBase>&) {}
ZV_DEFINE_TYPE(DebugMenuBase)

void DebugMenuBase::ManualStart(SystemService& service) { service_ = &service; }
void DebugMenuBase::Show() { gameObject()->SetActive(true); }
void DebugMenuBase::Hide() { gameObject()->SetActive(false); }
bool DebugMenuBase::Visible() const { return gameObject() && gameObject()->activeSelf(); }

void DebugMenu::Describe(engine::Fields<DebugMenu>& f) {
  f.Field("info", &DebugMenu::info).Field("status", &DebugMenu::status).Field("vibrationToggle", &DebugMenu::vibrationToggle);
}
ZV_DEFINE_TYPE(DebugMenu)

DebugMenu* DebugMenu::Create(engine::Transform* parent) {
  GameObject* root = MakeRect("DebugMenu", parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  root->AddComponent<engine::Image>()->color = Color(0.05f, 0.06f, 0.1f, 0.85f);  // also swallows taps
  auto* menu = root->AddComponent<DebugMenu>();
  GameObject* infoGo = MakeRect("Info", root->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -60}, {-80, 620});
  menu->info = AddText(infoGo, 30, engine::TextAnchor::UpperLeft, Color::white());
  // Starts 700 below the top; the Info box ends at 60 + 620 = 680, which leaves a gap of 20.
  GameObject* statusGo = MakeRect("Status", root->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -700}, {-80, 240});
  menu->status = AddText(statusGo, 26, engine::TextAnchor::UpperLeft, Color(1, 0.8f, 0.6f, 1));
  return menu;
}

void DebugMenu::Button(const char* label, int row, std::function<void()> onClick) {
  // Rows count upwards from the bottom edge: row 0 sits at 120 and row 7 at 820. The step of 100
  // leaves 10 between buttons 90 high.
  engine::Button* b = MakeButton(label, transform(), {0.5f, 0}, {0, 120.0f + 100.0f * static_cast<float>(row)}, {620, 90});
  b->onClick.AddListener(std::move(onClick));
}

// Call it once, since each call adds another full set of buttons. The click handlers keep the
// plain service pointer, so the service must outlive the menu.
void DebugMenu::ManualStart(SystemService& service) {
  DebugMenuBase::ManualStart(service);
  SystemService* s = &service;
  Button("Close", 0, [this] { Hide(); });
  Button("Level Move Buttons", 1, [this, s] {
    // The menu flips its own flag and passes that on; a change made elsewhere is not read back.
    levelMoveOn_ = !levelMoveOn_;
    s->SetEnableLevelMoveDebug(levelMoveOn_);
  });
  Button("FPS View", 2, [this, s] {
    fpsOn_ = !fpsOn_;
    s->SetEnableFpsView(fpsOn_);
  });
  Button("Store Review", 3, [s] { s->RequestInAppReviewForDebug(); });
  Button("Reset SaveData", 4, [this, s] {
    s->ResetSaveData();
    // Info is rewritten only by this call, as Update refreshes just the status text, so without it
    // the old test groups would stay on screen.
    RefreshTestGroups();
  });
  Button("Creative Debugger", 5, [s] {
    // Looked up at the click, not when the button is made; with no ad service the click does
    // nothing.
    if (AdService* ad = s->GetAdService()) ad->ShowCreativeDebugger();
  });
  Button("Mediation Debugger", 6, [s] {
    if (AdService* ad = s->GetAdService()) ad->ShowMediationDebugger();
  });
  // Top right: the vibration setting (hidden on a device without a motor).
  engine::Button* vib = MakeButton("Vibration", transform(), {1, 1}, {-170, -60}, {300, 90});
  vibrationToggle = vib->gameObject()->AddComponent<VibrationToggleButton>();
  vibrationToggle->button = vib;
  vibrationToggle->icon = vib->gameObject()->GetComponent<engine::Image>();
  vibrationToggle->ManualStart(s->HasVibrator(), s->VibrationEnabled());
  Button("Rewarded Ad", 7, [this, s] {
    // Hidden first, because the full-size backdrop would go on swallowing taps.
    Hide();
    s->ShowRewardedForDebug();
  });
  RefreshTestGroups();
}

std::string DebugMenu::InfoText() const {
  if (!service_) return {};
  // ZV_VERSION is joined to its neighbours at compile time, so it must stay a string literal.
  std::string t = "App " ZV_VERSION "\nBuild " + std::to_string(service_->BuildVersion()) + "\nEngine " ZV_VERSION "\n";
  char screen[96];
  std::snprintf(screen, sizeof screen, "%.0f x %.0f %sdpi\n", static_cast<double>(service_->PhysicalWidth()),
                static_cast<double>(service_->PhysicalHeight()), ShortestFloat(service_->ScreenDpi()).c_str());
  t += screen;
  AbTestValueList values = service_->GetAbTestValueList();
  // A group without a value still gets its line, for example "3: " with nothing after it.
  for (int i = 0; i <= 5; ++i) {
    const std::string* raw = values.GetTestGroupRawValue(i);
    t += std::to_string(i) + ": " + (raw ? *raw : std::string()) + "\n";
  }
  return t;
}

std::string DebugMenu::StatusText() const {
  if (!service_) return {};
  char line[96];
  // %g keeps six significant digits, so 333.33334 reads 333.333 here while InfoText shows it in
  // full.
  std::snprintf(line, sizeof line, "%gdpi aa%d cs%d\n", static_cast<double>(service_->ScreenDpi()),
                service_->MsaaSamples(), service_->ShadowCascaded() ? 1 : 0);
  return line + service_->LastError();
}

void DebugMenu::RefreshTestGroups() {
  if (engine::Text* t = info.get()) t->text = InfoText();
  if (engine::Text* t = status.get()) t->text = StatusText();
}

void DebugMenu::Update() {
  // The click is polled each frame and cleared once the service has the new setting, so it is
  // applied once. Before ManualStart has set the service, nothing is cleared.
  if (VibrationToggleButton* v = vibrationToggle.get(); v && v->Clicked() && service_) {
    service_->SetEnableVibration(v->IsOn());
    v->ResetClicked();
  }
  // Rebuilding the text every 64th frame is enough for a new LastError to appear soon. The
  // vibration check stays above this return so that it runs every frame.
  if (engine::Time::frameCount() % 64 != 0) return;
  if (engine::Text* t = status.get()) t->text = StatusText();
}

void FpsView::Describe(engine::Fields<FpsView>& f) {
  f.Field("text", &FpsView::text)
      .Field("background", &FpsView::background)
      .Field("spikePower", &FpsView::spikePower)
      .Field("interpolation", &FpsView::interpolation);
}
ZV_DEFINE_TYPE(FpsView)

// Starts from a steady 60 frames per second, so the first read-outs are not infinite.
FpsView::FpsView() : frameTime_(1.0f / 60.0f), frameTimePowered_(std::pow(1.0f / 60.0f, 8.0f)) {}

FpsView* FpsView::Create(engine::Transform* parent) {
  GameObject* root = MakeRect("FpsView", parent, {0, 1}, {0, 1}, {0, 1}, {16, -16}, {300, 230});
  auto* view = root->AddComponent<FpsView>();
  auto* bg = root->AddComponent<engine::Image>();
  bg->color = Color(0, 0, 0, 0.55f);
  // Lets taps through to whatever lies beneath the read-out.
  bg->raycastTarget = false;
  view->background = bg;
  GameObject* textGo = MakeRect("Text", root->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-16, -16});
  view->text = AddText(textGo, 28, engine::TextAnchor::UpperLeft, Color(0.6f, 1, 0.6f, 1));
  // Hiding disables only the two graphics, not the object, so the averages can keep running and
  // are current when Show is called.
  view->Hide();
  return view;
}

void FpsView::Show(SystemService& service) {
  service_ = &service;
  if (text) text->SetEnabled(true);
  if (background) background->SetEnabled(true);
}

void FpsView::Hide() {
  if (text) text->SetEnabled(false);
  if (background) background->SetEnabled(false);
}

bool FpsView::Visible() const { return text && text->enabled(); }

void FpsView::Update() { Step(engine::Time::unscaledDeltaTime()); }

void FpsView::Step(float dt) {
  // At 0 the averages would stay frozen; at 1 they would be the last frame alone.
  float t = std::clamp(interpolation, 0.0f, 1.0f);
  // Moves a fraction t towards the new frame: with t = 0.1, an average of 0.016 s and a frame of
  // 0.026 s give 0.017 s.
  frameTime_ += (dt - frameTime_) * t;
  // Averaging a high power lets long frames dominate. With power 8, t = 0.1 and a steady 1/60 s,
  // one frame of 0.1 s brings SPK to about 13.3, while AVG only falls to 40.
  frameTimePowered_ += (std::pow(dt, spikePower) - frameTimePowered_) * t;
  if (!Visible() || !service_) return;
  // The root undoes the power, turning the spike average back into seconds before it is inverted
  // to frames per second.
  text->text = Format(1.0f / frameTime_, 1.0f / std::pow(frameTimePowered_, 1.0f / spikePower),
                      static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height()),
                      service_->ScreenDpi(), service_->InterstitialTimer(), service_->MsaaSamples(),
                      service_->ShadowCascaded());
}

std::string FpsView::Format(float avgFps, float spikeFps, float width, float height, float dpi, float adTimer,
                            int msaa, bool cascaded) {
  char buf[192];
  // snprintf stops at 191 characters, so an overlong read-out is cut rather than written past the
  // buffer.
  std::snprintf(buf, sizeof buf, "AVG: %.1f\nSPK: %.1f\n%.0fx%.0f(%s)\nadT: %.1f\naa%d cs%s",
                static_cast<double>(avgFps), static_cast<double>(spikeFps), static_cast<double>(width),
                static_cast<double>(height), ShortestFloat(dpi).c_str(), static_cast<double>(adTimer), msaa,
                cascaded ? "1" : "0");
  return buf;
}

// Both out pointers are written without a check and must not be null. The buttons come without
// click handlers, which are left to the caller; the returned root holds both.
GameObject* CreateLevelButtons(engine::Transform* parent, engine::Button** prev, engine::Button** next) {
  GameObject* root = MakeRect("LevelButtons", parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  *prev = MakeButton("< Level", root->transform(), {0, 0.5f}, {110, 0}, {180, 110});
  *next = MakeButton("Level >", root->transform(), {1, 0.5f}, {-110, 0}, {180, 110});
  return root;
}

}  // namespace Zorvane::HyperCasual
