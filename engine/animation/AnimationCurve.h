#pragma once
// A curve of one variable: keys of time, value and tangents, evaluated as a
// cubic Hermite spline between neighbouring keys and held flat outside them.
// In asset files a curve is an array of keys, each [time, value, inTangent,
// outTangent] (tangents may be left out: flat) or an object with those names.
#include <initializer_list>
#include <vector>

#include "engine/core/Json.h"

namespace engine {

struct ReadContext;
struct WriteContext;

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key, value per unit of time
  float outTangent = 0;  // slope leaving the key
  bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are put in time order.
  AnimationCurve(std::initializer_list<Keyframe> keys);
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // A straight line through two points; one point gives a constant.
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);

  // No keys give 0; one key gives its value. A non-finite tangent on either
  // side of a span holds the earlier key's value across it (a step).
  float Evaluate(float time) const;

  // Inserts in time order (after keys of the same time); returns its index.
  int AddKey(Keyframe key);
  int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }

  bool operator==(const AnimationCurve&) const = default;

 private:
  std::vector<Keyframe> keys_;
};

// The settings-field codec (found by argument lookup from engine/core/Fields.h).
bool ReadValue(AnimationCurve& v, const Json& j, ReadContext& ctx);
void WriteValue(const AnimationCurve& v, Json& j, WriteContext& ctx);

}  // namespace engine
