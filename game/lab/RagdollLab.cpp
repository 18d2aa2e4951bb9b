/*
 * Runs a set of ragdoll bodies through a timed script and measures how closely the physics parts
 * follow the animated ones. Start prepares each body and gives it a figures entry at the same
 * index. Each FixedUpdate then fires the events that are due, steps the bodies, simulates the
 * physics and samples the result, in that order. The times an event writes into the figures decide
 * which measurements Sample still takes. Publish copies the running figures into the run report.
 */
#include "game/lab/RagdollLab.h"

#include <algorithm>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/enemy/Enemy.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(RagdollLab)
void RagdollLab::Describe(engine::Fields<RagdollLab>& f) {
  f.Field("bodies", &RagdollLab::bodies)
      .Field("idles", &RagdollLab::idles)
      .Field("fixedStep", &RagdollLab::fixedStep)
      .Field("settleTime", &RagdollLab::settleTime)
      .Field("pushAt", &RagdollLab::pushAt)
      .Field("pushImpulse", &RagdollLab::pushImpulse)
      .Field("disableAt", &RagdollLab::disableAt)
      .Field("disableDuration", &RagdollLab::disableDuration)
      .Field("floorHeight", &RagdollLab::floorHeight)
      .Field("killAt", &RagdollLab::killAt)
      .Field("killPart", &RagdollLab::killPart)
      .Field("killImpulse", &RagdollLab::killImpulse);
}

namespace {

// Returns the first part of that type, or null when the body has none, so callers test the result.
ActiveRagdollPartBase* PartOfType(const ActiveRagdoll& body, PartType type) {
  for (const auto& p : body.physicsRagdollParts) {
    if (p && p->partType == type) return p.get();
  }
  return nullptr;
}

}  // namespace

void RagdollLab::Start() {
  if (fixedStep > 0) engine::Time::SetFixedDeltaTime(fixedStep);
  figures_.clear();
  // Every slot gets a figures entry, even one with no body, because FixedUpdate and Sample use one
  // index for both lists.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    RagdollFigures fig;
    if (ActiveRagdoll* b = bodies[i].get()) {
      fig.name = b->gameObject()->name();
      auto* enemy = b->gameObject()->GetComponent<Enemy>();
      // With a kill planned, the enemy starts itself and the direct body start further down is
      // skipped.
      if (killAt >= 0 && enemy) {
        // The enemy's own start, so its death clips and latches are in place.
        enemy->ManualStart(game::EnemyData{});
        // The modulo deals the clips out in turn: with two idles, bodies 0, 1 and 2 get clips 0, 1
        // and 0.
        if (enemy->OverrideController && !idles.empty() && idles[i % idles.size()]) {
          enemy->SetAnimation("Default", idles[i % idles.size()].get());
        }
        figures_.push_back(fig);
        continue;
      }
      auto* animator = b->gameObject()->GetComponentInChildren<engine::Animator>();
      if (animator && animator->runtimeAnimatorController() && !idles.empty() && idles[i % idles.size()]) {
        // Each body gets an override of its own around its controller, so that bodies can play
        // different clips under the same "Default" name.
        auto over = std::make_shared<engine::AnimatorOverrideController>(animator->runtimeAnimatorController());
        over->Set("Default", idles[i % idles.size()].get());
        animator->SetRuntimeAnimatorController(over);
        animator->Update(0);
      }
      b->ManualStart(nullptr, false, false);
      // The face runs too, so the held pose is measured with the head aiming.
      if (enemy) enemy->StartExpressions();
    }
    figures_.push_back(fig);
  }
}

void RagdollLab::FixedUpdate() {
  const float dt = engine::Time::fixedDeltaTime();
  elapsed_ += dt;
  // Fires once, on the first step that reaches the time; the latch is needed because the time test
  // stays true on every later step. The two events below work the same way.
  if (pushAt >= 0 && !pushed_ && elapsed_ >= pushAt) {
    pushed_ = true;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      if (!bodies[i] || bodies[i]->physicsRagdollParts.empty()) continue;
      if (auto* spine = PartOfType(*bodies[i], PartType::Body); spine && spine->Rigidbody) {
        spine->Rigidbody->AddForce(pushImpulse, engine::ForceMode::Impulse);
      }
      // From here on Sample records only the distance after the push, so the push does not spoil
      // the averages of the undisturbed pose.
      figures_[i].pushedAt = elapsed_;
    }
  }
  if (disableAt >= 0 && !disabled_ && elapsed_ >= disableAt) {
    disabled_ = true;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      if (!bodies[i]) continue;
      bodies[i]->Disable(disableDuration);
      figures_[i].disabledAt = elapsed_;
    }
  }
  if (killAt >= 0 && !killed_ && elapsed_ >= killAt) {
    killed_ = true;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      auto* enemy = bodies[i] ? bodies[i]->gameObject()->GetComponent<Enemy>() : nullptr;
      if (!enemy) continue;
      HitInfo hit;
      hit.PartType = killPart;
      hit.ByWeapon = true;
      // The damage is one more than the health left, for example 101 at a health of 100.
      enemy->OnReceiveDamage(enemy->CurrentHealth + 1, hit);
      if (auto* part = PartOfType(*bodies[i], killPart); part && part->Rigidbody) {
        part->Rigidbody->AddForce(killImpulse, engine::ForceMode::Impulse);
      }
      // A kill shares disabledAt with a plain letting go, so Sample times the fall to the floor
      // for both.
      figures_[i].disabledAt = elapsed_;
    }
  }
  for (auto& b : bodies) {
    if (b) b->ManualFixedUpdate(dt, true);
  }
  // Simulated after the bodies have had their update and before sampling, so the figures show the
  // outcome of this same step.
  if (auto* physics = engine::PhysicsScene::Of(gameObject()->scene())) physics->Simulate(dt);
  for (std::size_t i = 0; i < bodies.size(); ++i) Sample(i);
  // At the default step of 1/120 s, 60 steps publish every half second of simulated time.
  if (++stepsSincePublish_ >= 60) {
    stepsSincePublish_ = 0;
    Publish();
  }
}

void RagdollLab::Sample(std::size_t index) {
  ActiveRagdoll* body = bodies[index].get();
  RagdollFigures& fig = figures_[index];
  if (!body || body->animatedRagdollParts.empty() || body->physicsRagdollParts.empty()) return;
  auto* animatedRoot = body->animatedRagdollParts[0].get();
  auto* physicsRoot = body->physicsRagdollParts[0].get();
  if (!animatedRoot || !physicsRoot) return;
  float rootDistance =
      engine::Vector3::Distance(animatedRoot->transform()->position(), physicsRoot->transform()->position());
  // Written before the early returns below, so it keeps following the body after a push or a
  // release.
  fig.rootDistanceAtEnd = rootDistance;
  if (fig.disabledAt >= 0) {
    // Only the first time below floorHeight counts; a body released at 2.0 s whose root drops
    // below it at 2.6 s gets 0.6, and a later bounce does not change that.
    if (fig.onFloorAfter < 0 && physicsRoot->transform()->position().y < floorHeight) {
      fig.onFloorAfter = elapsed_ - fig.disabledAt;
    }
    return;  // a body that let go is not holding a pose
  }
  if (fig.pushedAt >= 0) {
    fig.worstRootDistanceAfterPush = std::max(fig.worstRootDistanceAfterPush, rootDistance);
    return;
  }
  if (elapsed_ < settleTime) return;
  ++fig.samples;
  fig.rootDistanceSum += rootDistance;
  fig.worstRootDistance = std::max(fig.worstRootDistance, rootDistance);
  // How far each bone is from the rotation it should hold, as its parent sees it.
  double error = 0;
  int bones = 0;
  // Parts are paired by index, so both lists must hold the bones in the same order; the shorter
  // one sets the limit. Index 0 is left out because the root is measured by distance above.
  std::size_t n = std::min(body->animatedRagdollParts.size(), body->physicsRagdollParts.size());
  for (std::size_t k = 1; k < n; ++k) {
    auto* a = body->animatedRagdollParts[k].get();
    auto* p = body->physicsRagdollParts[k].get();
    if (!a || !p) continue;
    error += engine::Quaternion::Angle(a->transform()->localRotation(), p->transform()->localRotation());
    ++bones;
  }
  // Adds this step's mean, not its total: bone errors of 2, 4 and 6 degrees add 4. meanJointError
  // later divides the sum by the samples.
  if (bones) fig.jointErrorSum += error / bones;
  auto* head = PartOfType(*body, PartType::Head);
  auto* hip = PartOfType(*body, PartType::Hip);
  // One failed sample settles it; nothing sets upright back to true.
  if (head && hip && head->transform()->position().y <= hip->transform()->position().y) fig.upright = false;
}

void RagdollLab::Publish() const {
  engine::Json list = engine::Json::array();
  for (const RagdollFigures& f : figures_) {
    engine::Json j;
    j["name"] = f.name;
    j["samples"] = f.samples;
    j["meanRootDistance"] = f.meanRootDistance();
    j["worstRootDistance"] = f.worstRootDistance;
    j["meanJointErrorDegrees"] = f.meanJointError();
    j["upright"] = f.upright;
    if (f.pushedAt >= 0) {
      j["worstRootDistanceAfterPush"] = f.worstRootDistanceAfterPush;
      j["rootDistanceAtEnd"] = f.rootDistanceAtEnd;
    }
    // The value stays -1 for a body that was let go but has not reached the floor.
    if (f.disabledAt >= 0) j["onFloorAfterSeconds"] = f.onFloorAfter;
    list.push_back(j);
  }
  engine::Json section;
  section["simulatedSeconds"] = elapsed_;
  section["bodies"] = list;
  engine::RunReport::Set("ragdollLab", section);
}

// Publishes the steps since the last regular publish: a run ended after 90 steps would otherwise
// report only the first 60.
void RagdollLab::OnDisable() { Publish(); }

}  // namespace game
