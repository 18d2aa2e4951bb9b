#pragma once
// What hits leave behind, counted for the run report: sparks, bullet holes,
// blood decals and hit markers shown, and hits whose part visibly moved.
#include "engine/core/Math.h"

namespace engine {
class Rigidbody;
}

namespace game {

enum class HitEffect { Spark, BulletHole, BloodDecal, HitMarker };

struct HitEffectTotals {
  long sparks = 0;
  long bulletHoles = 0;
  long bloodDecals = 0;
  long hitMarkers = 0;
  long bodyReactions = 0;
  HitEffectTotals operator-(const HitEffectTotals& o) const {
    return {sparks - o.sparks, bulletHoles - o.bulletHoles, bloodDecals - o.bloodDecals, hitMarkers - o.hitMarkers,
            bodyReactions - o.bodyReactions};
  }
};

class HitFigures {
 public:
  HitFigures() = delete;

  // A hit reacts when its part moves this far or turns this much within the window.
  static constexpr float kReactionDistance = 0.05f;
  static constexpr float kReactionDegrees = 5.0f;
  static constexpr float kReactionWindow = 0.1f;

  static void Count(HitEffect effect);
  // Since the program started.
  static HitEffectTotals Totals();

  // A weapon hit just landed on this part's body: watch whether it reacts.
  static void WatchReaction(engine::Rigidbody* part);
  // After each physics step, with its length.
  static void Step(float deltaTime);
  static int WatchedCount();
  // Forgets the hits still watched (a level that goes away).
  static void ClearWatches();
};

}  // namespace game
