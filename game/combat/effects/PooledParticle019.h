#pragma once
// A particle effect that goes back to its pool once its particles are gone.
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectPool.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class PooledParticle019;
using ParticlePool019 = engine::ObjectPool<engine::Handle<PooledParticle019>>;

class PooledParticle019 : public engine::Behaviour {
  ZV_TYPE(PooledParticle019, engine::Behaviour)

 public:
  void ManualStart(std::weak_ptr<ParticlePool019> pool) { _pool = std::move(pool); }
  // Restarts the effect (the pool calls it on every take).
  void Restart();

 protected:
  void OnEnable() override;
  void LateUpdate() override;

 private:
  std::weak_ptr<ParticlePool019> _pool;
  bool _sawPlaying = false;
};

}  // namespace game
