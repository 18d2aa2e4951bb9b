#include "game/effects/EffectLifetime.h"

#include <algorithm>
#include <vector>

#include "engine/render/Effects.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace game {
namespace {

// With `andParticles`, until the last particle emitted has lived out its
// life: a spark of 0.1 s whose particles live 0.25 s would vanish mid-flight.
float LongestDuration(engine::GameObject* go, bool play, bool andParticles = false) {
  std::vector<engine::ParticleSystem*> systems;
  go->GetComponentsInChildren(systems, true);
  float longest = 0;
  for (engine::ParticleSystem* ps : systems) {
    if (play) ps->Play();
    longest = std::max(longest, ps->duration + (andParticles ? std::max(0.0f, ps->startLifetime) : 0.0f));
  }
  return longest;
}

}  // namespace

void PlayAndExpire(engine::GameObject* effect) {
  if (!effect) return;
  engine::Destroy(effect, LongestDuration(effect, true, true));
}

void ExpireAfterEffect(engine::GameObject* mark) {
  if (!mark) return;
  // A mark without a particle system stays where it was left.
  std::vector<engine::ParticleSystem*> systems;
  mark->GetComponentsInChildren(systems, true);
  if (!systems.empty()) engine::Destroy(mark, LongestDuration(mark, false));
}

}  // namespace game
