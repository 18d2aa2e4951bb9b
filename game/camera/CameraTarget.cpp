/*
 * Describes the target marker's fields and methods and resolves which transform the marker stands
 * for.
 */
#include "game/camera/CameraTarget.h"

#include "engine/core/Fields.h"

namespace game {

ZV_DEFINE_TYPE(CameraTargetBase)
void CameraTargetBase::Describe(engine::Fields<CameraTargetBase>& f) {
  f.Field("target", &CameraTargetBase::target)
      .Field("isActive", &CameraTargetBase::isActive)
      .Method("SetActive", &CameraTargetBase::SetActive)
      .Method("Enable", &CameraTargetBase::Enable)
      .Method("Disable", &CameraTargetBase::Disable);
}

ZV_DEFINE_TYPE(CameraTarget016)
void CameraTarget016::Describe(engine::Fields<CameraTarget016>&) {}

engine::Transform* CameraTargetBase::Target() const {
  // The fallback also covers a target that was destroyed; the gaze average uses the result without
  // a null check.
  if (engine::Transform* t = target.get()) return t;
  return transform();
}

}  // namespace game
