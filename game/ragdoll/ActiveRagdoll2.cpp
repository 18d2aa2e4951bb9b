/*
 * Runs the plain body's physics step and then gives each physics part its own, and breaks a part
 * where the body would let it go limp.
 */
#include "game/ragdoll/ActiveRagdoll2.h"

#include "engine/core/Fields.h"
#include "engine/scene/Transform.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(ActiveRagdoll2)
void ActiveRagdoll2::Describe(engine::Fields<ActiveRagdoll2>& f) { f.Field("rotateTarget", &ActiveRagdoll2::rotateTarget); }

void ActiveRagdoll2::ManualFixedUpdate(float deltaTime, bool isLanding) {
  ActiveRagdoll::ManualFixedUpdate(deltaTime, isLanding);
  // The base step above has already run, whatever the step length; this test holds back the parts
  // alone.
  if (!IsUsable() || deltaTime <= 0) return;
  for (auto& part : physicsRagdollParts) {
    if (part) part->ManualFixedUpdate(deltaTime);
  }
}

void ActiveRagdoll2::UpdateOffsetRotation(engine::Transform* target) { rotateTarget = target; }

void ActiveRagdoll2::GoLimp(ActiveRagdollPartBase& part) { part.Break(); }

}  // namespace game
