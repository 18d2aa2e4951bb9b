/*
 * Places, sizes and colours the aiming crosshairs. The base puts the mark on the surface hit, fits
 * it to a head and blinks it through a coroutine; the numbered variants mostly place it on a
 * canvas through PlaceOnCanvas instead. The camera from ManualStart is shared by all placement
 * code, which does little or nothing without it. Blinking, aiming and showing all write the same
 * image colour and scale, so the last writer in a frame wins.
 */
#include "game/combat/CrosshairBase.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "game/combat/PlayerAim.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {
namespace {

// Linear in each channel, alpha included: from 1 to 0 at t = 0.25 gives 0.75. It does not limit t,
// so the caller has to.
engine::Color Blend(engine::Color a, engine::Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

ZV_DEFINE_TYPE(CrosshairBase)
void CrosshairBase::Describe(engine::Fields<CrosshairBase>& f) {
  f.Field("image", &CrosshairBase::image)
      .Field("showDuration", &CrosshairBase::showDuration)
      .Field("hideDuration", &CrosshairBase::hideDuration)
      .Field("headFitScale", &CrosshairBase::headFitScale)
      .Field("headFitMin", &CrosshairBase::headFitMin)
      .Field("headFitMax", &CrosshairBase::headFitMax);
}

void CrosshairBase::ManualStart(engine::Camera* mainCamera, bool canFollowPoint) {
  Camera = mainCamera;
  transform()->SetAsFirstSibling();  // behind the rest of its canvas
  CanFollowPoint = canFollowPoint;
}

// CanFollowPoint gates this path alone; a direct SetPosition still moves the mark.
void CrosshairBase::ManualUpdate(engine::Vector3 position, engine::Vector3 normal) {
  if (CanFollowPoint) SetPosition(position, normal);
}

void CrosshairBase::SetPosition(engine::Vector3 position, engine::Vector3 normal) {
  // Lifted slightly off the surface along its normal, so the mark does not lie in the same plane
  // as what it marks.
  engine::Vector3 at = position + normal * 0.01f;
  transform()->SetPosition(at);
  if (Camera) transform()->SetRotation(engine::Quaternion::LookRotation(Camera->transform()->position() - at));
}

void CrosshairBase::ResetImage() {}

// Measures the head's radius on screen and sizes the rectangle to match. If centre and top lie 40
// pixels apart, the diameter is 80; headFitScale 1.5 makes that 120 pixels, and a canvas scale of
// 2 makes it 60 units, before the limits apply. The size stays as it was when a check fails.
void CrosshairBase::FitToHead(engine::Vector3 centre, float radius) {
  auto* rect = gameObject()->GetComponent<engine::RectTransform>();
  // The negated comparisons also turn away NaN, which a plain "<= 0" would let through.
  if (!(headFitScale > 0) || !Camera || !rect || !(radius > 0)) return;
  const engine::Vector3 c = Camera->WorldToScreenPoint(centre);
  // A centre level with the camera or behind it has no usable screen size.
  if (!(c.z > 0)) return;
  // Offset along the camera's up, not the world's, so the radius is not foreshortened when looking
  // down from above.
  const engine::Vector3 top = Camera->WorldToScreenPoint(centre + Camera->transform()->up() * radius);
  const float pixels = 2.0f * engine::Vector2::Distance({c.x, c.y}, {top.x, top.y});
  auto* canvas = gameObject()->GetComponentInParent<engine::Canvas>();
  const float perUnit = canvas ? canvas->scaleFactor() : 1.0f;
  // std::clamp requires headFitMin to be no greater than headFitMax.
  const float units = std::clamp(pixels * headFitScale / (perUnit > 0 ? perUnit : 1.0f), headFitMin, headFitMax);
  rect->sizeDelta = {units, units};
}

void CrosshairBase::SetImage(engine::Image* i) { image = i; }

void CrosshairBase::Enable() { gameObject()->SetActive(true); }
void CrosshairBase::Disable() { gameObject()->SetActive(false); }

void CrosshairBase::SetImageScale(float s) {
  if (image) image->transform()->SetLocalScale({s, s, s});
}

void CrosshairBase::SetImageColor(engine::Color c) {
  if (image) image->color = c;
}

// Without an image this reads as white with alpha 1, and the setters do nothing.
engine::Color CrosshairBase::ImageColor() const { return image ? image->color : engine::Color::white(); }

// Reads the colour back first, so only alpha changes.
void CrosshairBase::SetAlpha(float a) {
  engine::Color c = ImageColor();
  c.a = a;
  SetImageColor(c);
}

void CrosshairBase::ForceShow() {
  _appearT = 1;
  SetAlpha(_appearT);
}

void CrosshairBase::ForceHide() {
  _appearT = 0;
  SetAlpha(_appearT);
}

// The earlier blink has to stop first, or two routines would write scale and colour in the same
// frames.
void CrosshairBase::Blink(int count, float minScale, float maxScale, engine::Color startColor, engine::Color endColor,
                          float blinkDuration) {
  if (blink_) StopRoutine(blink_);
  ResetImage();
  blink_ = StartRoutine(CoBlink(count, minScale, maxScale, startColor, endColor, blinkDuration));
}

// A stopped blink leaves the image wherever it was. Only alpha is settled here; scale and the
// other colour channels keep their last values.
void CrosshairBase::StopBlink(bool afterShow) {
  if (blink_) StopRoutine(blink_);
  blink_ = {};
  if (afterShow) {
    ForceShow();
  } else {
    ForceHide();
  }
}

// One blink is a fade in, a hold, a fade out and a second hold. With showDuration 0.1,
// hideDuration 0.2 and blinkDuration 0.5 it lasts about 1.3 seconds, plus what the frames round
// up. A count of 0 repeats until stopped; a negative count ends at once.
engine::Routine CrosshairBase::CoBlink(int count, float minScale, float maxScale, engine::Color startColor,
                                       engine::Color endColor, float blinkDuration) {
  ForceHide();
  int blinks = 0;
  SetImageScale(minScale);
  SetImageColor(startColor);
  auto blend = [&](float appear) {
    // The last step of a fade usually passes its end: 0.12 seconds into a fade of 0.1 gives 1.2.
    float a = std::clamp(appear, 0.0f, 1.0f);
    SetImageScale(minScale + (maxScale - minScale) * a);
    SetImageColor(Blend(startColor, endColor, a));
  };
  while (true) {
    if (count != 0 && blinks >= count) {
      ForceHide();
      co_return;
    }
    // A duration of zero skips the loop, so the division never sees it.
    for (float t = 0; t < showDuration;) {
      t += engine::Time::deltaTime();
      _appearT = t / showDuration;
      blend(_appearT);
      co_await engine::NextFrame();
    }
    // Sets the exact end state, which a skipped fade would otherwise never reach.
    _appearT = 1;
    SetImageColor(endColor);
    SetImageScale(maxScale);
    co_await engine::WaitForSeconds(blinkDuration);
    for (float t = 0; t < hideDuration;) {
      t += engine::Time::deltaTime();
      _appearT = 1 - t / hideDuration;
      blend(_appearT);
      co_await engine::NextFrame();
    }
    _appearT = 0;
    SetImageColor(startColor);
    SetImageScale(minScale);
    co_await engine::WaitForSeconds(blinkDuration);
    ++blinks;
  }
}

ZV_DEFINE_TYPE(Crosshair037)
void Crosshair037::Describe(engine::Fields<Crosshair037>& f) {
  f.Field("offAimScale", &Crosshair037::offAimScale)
      .Field("onAimScale", &Crosshair037::onAimScale)
      .Field("offAimColor", &Crosshair037::offAimColor)
      .Field("onAimColor", &Crosshair037::onAimColor);
}

void Crosshair037::ManualStart(engine::Camera* mainCamera, bool canFollowPoint) {
  CrosshairBase::ManualStart(mainCamera, canFollowPoint);
  SetImageScale(offAimScale);
  engine::Color c = offAimColor;
  // Keeps the present alpha, so starting does not reveal a hidden crosshair.
  c.a = ImageColor().a;
  SetImageColor(c);
}

// Leaves the object where it is when the camera or the object is missing.
void CrosshairBase::PlaceOnCanvas(engine::Transform* what, engine::Vector3 position) {
  if (!Camera || !what) return;
  // Over the aim point as the camera sees it, on the canvas plane.
  engine::Vector3 world = engine::RectTransformUtility::CanvasPointOver(
      what->gameObject()->GetComponentInParent<engine::Canvas>(), Camera.get(), position, transform()->parent());
  if (auto* rt = what->gameObject()->GetComponent<engine::RectTransform>()) {
    rt->SetWorldPosition(world);
  } else {
    what->SetPosition(world);
  }
}

// The point is remembered so that LateUpdate can place the mark over it again when the camera has
// moved. The normal plays no part on a canvas.
void Crosshair037::SetPosition(engine::Vector3 position, engine::Vector3) {
  PlaceOnCanvas(transform(), position);
  _markedPoint = position;
  _hasMarkedPoint = true;
}

// Two separate jobs: a crosshair that does not follow is held over its marked point, while one
// that follows is checked for having left the part it was aimed at.
void Crosshair037::LateUpdate() {
  if (!CanFollowPoint) {
    // Before the first SetPosition there is no point to hold, so the mark stays put.
    if (_hasMarkedPoint) PlaceOnCanvas(transform(), _markedPoint);
    return;
  }
  if (_onAim && !StillOnAPart()) {
    // Only the look changes; the player's next ray decides the aim again.
    SetImageScale(offAimScale);
    engine::Color c = offAimColor;
    c.a = ImageColor().a;
    SetImageColor(c);
    _onAim = false;
  }
}

// Casts a ray through the crosshair's own place on screen. Without a camera or canvas the question
// can't be answered, and true keeps the current look.
bool Crosshair037::StillOnAPart() const {
  auto* canvas = gameObject()->GetComponentInParent<engine::Canvas>();
  if (!Camera || !canvas) return true;
  engine::Vector3 at = transform()->position();
  // On an overlay canvas the position is already in screen pixels; on others it is a world
  // position and needs projecting.
  if (!canvas->isOverlay()) at = Camera->WorldToScreenPoint(at);
  engine::PhysicsScene* scene = engine::PhysicsScene::Of(gameObject()->scene());
  if (!scene) scene = engine::PhysicsScene::Main();
  engine::RaycastHit hit;
  engine::Ray ray;
  // Nothing within 100 units counts as off the part.
  if (!CameraRayTest(Camera.get(), scene, {at.x, at.y}, hit, ray, 100.0f, AllButProjectileLayers())) return false;
  return hit.collider && hit.collider->gameObject()->GetComponent<ActiveRagdollPartBase>();
}

void Crosshair037::OnAim() {
  // A crosshair fixed to a point never takes the aimed look, so LateUpdate has nothing to undo for
  // it.
  if (!CanFollowPoint) return;
  _onAim = true;
  SetImageScale(onAimScale);
  engine::Color c = onAimColor;
  c.a = ImageColor().a;
  SetImageColor(c);
}

void Crosshair037::OffAim() {
  if (CanFollowPoint) ResetImage();
}

// Takes alpha from offAimColor too, unlike the return to the same look in LateUpdate, which keeps
// the current alpha.
void Crosshair037::ResetImage() {
  _onAim = false;
  SetImageScale(offAimScale);
  SetImageColor(offAimColor);
}


ZV_DEFINE_TYPE(Crosshair018)
void Crosshair018::Describe(engine::Fields<Crosshair018>& f) {
  f.Field("size", &Crosshair018::size).Field("minSize", &Crosshair018::minSize).Field("worldSpace", &Crosshair018::worldSpace);
}

void Crosshair018::ManualUpdate(engine::Vector3 position, engine::Vector3) {
  if (!Camera) return;
  const engine::Vector3 eye = Camera->transform()->position();
  if (worldSpace) {
    const engine::Vector3 toCamera = (eye - position).normalized();
    // With the camera exactly on the point there is no direction, so the old rotation stays.
    if (toCamera.sqrMagnitude() > 0) transform()->SetRotation(engine::Quaternion::LookRotation(toCamera));
    // Must follow the rotation: forward now points at the camera, so this moves the mark 0.1 units
    // toward it.
    transform()->SetPosition(position + transform()->forward() * 0.1f);
    return;
  }
  // With an image, the picture alone is moved and scaled, and this object stays in place.
  engine::Transform* picture = image ? image->transform() : transform();
  PlaceOnCanvas(picture, position);
  const float d = engine::Vector3::Distance(eye, position);
  // Shrinks with distance down to a floor: size 2 with minSize 0.1 gives 0.2 at 10 units, while at
  // 40 units 0.05 is raised to 0.1. Zero distance uses the floor and avoids the division.
  const float s = std::max(minSize, d > 0 ? size / d : minSize);
  picture->SetLocalScale({s, s, s});
}

ZV_DEFINE_TYPE(Crosshair017)
void Crosshair017::Describe(engine::Fields<Crosshair017>& f) {
  f.Field("offAimColor", &Crosshair017::offAimColor).Field("onAimColor", &Crosshair017::onAimColor);
}

ZV_DEFINE_TYPE(Crosshair020)
void Crosshair020::Describe(engine::Fields<Crosshair020>&) {}

// Follows the point whatever CanFollowPoint says, unlike the base version.
void Crosshair020::ManualUpdate(engine::Vector3 position, engine::Vector3) { PlaceOnCanvas(transform(), position); }
void Crosshair020::SetPosition(engine::Vector3 position, engine::Vector3) { PlaceOnCanvas(transform(), position); }

}  // namespace game
