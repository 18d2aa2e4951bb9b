/*
 * Shoots at and drops a row of reactive enemies on a fixed timetable and records how they respond.
 * Start readies the enemies and creates figures_ and lastShock_ with one entry per enemy, so a
 * single index serves all three lists. Update moves enemies and live shots each frame, while
 * FixedUpdate plays the script, steps the enemies and the physics, then samples and publishes.
 * Sample combines counters kept by the ragdoll body with hits, healing and posture that it works
 * out itself.
 */
#include "game/lab/ReactiveLab.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/JsonValue.h"
#include "engine/core/Log.h"
#include "engine/core/RunReport.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/combat/ProjectileBase019.h"
#include "game/enemy/Enemy017.h"
#include "game/ragdoll/ActiveRagdoll017.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

using engine::Vector3;

ZV_DEFINE_TYPE(ReactiveLab)
void ReactiveLab::Describe(engine::Fields<ReactiveLab>& f) {
  f.Field("enemies", &ReactiveLab::enemies)
      .Field("camera", &ReactiveLab::camera)
      .Field("projectilePrefab", &ReactiveLab::projectilePrefab)
      .Field("fixedStep", &ReactiveLab::fixedStep)
      .Field("pastHeadShots", &ReactiveLab::pastHeadShots)
      .Field("bodyShots", &ReactiveLab::bodyShots)
      .Field("pastHeadOffset", &ReactiveLab::pastHeadOffset)
      .Field("dropAt", &ReactiveLab::dropAt)
      .Field("dropHeight", &ReactiveLab::dropHeight)
      .Field("settleTime", &ReactiveLab::settleTime)
      .Field("hitGrace", &ReactiveLab::hitGrace)
      .Field("uprightHipShare", &ReactiveLab::uprightHipShare);
}

namespace {

// Gives null both for a missing enemy and for one whose body is of another type; callers skip such
// an enemy.
ReactiveRagdollBody* BodyOf(const Enemy017* enemy) {
  return enemy ? dynamic_cast<ReactiveRagdollBody*>(enemy->Body()) : nullptr;
}

ActiveRagdollPartBase* PartOfType(const ReactiveRagdollBody& body, PartType type) {
  for (const auto& p : body.PhysicsParts()) {
    if (p && p->partType == type) return p.get();
  }
  return nullptr;
}

}  // namespace

void ReactiveLab::Start() {
  if (fixedStep > 0) engine::Time::SetFixedDeltaTime(fixedStep);
  setting_.isEnemyFallDown = true;  // the drop is what the foot sensors are for
  figures_.clear();
  lastShock_.clear();
  for (const auto& handle : enemies) {
    ReactiveFigures fig;
    if (Enemy017* enemy = handle.get()) {
      fig.name = enemy->gameObject()->name();
      EnemyData data;
      data.LevelSetting = &setting_;
      data.MainCamera = camera.get();
      enemy->ManualStart(data);
      // Only logged: the enemy keeps its entry, and Sample leaves its figures at their defaults.
      if (!BodyOf(enemy)) engine::Debug::LogError("the reactive lab's enemy \"" + fig.name + "\" has no reactive body");
    }
    figures_.push_back(fig);
    lastShock_.push_back(handle ? handle->Health() : 0);
  }
  if (!projectilePrefab || !camera) {
    engine::Debug::LogError("the reactive lab has no projectile or no camera to shoot from; nothing is shot");
  }
}

void ReactiveLab::Update() {
  const float dt = engine::Time::deltaTime();
  for (auto& e : enemies) {
    if (e) e->ManualUpdate(dt);
  }
  // Shots stay in the list after use, so those that are gone or inactive are passed over here.
  for (auto& s : shots_) {
    if (s && s->gameObject()->activeSelf()) s->ManualUpdate(dt);
  }
}

void ReactiveLab::Fire(Vector3 at) {
  if (!projectilePrefab || !camera) return;
  const Vector3 from = camera->transform()->position();
  ProjectileBase019* p = engine::Instantiate(projectilePrefab.get(), from, engine::Quaternion::identity());
  if (!p) return;
  p->ManualStart(transform(), {}, false);
  // The shot, and its Dummy copy when there is one, are both set to the camera's position before
  // the launch, so they start from the same point.
  p->Init(from);
  if (ProjectileBase019* copy = p->Dummy()) {
    copy->gameObject()->SetActive(true);
    copy->Init(from);
  }
  p->Launch(at);
  shots_.emplace_back(p);
}

void ReactiveLab::Drop(std::size_t index) {
  ReactiveRagdollBody* body = BodyOf(enemies[index].get());
  if (!body) return;
  for (const auto& part : body->PhysicsParts()) {
    if (!part || !part->Rigidbody) continue;
    engine::Rigidbody* rb = part->Rigidbody.get();
    // Every part is raised by the same offset, which keeps the body's pose; clearing both
    // velocities makes the fall start from rest.
    rb->MovePosition(rb->position() + Vector3(0, dropHeight, 0));
    rb->SetVelocity(Vector3::zero());
    rb->SetAngularVelocity(Vector3::zero());
  }
}

void ReactiveLab::FixedUpdate() {
  const float dt = engine::Time::fixedDeltaTime();
  elapsed_ += dt;
  // Each list is walked by its own index, so its times must ascend: in {9, 2} the shot at 2 would
  // wait behind the one at 9. At most one entry per list is used in a step, and two equal times
  // fire on successive steps.
  const bool pastHead = nextPastHead_ < pastHeadShots.size() && elapsed_ >= pastHeadShots[nextPastHead_];
  const bool body = nextBody_ < bodyShots.size() && elapsed_ >= bodyShots[nextBody_];
  if (pastHead) ++nextPastHead_;
  if (body) ++nextBody_;
  if ((pastHead || body) && camera) {
    const Vector3 eye = camera->transform()->position();
    for (const auto& e : enemies) {
      ReactiveRagdollBody* b = BodyOf(e.get());
      // Dead enemies are no longer shot at, though the script moves on for the others.
      if (!b || !e->IsAlive()) continue;
      if (pastHead && b->head) {
        // Beside the head, across the line of fire, and on past it.
        const Vector3 head = b->head->transform()->position() + b->headOffset;
        const Vector3 line = (head - eye).normalized();
        const Vector3 side = Vector3::Cross(Vector3::up(), line).normalized();
        // The aim point lies beyond the head on a line that passes beside it. With the head 10 m
        // away and an offset of 0.7, the target is 15 m out and 1.05 m aside, so the path is 0.7 m
        // aside at the head's distance.
        Fire(eye + (head + side * pastHeadOffset - eye) * 1.5f);
      }
      if (body) {
        if (ActiveRagdollPartBase* spine = PartOfType(*b, PartType::Body)) {
          // The 0.2 is in the part's own space, so the aim point turns with the body.
          Fire(spine->transform()->TransformPoint(Vector3(0, 0.2f, 0)));
        }
      }
    }
  }
  if (!dropped_ && dropAt >= 0 && elapsed_ >= dropAt) {
    dropped_ = true;
    for (std::size_t i = 0; i < enemies.size(); ++i) Drop(i);
  }
  for (auto& e : enemies) {
    if (e) e->ManualFixedUpdate(dt, false, {});
  }
  // The enemies act first, then the physics moves, then Sample reads; sampling earlier would
  // report the previous step.
  if (auto* physics = engine::PhysicsScene::Of(gameObject()->scene())) physics->Simulate(dt);
  for (std::size_t i = 0; i < enemies.size(); ++i) Sample(i);
  Publish();  // a run may stop at any frame; three small records a step are cheap
}

void ReactiveLab::Sample(std::size_t index) {
  Enemy017* enemy = enemies[index].get();
  ReactiveRagdollBody* body = BodyOf(enemy);
  ReactiveFigures& fig = figures_[index];
  if (!body) return;
  fig.flinches = body->FlinchCount();
  fig.maxHeadTurnDeg = body->MaxFlinchHeadTurnDeg();
  fig.peakShock = body->PeakShock();
  fig.fellInAir = body->FellInAir();
  fig.slackSeconds = body->LongestSlackSpell();
  // A rise in the health's shock is a hit.
  const float health = enemy->Health();
  // Compared with the previous step, not with the peak: if shock fades from 0.5 to 0.2 and jumps
  // to 0.4, that is a new hit. The small margin ignores rounding noise, and two impacts within one
  // step count as one.
  if (enemy->ShockOfHealth() > lastShock_[index] + 1e-4f) {
    ++fig.hits;
    fig.lastHitAt = elapsed_;
    fig.healthAfterLastHit = health;
  }
  lastShock_[index] = enemy->ShockOfHealth();
  if (fig.lastHitAt >= 0) {
    fig.healthAfterLastHit = std::min(fig.healthAfterLastHit, health);
    // Healing is measured from the lowest point since the last hit: health that sinks to 55 and
    // climbs to 70 gives 15. A dead enemy reports 0.
    fig.healthHealed = enemy->IsAlive() ? health - fig.healthAfterLastHit : 0;
    fig.liftAfterHits = body->LiftRatio();
  }
  ActiveRagdollPartBase* head = PartOfType(*body, PartType::Head);
  ActiveRagdollPartBase* hip = body->physicsRagdollRoot.get();
  if (!head || !hip) return;
  const float hipHeight = hip->transform()->position().y - transform()->position().y;
  if (elapsed_ < settleTime) {
    // Overwritten on every step until settleTime, so the last value before it becomes the
    // reference for standing. Heights are taken relative to this object's own position.
    fig.standingHipHeight = hipHeight;
    return;
  }
  // Steps shortly after a hit or the drop are not judged. With the defaults, a hit at 3.1 s
  // excludes the time until 4.6 s, and the drop at 16 s excludes the time until 18 s.
  const bool reeling = fig.lastHitAt >= 0 && elapsed_ - fig.lastHitAt < hitGrace;
  const bool airborne = dropped_ && elapsed_ - dropAt < 2.0f;
  if (!enemy->IsAlive() || reeling || airborne) return;
  ++fig.uprightSamples;
  // Two ways to fail: the head is no higher than the hip, or the hip has sunk too far. A standing
  // height of 0.9 with a share of 0.75 puts the limit at 0.675.
  if (head->transform()->position().y <= hip->transform()->position().y ||
      hipHeight < uprightHipShare * fig.standingHipHeight) {
    fig.upright = false;
  }
}

void ReactiveLab::Publish() const {
  engine::Json list = engine::Json::array();
  for (const ReactiveFigures& f : figures_) {
    engine::Json j;
    j["name"] = f.name;
    j["flinches"] = f.flinches;
    j["maxHeadTurnDeg"] = f.maxHeadTurnDeg;
    j["peakShock"] = f.peakShock;
    j["liftAfterHits"] = f.liftAfterHits;
    j["healthHealed"] = f.healthHealed;
    j["hits"] = f.hits;
    // upright starts out true, so without a single judged sample it must not be reported as
    // standing.
    j["upright"] = f.upright && f.uprightSamples > 0;
    j["fellInAir"] = f.fellInAir;
    j["slackSeconds"] = f.slackSeconds;
    list.push_back(j);
  }
  engine::Json section;
  section["simulatedSeconds"] = elapsed_;
  section["bodies"] = list;
  engine::RunReport::Set("reactiveLab", section);
}

// Makes sure the section is written even if no fixed step ran.
void ReactiveLab::OnDisable() { Publish(); }

}  // namespace game
