#pragma once
// The local stand-in for the in-app review service: requesting a review flow
// answers on the next update (an error when the device is offline), and
// launching it shows a small rating dialog that ends when the player answers
// or, with nobody there, after its time.
#include <functional>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class Button;
class GameObject;

struct ReviewInfo {
  int id = 0;
};

class ReviewService {
 public:
  ~ReviewService();

  float dialogSeconds = 8;  // the dialog closes itself after this long

  using RequestCallback = std::function<void(bool ok, const ReviewInfo& info, const std::string& error)>;
  using LaunchCallback = std::function<void(bool ok, const std::string& statusOrError)>;
  void RequestReviewFlow(RequestCallback done);
  void LaunchReviewFlow(const ReviewInfo& info, LaunchCallback done);

  // Unscaled seconds; the dialog's own object calls it.
  void Update(float dt);
  bool DialogShowing() const { return static_cast<bool>(dialog_); }
  // The button a finger presses to answer ("Not now"), or none.
  Button* AnswerButton() const;

 private:
  void Finish(const std::string& status);
  RequestCallback pendingRequest_;
  bool requestWaits_ = false;
  LaunchCallback launched_;
  float left_ = 0;
  Handle<GameObject> dialog_;
  Handle<Button> answer_;
};

}  // namespace engine
