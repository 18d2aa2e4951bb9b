#include "game/effects/EffectLifetime.h"

#include <algorithm>
#include <vector>

#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace game {
namespace {

float LongestDuration(engine::GameObject* go, bool play) {
  std::vector<engine::ParticleSystem*> systems;
  go->GetComponentsInChildren(systems, true);
  float longest = 0;
  for (engine::ParticleSystem* ps : systems) {
    if (play) ps->Play();
    longest = std::max(longest, ps->duration);
  }
  return longest;
}

}  // namespace

void PlayAndExpire(engine::GameObject* effect) {
  if (!effect) return;
  engine::Destroy(effect, LongestDuration(effect, true));
}

void ExpireAfterEffect(engine::GameObject* mark) {
  if (!mark) return;
  // A mark without a particle system stays where it was left.
  std::vector<engine::ParticleSystem*> systems;
  mark->GetComponentsInChildren(systems, true);
  if (!systems.empty()) engine::Destroy(mark, LongestDuration(mark, false));
}

}  // namespace game
