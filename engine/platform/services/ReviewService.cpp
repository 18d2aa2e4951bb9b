/*
 * Imitates a store's two-step review prompt: a request that yields a ReviewInfo, then a launch
 * that shows the dialog. Both steps share one dialog object, whose behaviour calls Update, so the
 * request's answer and the dialog's timeout hang on that object being there. RequestReviewFlow
 * creates it if needed and Update answers later; LaunchReviewFlow adds the visible panel to it.
 * Finish, reached from either button or the timeout, destroys the object and reports to the
 * caller.
 */
#include "engine/platform/services/ReviewService.h"

#include "engine/core/Fields.h"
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

namespace {

class ReviewDialog : public Behaviour {
  ZV_TYPE(ReviewDialog, Behaviour)

 public:
  // Not owned; the service's destructor clears it before destroying the dialog.
  ReviewService* service = nullptr;

 protected:
  void Update() override {
    if (service) service->Update(Time::unscaledDeltaTime());
  }
};

constexpr int kDialogSortingOrder = 70;  // a system dialog over everything

}  // namespace

ZV_DEFINE_TYPE(ReviewDialog)
void ReviewDialog::Describe(Fields<ReviewDialog>&) {}

ReviewService::~ReviewService() {
  if (GameObject* d = dialog_.get()) {
    if (auto* b = d->GetComponent<ReviewDialog>()) b->service = nullptr;
    Destroy(d);
  }
}

// Only stores the callback, so the answer never arrives inside this call. A second request made
// before the answer replaces the first callback.
void ReviewService::RequestReviewFlow(RequestCallback done) {
  pendingRequest_ = std::move(done);
  requestWaits_ = true;
  // The answer comes from the dialog object's clock; make sure one runs.
  if (!dialog_ && World::Current()) {
    Canvas* canvas = MakeOverlayCanvas("ReviewDialog", kDialogSortingOrder);
    canvas->gameObject()->AddComponent<ReviewDialog>()->service = this;
    dialog_ = canvas->gameObject();
  }
}

void ReviewService::LaunchReviewFlow(const ReviewInfo&, LaunchCallback done) {
  launched_ = std::move(done);
  left_ = dialogSeconds;
  // Used here only to create the object that carries the clock; the next line withdraws the empty
  // request it leaves.
  if (!dialog_) RequestReviewFlow({});
  requestWaits_ = false;
  Transform* root = dialog_->transform();
  GameObject* shade = MakeRect("Shade", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
  shade->AddComponent<Image>()->color = Color(0, 0, 0, 0.45f);
  GameObject* panel = MakeRect("Panel", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {860, 620});
  auto* bg = panel->AddComponent<Image>();
  bg->color = Color(0.98f, 0.98f, 1, 1);
  bg->cornerRadius = 36;
  GameObject* title = MakeRect("Title", panel->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-80, 200});
  AddText(title, 44, TextAnchor::MiddleCenter, Color(0.12f, 0.12f, 0.18f, 1))->text =
      "Enjoying Zorvane?\nTap a star to rate it.";
  GameObject* stars = MakeRect("Stars", panel->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {700, 120});
  AddText(stars, 96, TextAnchor::MiddleCenter, Color(1, 0.75f, 0.1f, 1))->text = "★★★★★";
  Button* later = MakeButton("Not now", panel->transform(), {0.25f, 0}, {0, 100}, {330, 110},
                             Color(0.92f, 0.92f, 0.96f, 1), Color(0.15f, 0.15f, 0.2f, 1), 42);
  // Both buttons and the timeout end with the same status, so the caller can't tell a rating from
  // a refusal.
  later->onClick.AddListener([this] { Finish("RanToCompletion"); });
  Button* rate = MakeButton("Rate", panel->transform(), {0.75f, 0}, {0, 100}, {330, 110},
                            Color(0.2f, 0.5f, 0.95f, 1), Color::white(), 42);
  rate->onClick.AddListener([this] { Finish("RanToCompletion"); });
  answer_ = later;
}

void ReviewService::Update(float dt) {
  if (requestWaits_ && pendingRequest_) {
    requestWaits_ = false;
    RequestCallback cb = std::move(pendingRequest_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; this is
    // done before the callback so a new request made inside it is kept.
    pendingRequest_ = {};
    // The connection is checked when the answer is given, not when the request was made.
    if (Reachability::InternetReachable()) {
      cb(true, ReviewInfo{1}, {});
      return;
    }
    // An error leaves no dialog to show.
    if (!launched_ && dialog_) {
      Destroy(dialog_.get());
      dialog_ = nullptr;
    }
    cb(false, ReviewInfo{}, "NetworkError");
    return;
  }
  // The timeout runs only while a launch callback is held.
  if (!launched_) return;
  left_ -= dt;
  if (left_ <= 0) Finish("RanToCompletion");
}

// Gives the "Not now" button while the dialog is up, and null once Finish has cleared the handle.
Button* ReviewService::AnswerButton() const {
  Button* b = answer_.get();
  return b && b->gameObject()->activeInHierarchy() ? b : nullptr;
}

void ReviewService::Finish(const std::string& status) {
  // The callback is taken out and the handles cleared before it is called, so it can begin a new
  // review flow, which then builds a fresh dialog.
  LaunchCallback cb = std::move(launched_);
  launched_ = {};
  if (GameObject* d = dialog_.get()) Destroy(d);
  dialog_ = nullptr;
  answer_ = nullptr;
  if (cb) cb(true, status);
}

}  // namespace engine
