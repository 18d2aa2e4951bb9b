/*
 * Moves an object along a spline by time and steers a cart between two branches laid out on one
 * rail. SplineAnimate advances _elapsedTime in Update, and Apply turns it into a position and, if
 * asked, a heading. RailCart watches that clock: from a quarter of the duration on, a right-hand
 * ride jumps to kRightBranchTime and runs on towards the end, while a left-hand ride is paused at
 * the halfway mark. Each end is reported by its own event.
 */
#include "game/props/RailCart.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace game {

ZV_DEFINE_TYPE(SplineAnimate)
void SplineAnimate::Describe(engine::Fields<SplineAnimate>& f) {
  f.Field("points", &SplineAnimate::points)
      .Field("duration", &SplineAnimate::duration)
      .Field("playOnAwake", &SplineAnimate::playOnAwake)
      .Field("alignToPath", &SplineAnimate::alignToPath)
      .Method("Play", &SplineAnimate::Play)
      .Method("Pause", &SplineAnimate::Pause);
}

void SplineAnimate::Start() {
  // Written as a negated test so that NaN is caught too; isfinite rejects infinity.
  if (!(duration > 0) || !std::isfinite(duration)) {
    engine::Debug::LogWarning("the spline animation of \"" + gameObject()->name() + "\" has no positive duration; 1 s is used");
    duration = 1;
  }
  if (playOnAwake) Play();
}

void SplineAnimate::Play() {
  if (_elapsedTime >= duration) _elapsedTime = 0;  // played to the end: from the start again
  _isPlaying = true;
}

void SplineAnimate::SetElapsedTime(float seconds) {
  // The object moves at once, whether or not the animation is playing.
  _elapsedTime = std::clamp(seconds, 0.0f, duration);
  Apply();
}

// Catmull-Rom through the points; each span takes time in proportion to its
// chord, so the object keeps a roughly even speed over spans of any length.
engine::Vector3 SplineAnimate::Evaluate(float seconds) const {
  const std::size_t n = points.size();
  if (n == 0) return engine::Vector3::zero();
  if (n == 1 || !(duration > 0)) return points[0];
  std::vector<float> lengths(n - 1);
  float total = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) total += lengths[i] = engine::Vector3::Distance(points[i], points[i + 1]);
  // With chords of 2 and 6 and a duration of 4 s, 2 s gives along = 4; the first span uses up 2,
  // and the remaining 2 of 6 make u one third.
  float along = std::clamp(seconds / duration, 0.0f, 1.0f) * total;
  std::size_t span = 0;
  while (span + 1 < n - 1 && along > lengths[span]) along -= lengths[span++];
  // Two equal neighbouring points make a span of length zero; u = 1 avoids the division and lands
  // on its end.
  const float u = lengths[span] > 0 ? std::clamp(along / lengths[span], 0.0f, 1.0f) : 1.0f;
  const engine::Vector3 p1 = points[span], p2 = points[span + 1];
  // At either end of the path the missing neighbour is mirrored: for points 0 and 10, p0 is -10
  // and p3 is 20, which makes a two-point path a straight, even line.
  const engine::Vector3 p0 = span > 0 ? points[span - 1] : p1 * 2 - p2;
  const engine::Vector3 p3 = span + 2 < n ? points[span + 2] : p2 * 2 - p1;
  const float u2 = u * u, u3 = u2 * u;
  // u = 0 gives exactly p1 and u = 1 exactly p2, so neighbouring spans meet without a gap.
  return (p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * u2 + (p1 * 3 - p0 - p2 * 3 + p3) * u3) * 0.5f;
}

void SplineAnimate::Apply() {
  if (points.empty()) return;
  engine::Transform* t = transform();
  engine::Transform* space = t->parent();
  // The points are in the parent's space, so the path moves along with the parent; without one
  // they are world positions.
  auto toWorld = [space](engine::Vector3 p) { return space ? space->TransformPoint(p) : p; };
  const engine::Vector3 here = toWorld(Evaluate(_elapsedTime));
  t->SetPosition(here);
  if (!alignToPath) return;
  // The direction over a short stretch ahead (behind, at the very end).
  const float step = duration * 0.01f;
  // Both cases subtract the earlier position from the later one, so the object faces forward at
  // the end as well.
  engine::Vector3 dir = _elapsedTime + step <= duration ? toWorld(Evaluate(_elapsedTime + step)) - here
                                                        : here - toWorld(Evaluate(_elapsedTime - step));
  if (dir.magnitude() > 0.00001f) t->SetRotation(engine::Quaternion::LookRotation(dir));
}

void SplineAnimate::Update() {
  if (!_isPlaying) return;
  // Capping at duration puts the object on the last point before playing stops.
  _elapsedTime = std::min(_elapsedTime + engine::Time::deltaTime(), duration);
  Apply();
  if (_elapsedTime >= duration) _isPlaying = false;
}

ZV_DEFINE_TYPE(RailCart)
void RailCart::Describe(engine::Fields<RailCart>& f) {
  f.Field("splineAnimate", &RailCart::splineAnimate)
      .Field("onSwitch", &RailCart::onSwitch)
      .Field("onEndAnimationRight", &RailCart::onEndAnimationRight)
      .Field("onEndAnimationLeft", &RailCart::onEndAnimationLeft)
      .Field("isRight", &RailCart::isRight)
      .Method("SetRightOrLeft", &RailCart::SetRightOrLeft)
      .Method("Play", &RailCart::Play);
}

void RailCart::Start() {
  if (!splineAnimate) splineAnimate = GetComponent<SplineAnimate>();
  if (!splineAnimate) {
    engine::Debug::LogWarning("the rail cart \"" + gameObject()->name() + "\" has no spline animation; it stays put");
    return;
  }
  // Read once: a later change of the spline's duration does not move the switch. An 8 s ride
  // switches at 2 s.
  _switchTime = splineAnimate->Duration() * 0.25f;
}

void RailCart::SetRightOrLeft(bool right) {
  // The branch cannot be changed in the middle of a ride.
  if (splineAnimate && splineAnimate->IsPlaying()) return;
  isRight = right;
}

void RailCart::Play() {
  if (!splineAnimate) return;
  const float t = splineAnimate->ElapsedTime();
  // Resuming a ride paused on the way keeps the flag, so the jump is not made twice.
  if (t <= 0 || t >= splineAnimate->Duration()) _hasSwitched = false;  // a new ride
  splineAnimate->Play();
}

void RailCart::Update() {
  SplineAnimate* spline = splineAnimate.get();
  if (!spline) return;
  // The frame the animation ran out still counts as playing, so the end is reported.
  const bool playing = spline->IsPlaying() || _wasPlaying;
  _wasPlaying = spline->IsPlaying();
  if (!playing) return;
  const float duration = spline->Duration();
  if (spline->ElapsedTime() >= _switchTime && !_hasSwitched) {
    if (isRight) {
      spline->SetElapsedTime(kRightBranchTime);
      // Without this flag the time, still past the switch, would be set back to the branch start
      // on every update.
      _hasSwitched = true;
    } else if (spline->ElapsedTime() >= duration * 0.5f) {
      // The left-hand branch ends halfway along the rail. The event names are
      // the ones layouts are wired to: this end reports "right".
      spline->Pause();
      // Cleared so that the next Update does not take the paused spline for one that just ran out
      // and report the end again.
      _wasPlaying = false;
      onEndAnimationRight.Invoke();
      return;
    }
  }
  if (spline->ElapsedTime() >= duration - 0.1f) {
    spline->Pause();
    _wasPlaying = false;
    onEndAnimationLeft.Invoke();
  }
}

}  // namespace game
