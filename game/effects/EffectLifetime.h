#pragma once
// Effects spawned at a hit: played at once and removed when they are over.
namespace engine {
class GameObject;
}

namespace game {

// Plays every particle system of the effect and destroys the effect once the
// longest of them is done: its main duration plus its particles' lifetime
// (at once when it has none).
void PlayAndExpire(engine::GameObject* effect);
// Destroys a mark after the main duration of its particle system, if it has one.
void ExpireAfterEffect(engine::GameObject* mark);

}  // namespace game
