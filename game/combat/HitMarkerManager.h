/*
 * Declares two separate aids for seeing where shots go: a canvas marker that follows reported hits
 * by itself, and a sight in the world that its owner moves and switches.
 */
#pragma once
// A marker over every projectile hit reported through the hit event, and the
// oldest player's world-space sight.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Camera;
class Canvas;
class GameObject;
class RectTransform;
}  // namespace engine

namespace game {

class HitMarkerManager : public engine::Behaviour {
  ZV_TYPE(HitMarkerManager, engine::Behaviour)

 public:
  std::string hitMarkerTexture;  // image path below the resources root
  engine::Vector2 markerSize{50, 50};
  float markerDuration = 0.5f;
  // When unset, Start looks for a canvas among the parents, and for the main camera in the field
  // below.
  engine::Handle<engine::Canvas> uiCanvas;
  engine::Handle<engine::Camera> mainCamera;

  void ShowHitMarker(engine::Vector3 hitPosition);
  bool IsMarkerEnabled() const { return isMarkerEnabled; }
  engine::GameObject* Marker() const { return marker.get(); }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void CreateMarker();
  void SetMarker(bool enabled);
  engine::Routine CoHide();

  // Null until CreateMarker succeeds; one object is reused for successive hits.
  engine::Handle<engine::GameObject> marker;
  engine::Handle<engine::RectTransform> markerRectTransform;
  bool isMarkerEnabled = false;
  engine::Vector3 lastHitPosition;
  // Subscription id from the hit event, 0 when not subscribed.
  int listener_ = 0;
};

// ManualStart must run before UpdateSight, or the sight moves without turning to the camera.
class TargetSight : public engine::Behaviour {
  ZV_TYPE(TargetSight, engine::Behaviour)

 public:
  void ManualStart();
  void Enable();
  void Disable();
  void UpdateSight(engine::Vector3 position, engine::Vector3 normal);

 private:
  engine::Handle<engine::Camera> _camera;
};

}  // namespace game
