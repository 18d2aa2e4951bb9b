#pragma once
// Plays the game by itself for headless runs and demos: it presses, drags to a
// living enemy's head or body and releases, through the same pointer events a
// finger makes, and takes any reward it is offered.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

namespace engine {
class Button;
class Transform;
}

namespace game {

class EnemyBase;
class Level;
class Main;
class Player022;

class AutoPlayer : public engine::Behaviour {
  ZV_TYPE(AutoPlayer, engine::Behaviour)

 public:
  int pointerId = 7;
  int dragFrames = 6;      // frames from the press to the target
  int holdFrames = 3;      // frames resting on the target before the release
  float cooldown = 0.35f;  // seconds between shots
  float headShare = 0.5f;  // how often it aims at the head
  float overlayDelay = 0.6f;  // real seconds it looks at an overlay before pressing

  int Releases() const { return shots_; }

 protected:
  void Update() override;

 private:
  enum class Phase { Idle, Dragging, Holding };
  Main* Driver();
  bool PressButtonIfShown();
  bool PressOverlayButton();
  bool Tap(engine::Button* button);
  bool TargetPoint(engine::Vector2& screen);
  bool Visible(EnemyBase* enemy, engine::Transform* part) const;
  void ChooseTarget(Level* level);
  // The player when its weapon moves the aim by the finger's movement.
  Player022* DragPlayer();
  // Where the finger must be for the aim to rest on the target.
  engine::Vector2 Finger() const;

  Phase phase_ = Phase::Idle;
  int frames_ = 0;
  float wait_ = 0.5f;
  engine::Vector2 from_, to_;
  // Drag weapons: the aim when the press took hold, and whether it has.
  engine::Vector2 aimAtPress_;
  bool dragSeeded_ = false;
  float dragSensitivity_ = 1;
  engine::Handle<EnemyBase> target_;
  engine::Handle<engine::Transform> targetPart_;
  int shots_ = 0;
  float overlayWait_ = 0.6f;
  engine::Handle<Main> main_;
};

}  // namespace game
