#pragma once
// The crosshair: a UI image over the aim point, which the level can also set
// blinking over an enemy's head.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Camera;
class Image;
class Transform;
}  // namespace engine

namespace game {

class CrosshairBase : public engine::Behaviour {
  ZV_TYPE(CrosshairBase, engine::Behaviour)

 public:
  float showDuration = 0.2f;
  float hideDuration = 0.2f;
  // Crosshair size as a multiple of a head's size on screen; 0 keeps the
  // template's size. Clamped to the two limits (canvas units).
  float headFitScale = 0;
  float headFitMin = 40;
  float headFitMax = 160;

  virtual void ManualStart(engine::Camera* mainCamera, bool canFollowPoint);
  virtual void ManualUpdate(engine::Vector3 position, engine::Vector3 normal);
  virtual void SetPosition(engine::Vector3 position, engine::Vector3 normal);
  virtual void OnAim() = 0;
  virtual void OffAim() = 0;
  virtual void ResetImage();

  void SetFollowPointer(bool value) { CanFollowPoint = value; }
  // Sizes the crosshair from a head (a sphere in the world) as the camera
  // sees it, so a ring fits around the head; nothing when headFitScale is 0
  // or the head is behind the camera.
  void FitToHead(engine::Vector3 centre, float radius);
  void Enable();
  void Disable();
  // A count of 0 blinks until stopped.
  void Blink(int count, float minScale, float maxScale, engine::Color startColor, engine::Color endColor,
             float blinkDuration);
  void StopBlink(bool afterShow);
  void ForceShow();
  void ForceHide();

  float appearT() const { return _appearT; }
  bool isBlinking() const { return static_cast<bool>(blink_); }
  bool canFollowPoint() const { return CanFollowPoint; }
  engine::Image* Image() const { return image.get(); }
  void SetImage(engine::Image* i);

 protected:
  engine::Handle<engine::Camera> Camera;
  engine::Handle<engine::Image> image;
  float _appearT = 1;
  bool CanFollowPoint = false;

  void SetImageScale(float s);
  // Puts `what` on this crosshair's canvas over a world point.
  void PlaceOnCanvas(engine::Transform* what, engine::Vector3 position);
  void SetImageColor(engine::Color c);
  engine::Color ImageColor() const;

 private:
  engine::Routine CoBlink(int count, float minScale, float maxScale, engine::Color startColor, engine::Color endColor,
                          float blinkDuration);
  void SetAlpha(float a);
  engine::RoutineHandle blink_;
};

// The crosshair of the current weapons: it stays on its canvas and grows red
// over a ragdoll part.
class Crosshair037 : public CrosshairBase {
  ZV_TYPE(Crosshair037, CrosshairBase)

 public:
  float offAimScale = 1;
  float onAimScale = 2;
  engine::Color offAimColor{1, 1, 1, 1};
  engine::Color onAimColor{1, 0, 0, 1};

  void ManualStart(engine::Camera* mainCamera, bool canFollowPoint) override;
  void SetPosition(engine::Vector3 position, engine::Vector3 normal) override;
  void OnAim() override;
  void OffAim() override;
  void ResetImage() override;

 protected:
  // Just before drawing, with the camera as it is drawn: a mark set by the
  // level is placed again, and the on-enemy look is checked again.
  void LateUpdate() override;

 private:
  // The camera may have moved since the player's aim ray (a kick): the red
  // look is kept only while a ragdoll part is still under the crosshair.
  bool StillOnAPart() const;

  engine::Vector3 _markedPoint;
  bool _hasMarkedPoint = false;
  bool _onAim = false;
};

}  // namespace game

namespace game {

// The earlier crosshairs. 017 and 018 follow every update whatever
// CanFollowPoint says: in world space as a sight just in front of the aim
// point, facing the camera; otherwise their image moves to the aim point on
// the screen and shrinks with distance, never below minSize.
class Crosshair018 : public CrosshairBase {
  ZV_TYPE(Crosshair018, CrosshairBase)

 public:
  float size = 4;
  float minSize = 0.5f;
  bool worldSpace = false;

  void ManualUpdate(engine::Vector3 position, engine::Vector3 normal) override;
  void OnAim() override {}
  void OffAim() override {}
};

// 018 that also turns its whole image colour on and off the aim.
class Crosshair017 : public Crosshair018 {
  ZV_TYPE(Crosshair017, Crosshair018)

 public:
  engine::Color offAimColor{0, 0, 0, 1};
  engine::Color onAimColor{1, 0, 0, 1};

  void OnAim() override { SetImageColor(onAimColor); }
  void OffAim() override { SetImageColor(offAimColor); }
};

// A screen crosshair that always sits over the aim point on its canvas and
// does not react to aiming.
class Crosshair020 : public CrosshairBase {
  ZV_TYPE(Crosshair020, CrosshairBase)

 public:
  void ManualUpdate(engine::Vector3 position, engine::Vector3 normal) override;
  // The level's mark too stays on the canvas; a screen crosshair put at the
  // head's world point would be drawn far off it.
  void SetPosition(engine::Vector3 position, engine::Vector3 normal) override;
  void OnAim() override {}
  void OffAim() override {}
};

}  // namespace game
