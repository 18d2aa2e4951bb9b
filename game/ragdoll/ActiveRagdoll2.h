#pragma once
// The plain body with reactive parts: after its PID forces it lets every
// physics part recover its drive each step, and it breaks the parts when it
// lets go instead of slackening them.
#include "game/ragdoll/ActiveRagdoll.h"

namespace game {

class ActiveRagdoll2 : public ActiveRagdoll {
  ZV_TYPE(ActiveRagdoll2, ActiveRagdoll)

 public:
  engine::Handle<engine::Transform> rotateTarget;  // kept; nothing reads it

  void ManualFixedUpdate(float deltaTime, bool isLanding) override;
  void UpdateOffsetRotation(engine::Transform* target) override;

 protected:
  void GoLimp(ActiveRagdollPartBase& part) override;
};

}  // namespace game
