#pragma once
// A clip: key frames of local bone rotations and positions by object path.
// Loaded from "kind": "AnimationClip" files; its name is its file name.
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"

namespace engine {

struct RotationKey {
  float time = 0;
  Quaternion value;  // local rotation; Euler degrees or x y z w in files
  static void Describe(Fields<RotationKey>& f);
};

struct PositionKey {
  float time = 0;
  Vector3 value;  // local position
  static void Describe(Fields<PositionKey>& f);
};

// The keys of one bone, by its path of child names from the animator's object
// ("" or "." is that object itself).
struct BoneCurve {
  std::string path;
  std::vector<RotationKey> rotationKeys;
  std::vector<PositionKey> positionKeys;  // may be empty
  static void Describe(Fields<BoneCurve>& f);
};

class AnimationClip : public DataAsset {
  ZV_TYPE(AnimationClip, DataAsset)

 public:
  float length = 1;
  bool loop = false;
  std::vector<BoneCurve> curves;

  // Clip time for a time in the state: wrapped by the length when looping,
  // clamped to [0, length] otherwise.
  float ClipTime(float stateTime) const;
  // Linear (slerp) between keys; the first value before the first key, the
  // last after the last. Keys must be in time order (a loaded clip is sorted).
  static Quaternion Sample(const std::vector<RotationKey>& keys, float time);
  static Vector3 Sample(const std::vector<PositionKey>& keys, float time);

  // Puts keys in time order and fixes a bad length, with one log line each.
  // Runs once before first use; call again after editing a clip in code.
  void Prepare();
  bool prepared() const { return prepared_; }

 private:
  bool prepared_ = false;
};

}  // namespace engine
