#pragma once
// Health that a hit knocks down at once and that heals partly back: each hit
// lowers the health it heals toward by only a share of the damage and adds
// its damage to a shock that suppresses health until it decays.
#include <cmath>
#include <limits>

namespace game {

struct ShockHealth {
  float current = 0;  // what the enemy has now (suppressed by the shock)
  float target = 0;   // what it heals toward
  float shock = 0;

  void Reset(float maxHealth) {
    current = target = maxHealth;
    shock = 0;
  }
  // The damage comes off the suppressed health; `recovery` of it heals back.
  void Hit(float damage, float recovery) {
    if (!std::isfinite(damage)) {
      // A fall death comes as infinite damage: past any health, but a number.
      current = target = -std::numeric_limits<float>::max();
      return;
    }
    const float h = current;
    current = h - damage;
    target = h - damage + recovery * damage;
    shock += damage;
  }
  // One physics step: health follows the target under the shock, the shock decays.
  void Heal(float shockFactor, float healSpeed, float deltaTime) {
    current = target * std::exp(-shockFactor * shock);
    shock *= 1 - healSpeed * deltaTime;
  }
};

}  // namespace game
