// Compiled, never run: with a layer's usage requirements, the game's and the
// engine's public physics headers must build, and a library's header named
// by ZV_PROBE_HEADER must not, unless the probe links that library itself.
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "game/combat/HitInfo.h"

#ifdef ZV_PROBE_HEADER
#include ZV_PROBE_HEADER
#endif

int ZvLayeringProbe() {
  game::HitInfo hit;
  return hit.ByWeapon ? 1 : 0;
}
