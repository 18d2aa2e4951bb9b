#pragma once
// A cart on a rail: the spline animator moves an object along a curve through
// points over a duration; the cart turns off at the fork to the right or left.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneEvent.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace game {

// Moves its object along a curve through `points` (in the parent's space,
// or the world's without a parent) from the first to the last over `duration`.
class SplineAnimate : public engine::Behaviour {
  ZV_TYPE(SplineAnimate, engine::Behaviour)

 public:
  std::vector<engine::Vector3> points;
  float duration = 1;  // seconds of scaled time
  bool playOnAwake = false;
  bool alignToPath = true;  // face along the curve

  void Play();
  void Pause() { _isPlaying = false; }
  bool IsPlaying() const { return _isPlaying; }
  float Duration() const { return duration; }
  float ElapsedTime() const { return _elapsedTime; }
  // Jumps to a moment of the animation and puts the object there.
  void SetElapsedTime(float seconds);
  // The point of the curve at that moment, in the points' space.
  engine::Vector3 Evaluate(float seconds) const;

 protected:
  void Start() override;
  void Update() override;

 private:
  void Apply();
  float _elapsedTime = 0;
  bool _isPlaying = false;
};

class RailCart : public engine::Behaviour {
  ZV_TYPE(RailCart, engine::Behaviour)

 public:
  // Where the right-hand branch begins on the rail's animation.
  static constexpr float kRightBranchTime = 0.86f;

  engine::Handle<SplineAnimate> splineAnimate;
  engine::SceneEvent<> onSwitch;  // kept for layouts; nothing invokes it
  engine::SceneEvent<> onEndAnimationRight;
  engine::SceneEvent<> onEndAnimationLeft;
  bool isRight = true;

  // Only while the cart stands still.
  void SetRightOrLeft(bool right);
  void Play();
  float SwitchTime() const { return _switchTime; }
  bool HasSwitched() const { return _hasSwitched; }

 protected:
  void Start() override;
  void Update() override;

 private:
  float _switchTime = 0;
  bool _hasSwitched = false;
  bool _wasPlaying = false;
};

}  // namespace game
