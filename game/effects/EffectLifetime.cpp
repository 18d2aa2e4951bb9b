#include "game/effects/EffectLifetime.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace game {

void PlayAndExpire(engine::GameObject* effect) {
  if (!effect) return;
  engine::Destroy(effect, 2.0f);
}

void ExpireAfterEffect(engine::GameObject* mark) {
  if (!mark) return;
  engine::Destroy(mark, 2.0f);
}

}  // namespace game
