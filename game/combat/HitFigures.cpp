/*
 * Keeps program-wide tallies of hit effects and decides whether a hit body reacted. WatchReaction
 * stores the body's pose at the hit, and Step compares later poses with it until the body has
 * moved or turned enough, has gone, or the window has run out. The totals and the watch list are
 * shared static state, changed without any locking.
 */
#include "game/combat/HitFigures.h"

#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Transform.h"

namespace game {
namespace {

struct Watch {
  engine::Handle<engine::Rigidbody> body;
  engine::Vector3 position;
  engine::Quaternion rotation;
  float elapsed = 0;
};

HitEffectTotals totals;
std::vector<Watch> watches;

}  // namespace

void HitFigures::Count(HitEffect effect) {
  switch (effect) {
    case HitEffect::Spark: ++totals.sparks; break;
    case HitEffect::BulletHole: ++totals.bulletHoles; break;
    case HitEffect::BloodDecal: ++totals.bloodDecals; break;
    case HitEffect::HitMarker: ++totals.hitMarkers; break;
  }
}

HitEffectTotals HitFigures::Totals() { return totals; }

// The pose taken here is the baseline, so it has to be called before the physics step that moves
// the body. Two hits on one part make two watches, and each can count a reaction.
void HitFigures::WatchReaction(engine::Rigidbody* part) {
  if (!part) return;
  engine::Transform* t = part->transform();
  watches.push_back({engine::Handle<engine::Rigidbody>(part), t->position(), t->rotation(), 0});
}

// Movement is tested before the time limit. With steps of 0.02 and a window of 0.1, the fifth step
// still compares the pose and then drops the watch.
void HitFigures::Step(float deltaTime) {
  std::erase_if(watches, [deltaTime](Watch& w) {
    engine::Rigidbody* body = w.body.get();
    if (!body) return true;
    w.elapsed += deltaTime;
    engine::Transform* t = body->transform();
    const bool moved = engine::Vector3::Distance(t->position(), w.position) > kReactionDistance;
    const bool turned = engine::Quaternion::Angle(t->rotation(), w.rotation) > kReactionDegrees;
    if (moved || turned) {
      ++totals.bodyReactions;
      return true;
    }
    // The step that reaches the window still counts; a little slack for float sums.
    return w.elapsed >= kReactionWindow - 1e-4f;
  });
}

int HitFigures::WatchedCount() { return static_cast<int>(watches.size()); }

void HitFigures::ClearWatches() { watches.clear(); }

}  // namespace game
