/*
 * Holds keys sorted by time and evaluates the spline between them, with a reader and a writer for
 * JSON. The constructors sort and AddKey inserts in place, so Evaluate can use a binary search
 * without checking the order. The reader builds its curve through the same constructor, so files
 * with unsorted keys load correctly after a warning.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
bool ByTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }
// The order must match Keyframe's members, because keys are read and written as four floats
// starting at time.
const char* const kKeyNames[] = {"time", "value", "inTangent", "outTangent"};
}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : AnimationCurve(std::vector<Keyframe>(keys)) {}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), ByTime);
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  // Equal times would divide by zero below; valueEnd is ignored in this case.
  if (timeStart == timeEnd) return AnimationCurve({Keyframe{timeStart, valueStart, 0, 0}});
  // From (0, 1) to (2, 5) the slope is 2. Using it for every tangent makes the cubic a straight
  // line.
  float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
  return AnimationCurve({Keyframe{timeStart, valueStart, slope, slope}, Keyframe{timeEnd, valueEnd, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
  return Linear(timeStart, value, timeEnd, value);
}

int AnimationCurve::AddKey(Keyframe key) {
  // Keys after the insertion point move up by one, so indices returned earlier for them no longer
  // fit.
  auto at = std::upper_bound(keys_.begin(), keys_.end(), key, ByTime) - keys_.begin();
  keys_.insert(keys_.begin() + at, key);
  return static_cast<int>(at);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (!(time > keys_.front().time)) return keys_.front().value;  // NaN lands here too
  if (time >= keys_.back().time) return keys_.back().value;
  // The span [a, b) holding `time`; keys of equal time make no span.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), Keyframe{time, 0, 0, 0}, ByTime);
  // The two early returns leave time strictly between the first and last key, so both neighbours
  // exist and the span is above zero.
  const Keyframe& a = *(next - 1);
  const Keyframe& b = *next;
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  float span = b.time - a.time;
  float s = (time - a.time) / span;
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  // Tangents are per unit of time, so they are scaled by the span to suit s. Flat keys (0, 0) and
  // (2, 10) at time 0.5 give s = 0.25, h01 = 0.15625 and a value of 1.5625.
  return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

bool ReadValue(AnimationCurve& v, const Json& j, ReadContext& ctx) {
  if (!j.is_array()) {
    ctx.Error("expected an array of keys [time, value, inTangent, outTangent]");
    return false;
  }
  std::vector<Keyframe> keys;
  keys.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    Keyframe k;
    ctx.path.push_back("[" + std::to_string(i) + "]");
    bool ok = ReadNumberArray(j[i], &k.time, 4, kKeyNames, ctx, 2);
    // Tangents are left out of this check, since Evaluate gives a non-finite one the meaning of a
    // step.
    if (ok && !(std::isfinite(k.time) && std::isfinite(k.value))) {
      ctx.Error("a key's time and value must be finite numbers");
      ok = false;
    }
    // Popped before the early return, so the path is restored on failure as well. v is assigned
    // after the loop and keeps its old value when a key is bad.
    ctx.path.pop_back();
    if (!ok) return false;
    keys.push_back(k);
  }
  if (!std::is_sorted(keys.begin(), keys.end(), ByTime)) {
    std::string at = ctx.where;
    if (!ctx.FieldPath().empty()) at += (at.empty() ? "key " : ", key ") + ctx.FieldPath();
    Debug::LogWarning((at.empty() ? "" : at + ": ") + "curve keys are not in time order; sorting them");
  }
  v = AnimationCurve(std::move(keys));
  return true;
}

void WriteValue(const AnimationCurve& v, Json& j, WriteContext& ctx) {
  // Set first so that a curve without keys is written as an empty array, which ReadValue accepts.
  j = Json::array();
  for (const Keyframe& k : v.keys()) {
    Json e;
    WriteNumberArray(&k.time, 4, kKeyNames, e, ctx);
    j.push_back(std::move(e));
  }
}

}  // namespace engine
