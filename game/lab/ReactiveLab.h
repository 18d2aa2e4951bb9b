#pragma once
// A test bench for the reactive enemies: starts them as a level does (with
// falling allowed), drives them every frame and step, and runs a fixed
// script: shots that pass beside the heads, shots into the bodies, and one
// drop of each physics body from a height. Keeps what each enemy did for
// the run report.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"
#include "game/flow/LevelSetting.h"

namespace game {

class CameraControllerBase;
class Enemy017;
class ProjectileBase019;
class ReactiveRagdollBody;

struct ReactiveFigures {
  std::string name;
  int flinches = 0;
  float maxHeadTurnDeg = 0;
  float peakShock = 0;
  float liftAfterHits = 1;
  float healthAfterLastHit = -1;  // the lowest health since the last hit
  float healthHealed = 0;
  int hits = 0;
  bool upright = true;
  int uprightSamples = 0;
  bool fellInAir = false;
  float slackSeconds = 0;
  float lastHitAt = -1;
  float standingHipHeight = 0;
};

class ReactiveLab : public engine::Behaviour {
  ZV_TYPE(ReactiveLab, engine::Behaviour)

 public:
  std::vector<engine::Handle<Enemy017>> enemies;
  engine::Handle<CameraControllerBase> camera;  // what the enemies look at; the shots come from it
  engine::Handle<ProjectileBase019> projectilePrefab;
  float fixedStep = 1.0f / 120.0f;
  // The script, in seconds of physics time, the same for every enemy.
  std::vector<float> pastHeadShots{2.0f, 9.0f};
  std::vector<float> bodyShots{3.0f, 10.0f};
  float pastHeadOffset = 0.7f;  // metres beside the head the near misses pass
  float dropAt = 16;
  float dropHeight = 0.6f;
  float settleTime = 1;        // the upright figure starts after this
  float hitGrace = 1.5f;       // a body hit this recently is reeling, not standing
  float uprightHipShare = 0.75f;  // standing: the hip at least this share of its standing height

  const std::vector<ReactiveFigures>& figures() const { return figures_; }
  float elapsed() const { return elapsed_; }

 protected:
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDisable() override;

 private:
  void Fire(engine::Vector3 at);
  void Drop(std::size_t index);
  void Sample(std::size_t index);
  void Publish() const;

  LevelSetting setting_;
  std::vector<ReactiveFigures> figures_;
  std::vector<engine::Handle<ProjectileBase019>> shots_;
  std::vector<float> lastShock_;
  std::size_t nextPastHead_ = 0, nextBody_ = 0;
  bool dropped_ = false;
  float elapsed_ = 0;
};

}  // namespace game
