/*
 * Shows a UI marker over the last reported hit and places a sight in the world. Start builds one
 * hidden marker and subscribes to the hit event; each hit then stores its point, shows the marker
 * and starts a timeout, while Update keeps projecting the point onto the canvas. TargetSight works
 * apart from this and is driven by its owner.
 */
#include "game/combat/HitMarkerManager.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "game/combat/HitFigures.h"
#include "game/flow/HitEvents.h"

namespace game {

ZV_DEFINE_TYPE(HitMarkerManager)
void HitMarkerManager::Describe(engine::Fields<HitMarkerManager>& f) {
  f.Field("hitMarkerTexture", &HitMarkerManager::hitMarkerTexture)
      .Field("markerSize", &HitMarkerManager::markerSize)
      .Field("markerDuration", &HitMarkerManager::markerDuration)
      .Field("uiCanvas", &HitMarkerManager::uiCanvas)
      .Field("mainCamera", &HitMarkerManager::mainCamera);
}

void HitMarkerManager::Start() {
  if (!mainCamera) mainCamera = engine::Camera::main();
  if (!uiCanvas) uiCanvas = gameObject()->GetComponentInParent<engine::Canvas>();
  // The canvas and camera must be resolved first, because CreateMarker gives up without them.
  CreateMarker();
  SetMarker(false);
  listener_ = HitEventSystem::AddOnHit([this](engine::Vector3 p) { ShowHitMarker(p); });
}

void HitMarkerManager::OnDestroy() {
  // The listener captures this, so it must not outlive the component; 0 stands for no
  // subscription.
  if (listener_) HitEventSystem::RemoveOnHit(listener_);
  listener_ = 0;
}

// On a missing texture, canvas or camera the marker stays null, and the other methods test for
// that and do nothing visible.
void HitMarkerManager::CreateMarker() {
  if (hitMarkerTexture.empty()) {
    engine::Debug::LogWarning("Hit Marker Texture is not assigned!");
    return;
  }
  if (!uiCanvas || !mainCamera) {
    engine::Debug::LogError("Canvas or Main Camera is not assigned!");
    return;
  }
  engine::GameObject* go = engine::World::Current()->CreateGameObject("HitMarker", uiCanvas->transform());
  auto* rect = go->AddComponent<engine::RectTransform>();
  rect->sizeDelta = markerSize;
  auto* image = go->AddComponent<engine::Image>();
  image->sprite = hitMarkerTexture;
  image->color = engine::Color::white();
  // Keeps the marker from catching pointer events meant for the UI beneath it.
  image->raycastTarget = false;
  marker = go;
  markerRectTransform = rect;
}

void HitMarkerManager::SetMarker(bool enabled) {
  if (!marker) return;
  marker->SetActive(enabled);
  isMarkerEnabled = enabled;
}

void HitMarkerManager::ShowHitMarker(engine::Vector3 hitPosition) {
  lastHitPosition = hitPosition;
  SetMarker(true);
  // Without a marker nothing was shown, so the hit is neither counted nor given a timeout.
  if (!marker) return;
  HitFigures::Count(HitEffect::HitMarker);
  StartRoutine(CoHide());
}

engine::Routine HitMarkerManager::CoHide() {
  // Each hit has its own timeout; an earlier one still running hides it early.
  co_await engine::WaitForSeconds(markerDuration);
  SetMarker(false);
}

void HitMarkerManager::Update() {
  if (!marker || !mainCamera || !markerRectTransform) return;
  // Projected again on each update, so the marker stays over the world point while the camera
  // moves.
  markerRectTransform->SetWorldPosition(engine::RectTransformUtility::CanvasPointOver(
      uiCanvas.get(), mainCamera.get(), lastHitPosition, uiCanvas ? uiCanvas->transform() : nullptr));
}

ZV_DEFINE_TYPE(TargetSight)
void TargetSight::Describe(engine::Fields<TargetSight>&) {}

void TargetSight::ManualStart() { _camera = engine::Camera::main(); }
void TargetSight::Enable() { gameObject()->SetActive(true); }
void TargetSight::Disable() { gameObject()->SetActive(false); }

void TargetSight::UpdateSight(engine::Vector3 position, engine::Vector3 normal) {
  // Lifted 0.01 along the normal so the sight does not lie in the surface and flicker against it.
  engine::Vector3 at = position + normal * 0.01f;
  transform()->SetPosition(at);
  // The direction runs from the sight to the camera, so its forward axis points at the viewer.
  // Without a camera the rotation is left as it was.
  if (_camera) transform()->SetRotation(engine::Quaternion::LookRotation(_camera->transform()->position() - at));
}

}  // namespace game
