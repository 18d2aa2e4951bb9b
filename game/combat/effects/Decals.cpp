/*
 * Start in both decals calls TakeProjector, which may swap the projector's material, and then
 * counts the hit in HitFigures even when no projector was found. From there
 * BulletHoleDecal::Update runs through two timers, life first and fade second, and ends by
 * destroying the object.
 */
#include "game/combat/effects/Decals.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/DecalProjector.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "game/combat/HitFigures.h"

namespace game {

namespace {
// Gives the projector one of `materials` at random; with none listed (or no
// projector) the template's own look stays.
engine::DecalProjector* TakeProjector(engine::Behaviour& self, const char* type,
                                      const std::vector<engine::Handle<engine::Material>>& materials) {
  auto* projector = self.GetComponent<engine::DecalProjector>();
  if (!projector) {
    engine::Debug::LogWarning(std::string(type) + ": '" + self.gameObject()->name() + "' has no decal projector");
    return nullptr;
  }
  if (materials.empty()) {
    engine::Debug::LogWarning(std::string(type) + ": '" + self.gameObject()->name() + "' lists no materials");
    return projector;
  }
  // The index stays in bounds only if the integer Range leaves out its upper end: three materials
  // must give 0, 1 or 2.
  const auto& pick = materials[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(materials.size())))];
  // An empty slot in the list leaves the template's material in place.
  if (pick) projector->material = pick;
  return projector;
}
}  // namespace

ZV_DEFINE_TYPE(BulletHoleDecal)
void BulletHoleDecal::Describe(engine::Fields<BulletHoleDecal>& f) {
  f.Field("materials", &BulletHoleDecal::materials)
      .Field("lifeTime", &BulletHoleDecal::lifeTime)
      .Field("fadeTime", &BulletHoleDecal::fadeTime);
}

void BulletHoleDecal::Start() {
  _decalProjector = TakeProjector(*this, "BulletHoleDecal", materials);
  HitFigures::Count(HitEffect::BulletHole);
}

void BulletHoleDecal::Update() {
  const float dt = engine::Time::deltaTime();
  // A frame's time goes to one timer only, and the tests use <=, so reaching a limit exactly costs
  // one more frame. With the default times and 0.25 s frames, the life timer climbs to 1.25 in
  // five frames, the fade timer to 0.75 in three (factors 0.5, 0, 0), and the ninth frame destroys
  // the object.
  if (_lifeTimer <= lifeTime) {
    _lifeTimer += dt;
  } else if (_fadeTimer <= fadeTime) {
    _fadeTimer += dt;
    // Clamped: the last fading frame overshoots fadeTime, and a zero fade
    // time would divide by zero.
    float fade = fadeTime > 0 ? 1 - _fadeTimer / fadeTime : 0;
    if (_decalProjector) _decalProjector->fadeFactor = fade < 0 ? 0 : fade;
  } else {
    engine::Destroy(gameObject());
  }
}

ZV_DEFINE_TYPE(BloodDecal)
void BloodDecal::Describe(engine::Fields<BloodDecal>& f) { f.Field("materials", &BloodDecal::materials); }

void BloodDecal::Start() {
  _decalProjector = TakeProjector(*this, "BloodDecal", materials);
  HitFigures::Count(HitEffect::BloodDecal);
}

}  // namespace game
