/*
 * Repairs clips and samples their keys. Prepare sorts each curve and makes the length usable;
 * after that ClipTime maps a state's time into the clip and the Sample overloads read the value
 * there. Both overloads share one template and differ in the blend and in the value for an empty
 * list. Sampling relies on sorted keys and does not check for them.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {

void RotationKey::Describe(Fields<RotationKey>& f) { f.Field("time", &RotationKey::time).Field("value", &RotationKey::value); }
void PositionKey::Describe(Fields<PositionKey>& f) { f.Field("time", &PositionKey::time).Field("value", &PositionKey::value); }
void BoneCurve::Describe(Fields<BoneCurve>& f) {
  f.Field("path", &BoneCurve::path)
      .Field("rotationKeys", &BoneCurve::rotationKeys)
      .Field("positionKeys", &BoneCurve::positionKeys);
}

ZV_DEFINE_TYPE(AnimationClip)
void AnimationClip::Describe(Fields<AnimationClip>& f) {
  f.Field("length", &AnimationClip::length).Field("loop", &AnimationClip::loop).Field("curves", &AnimationClip::curves);
}

namespace {

// Returns whether the order had to change, so the caller can warn. The stable sort keeps keys of
// equal time in their given order.
template <class Key>
bool SortKeys(std::vector<Key>& keys) {
  auto byTime = [](const Key& a, const Key& b) { return a.time < b.time; };
  if (std::is_sorted(keys.begin(), keys.end(), byTime)) return false;
  std::stable_sort(keys.begin(), keys.end(), byTime);
  return true;
}

// Index of the first key after `time`; keys are in time order.
template <class Key>
std::size_t UpperKey(const std::vector<Key>& keys, float time) {
  return static_cast<std::size_t>(
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; }) - keys.begin());
}

// With keys at 1 and 3, time 2.5 gives hi = 1 and t = 1.5 / 2 = 0.75. A time on or past the last
// key gives the last value.
template <class Key, class Value, class Blend>
Value SampleKeys(const std::vector<Key>& keys, float time, Value none, Blend blend) {
  if (keys.empty()) return none;
  std::size_t hi = UpperKey(keys, time);
  if (hi == 0) return keys.front().value;
  if (hi == keys.size()) return keys.back().value;
  const Key& a = keys[hi - 1];
  const Key& b = keys[hi];
  float span = b.time - a.time;
  float t = span > 0 ? (time - a.time) / span : 1.0f;
  return blend(a.value, b.value, t);
}

}  // namespace

void AnimationClip::Prepare() {
  // This records the call but does not block another one: the work is done again each time.
  prepared_ = true;
  float lastKey = 0;
  bool resorted = false;
  for (BoneCurve& c : curves) {
    // SortKeys stands left of the || so that it runs for every list; the other way round, sorting
    // would stop after the first unsorted one.
    resorted = SortKeys(c.rotationKeys) || resorted;
    resorted = SortKeys(c.positionKeys) || resorted;
    if (!c.rotationKeys.empty()) lastKey = std::max(lastKey, c.rotationKeys.back().time);
    if (!c.positionKeys.empty()) lastKey = std::max(lastKey, c.positionKeys.back().time);
  }
  if (resorted) Debug::LogWarning("animation clip \"" + name() + "\": keys were out of time order; sorted them");
  // The negated test also catches NaN. The fallback is the latest key's time, or 1 when no key
  // lies after 0.
  if (!(std::isfinite(length) && length > 0)) {
    float fallback = lastKey > 0 ? lastKey : 1.0f;
    Debug::LogError("animation clip \"" + name() + "\": length must be a positive number; using " +
                    std::to_string(fallback));
    length = fallback;
  }
}

float AnimationClip::ClipTime(float stateTime) const {
  if (!std::isfinite(stateTime)) return 0;
  if (loop) {
    float t = std::fmod(stateTime, length);
    // fmod keeps the sign: with length 2, a time of -0.5 stays -0.5 and becomes 1.5 here, while 5
    // becomes 1.
    return t < 0 ? t + length : t;
  }
  return std::clamp(stateTime, 0.0f, length);
}

Quaternion AnimationClip::Sample(const std::vector<RotationKey>& keys, float time) {
  return SampleKeys(keys, time, Quaternion::identity(),
                    [](Quaternion a, Quaternion b, float t) { return Quaternion::Slerp(a, b, t); });
}

// An empty list gives zero, not the bone's present position, which this function does not know.
Vector3 AnimationClip::Sample(const std::vector<PositionKey>& keys, float time) {
  return SampleKeys(keys, time, Vector3::zero(), [](Vector3 a, Vector3 b, float t) { return Vector3::Lerp(a, b, t); });
}

}  // namespace engine
