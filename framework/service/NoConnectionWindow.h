#pragma once
// The window that tells the player the device has no connection. It shows at
// a level end once the connection has been gone for `torrelanceSeconds`, and
// the level routine goes on when the player closes it or the connection
// comes back.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Button;
class GameObject;
class Transform;
}  // namespace engine

namespace Zorvane::HyperCasual {

class NoConnectionWindow : public engine::Behaviour {
  ZV_TYPE(NoConnectionWindow, engine::Behaviour)

 public:
  static constexpr const char* kPrefabPath = "Zorvane/Prefabs/NoConnectionWindow";

  engine::Handle<engine::GameObject> window;  // the panel shown and hidden
  engine::Handle<engine::Button> closeButton;

  // Built in code under `parent`, for when no template is authored.
  static NoConnectionWindow* Create(engine::Transform* parent);

  void ManualStart(float torrelanceSeconds);
  void ManualUpdate(float deltaTime);
  // Ends at once while connected (or offline for less than the tolerance);
  // otherwise shows the window and ends when it is closed or the connection is back.
  engine::Routine CoTryShow();
  void Close();
  bool Visible() const;
  float OfflineSeconds() const { return offlineSeconds_; }

 private:
  void SetShown(bool shown);
  float torrelanceSeconds_ = 0;
  float offlineSeconds_ = 0;
  bool wired_ = false;
};

}  // namespace Zorvane::HyperCasual
