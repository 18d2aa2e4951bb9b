/*
 * Counts how long the device has been offline and holds a routine while a message panel is open.
 * ManualUpdate keeps the count and hides the panel when the connection returns; CoTryShow opens
 * the panel and waits until it is hidden. ManualUpdate must therefore keep running while the
 * routine waits, or a returned connection would go unnoticed. ManualStart comes first, since it
 * sets the tolerance, wires the button and hides the panel.
 */
#include "framework/service/NoConnectionWindow.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/platform/services/Reachability.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiBuild.h"

namespace Zorvane::HyperCasual {

void NoConnectionWindow::Describe(engine::Fields<NoConnectionWindow>& f) {
  f.Field("window", &NoConnectionWindow::window)
      .Field("closeButton", &NoConnectionWindow::closeButton)
      .Method("Close", &NoConnectionWindow::Close);
}
ZV_DEFINE_TYPE(NoConnectionWindow)

NoConnectionWindow* NoConnectionWindow::Create(engine::Transform* parent) {
  using engine::Color;
  engine::GameObject* root = engine::MakeRect("NoConnectionWindow", parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  auto* w = root->AddComponent<NoConnectionWindow>();
  // The panel is a child of the object that carries the component, so hiding it leaves the
  // component's own object active.
  engine::GameObject* panel = engine::MakeRect("Window", root->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  panel->AddComponent<engine::Image>()->color = Color(0, 0, 0, 0.55f);  // keeps taps from the game
  engine::GameObject* box =
      engine::MakeRect("Box", panel->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {860, 560});
  auto* bg = box->AddComponent<engine::Image>();
  bg->color = Color(0.98f, 0.98f, 1, 1);
  bg->cornerRadius = 36;
  engine::GameObject* text = engine::MakeRect("Text", box->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-80, 260});
  engine::AddText(text, 44, engine::TextAnchor::MiddleCenter, Color(0.12f, 0.12f, 0.18f, 1))->text =
      "No connection\nCheck your internet connection\nand try again.";
  engine::Button* ok = engine::MakeButton("OK", box->transform(), {0.5f, 0}, {0, 110}, {360, 120},
                                          Color(0.2f, 0.5f, 0.95f, 1), Color::white(), 44);
  w->window = panel;
  w->closeButton = ok;
  return w;
}

void NoConnectionWindow::ManualStart(float torrelanceSeconds) {
  torrelanceSeconds_ = torrelanceSeconds;
  offlineSeconds_ = 0;
  // A second ManualStart resets the count but adds no second listener to the button.
  if (!wired_) {
    if (engine::Button* b = closeButton.get()) b->onClick.AddListener([this] { Close(); });
    wired_ = true;
  }
  SetShown(false);
}

void NoConnectionWindow::ManualUpdate(float deltaTime) {
  if (engine::Reachability::InternetReachable()) {
    // One connected frame clears the count: with a tolerance of 10, nine offline seconds, a
    // connected frame and nine more do not open the window.
    offlineSeconds_ = 0;
    if (Visible()) SetShown(false);
  } else {
    offlineSeconds_ += deltaTime;
  }
}

engine::Routine NoConnectionWindow::CoTryShow() {
  // A tolerance of 0 opens the window at the first offline check, since 0 < 0 is false.
  if (engine::Reachability::InternetReachable() || offlineSeconds_ < torrelanceSeconds_) co_return;
  engine::Debug::Log("NoConnectionWindow: no connection for " + std::to_string(offlineSeconds_) + " s");
  SetShown(true);
  while (Visible()) co_await engine::NextFrame();
}

void NoConnectionWindow::Close() { SetShown(false); }

bool NoConnectionWindow::Visible() const {
  // A panel that is gone, or whose owner is inactive, counts as not visible, so CoTryShow does not
  // go on waiting for a window the player cannot see.
  engine::GameObject* w = window.get();
  return w && w->activeSelf() && gameObject()->activeInHierarchy();
}

void NoConnectionWindow::SetShown(bool shown) {
  if (engine::GameObject* w = window.get()) w->SetActive(shown);
}

}  // namespace Zorvane::HyperCasual
