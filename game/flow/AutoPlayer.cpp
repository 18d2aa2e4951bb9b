#include "game/flow/AutoPlayer.h"

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/platform/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/economy/RewardPanel.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/Level.h"
#include "game/flow/Main.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"

namespace game {

ZV_DEFINE_TYPE(AutoPlayer)
void AutoPlayer::Describe(engine::Fields<AutoPlayer>& f) {
  f.Field("pointerId", &AutoPlayer::pointerId)
      .Field("dragFrames", &AutoPlayer::dragFrames)
      .Field("holdFrames", &AutoPlayer::holdFrames)
      .Field("cooldown", &AutoPlayer::cooldown)
      .Field("headShare", &AutoPlayer::headShare);
}

namespace {

void Push(int id, engine::PointerAction action, engine::Vector2 at) {
  engine::PointerInput in;
  in.id = id;
  in.action = action;
  in.position = at;
  engine::Input::PushPointer(in);
}

}  // namespace

bool AutoPlayer::PressButtonIfShown() {
  Main* main = engine::FindObjectOfType<Main>(*engine::World::Current());
  RewardPanel* panel = main ? main->rewardPanel.get() : nullptr;
  engine::Button* get = panel ? panel->getButton.get() : nullptr;
  if (!get || !get->gameObject()->activeInHierarchy()) return false;
  auto* rect = get->gameObject()->GetComponent<engine::RectTransform>();
  if (!rect) return false;
  engine::Vector3 c[4];
  rect->GetWorldCorners(c);
  engine::Vector2 centre((c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f);
  // A tap: down this frame, up the next.
  Push(pointerId + 1, engine::PointerAction::Down, centre);
  Push(pointerId + 1, engine::PointerAction::Up, centre);
  phase_ = Phase::Idle;
  wait_ = cooldown;
  return true;
}

bool AutoPlayer::TargetPoint(engine::Vector2& screen) {
  engine::Camera* camera = engine::Camera::main();
  if (!camera || !target_ || !target_->IsAlive() || !target_->Head()) return false;
  engine::Vector3 at = target_->Head()->transform()->position();
  if (!aimHead_) at.y -= 0.42f;  // the chest, below the head
  engine::Vector3 s = camera->WorldToScreenPoint(at);
  if (s.z <= 0) return false;
  screen = {s.x, s.y};
  return true;
}

void AutoPlayer::Update() {
  const float dt = engine::Time::deltaTime();
  if (phase_ == Phase::Idle) {
    wait_ -= dt;
    if (wait_ > 0) return;
    if (PressButtonIfShown()) return;
    Main* main = engine::FindObjectOfType<Main>(*engine::World::Current());
    Level* level = main ? main->RunningLevel() : nullptr;
    if (!level || level->End) return;
    target_ = nullptr;
    for (const auto& e : level->Enemies()) {
      if (e && e->IsAlive()) {
        target_ = e;
        break;
      }
    }
    aimHead_ = engine::Random::Range(0.0f, 1.0f) < headShare;
    if (!TargetPoint(to_)) return;
    from_ = to_ + engine::Vector2(0, -180);  // press below the target and drag up onto it
    Push(pointerId, engine::PointerAction::Down, from_);
    phase_ = Phase::Dragging;
    frames_ = 0;
    return;
  }
  ++frames_;
  engine::Vector2 goal;
  if (TargetPoint(goal)) to_ = goal;
  if (phase_ == Phase::Dragging) {
    float t = dragFrames > 0 ? static_cast<float>(frames_) / static_cast<float>(dragFrames) : 1.0f;
    Push(pointerId, engine::PointerAction::Move, from_ + (to_ - from_) * std::min(t, 1.0f));
    if (frames_ >= dragFrames) phase_ = Phase::Holding;
    return;
  }
  Push(pointerId, engine::PointerAction::Move, to_);
  if (frames_ >= dragFrames + holdFrames) {
    Push(pointerId, engine::PointerAction::Up, to_);
    ++shots_;
    phase_ = Phase::Idle;
    wait_ = cooldown;
  }
}

}  // namespace game
