#include "game/flow/AutoPlayer.h"

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/scene/Layers.h"
#include "engine/platform/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "framework/service/SystemService.h"
#include "game/economy/RewardPanel.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/Level.h"
#include "game/flow/Main.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdollPartBase.h"
#include "engine/platform/Screen.h"

namespace game {

ZV_DEFINE_TYPE(AutoPlayer)
void AutoPlayer::Describe(engine::Fields<AutoPlayer>& f) {
  f.Field("pointerId", &AutoPlayer::pointerId)
      .Field("dragFrames", &AutoPlayer::dragFrames)
      .Field("holdFrames", &AutoPlayer::holdFrames)
      .Field("cooldown", &AutoPlayer::cooldown)
      .Field("headShare", &AutoPlayer::headShare)
      .Field("overlayDelay", &AutoPlayer::overlayDelay);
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

Main* AutoPlayer::Driver() {
  // Looked up once: a scan of every object is not a per-frame cost.
  if (!main_) main_ = engine::FindObjectOfType<Main>(*engine::World::Current());
  return main_.get();
}

bool AutoPlayer::PressButtonIfShown() {
  Main* main = Driver();
  RewardPanel* panel = main ? main->rewardPanel.get() : nullptr;
  return Tap(panel ? panel->getButton.get() : nullptr);
}

bool AutoPlayer::PressOverlayButton() {
  // An advertisement, the review dialog or the no-connection window: a
  // player looks at it for a moment, then presses what ends it.
  Main* main = Driver();
  Zorvane::HyperCasual::SystemService* service = main ? main->systemService.get() : nullptr;
  engine::Button* button = service ? service->PressableOverlayButtonForDebug() : nullptr;
  if (!button) {
    overlayWait_ = overlayDelay;
    return false;
  }
  if (phase_ != Phase::Idle) {
    Push(pointerId, engine::PointerAction::Cancel, to_);
    phase_ = Phase::Idle;
  }
  overlayWait_ -= engine::Time::unscaledDeltaTime();
  if (overlayWait_ > 0) return true;
  overlayWait_ = overlayDelay;
  Tap(button);
  return true;
}

bool AutoPlayer::Tap(engine::Button* get) {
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
  if (!camera || !target_ || !target_->IsAlive() || !targetPart_) return false;
  engine::Vector3 s = camera->WorldToScreenPoint(targetPart_->transform()->position());
  if (s.z <= 0) return false;
  screen = {s.x, s.y};
  return true;
}

bool AutoPlayer::Visible(EnemyBase* enemy, engine::Transform* part) const {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return false;
  engine::Vector3 from = camera->transform()->position();
  engine::Vector3 to = part->position();
  engine::Vector3 screen = camera->WorldToScreenPoint(to);
  if (screen.z <= 0 || screen.x < 0 || screen.y < 0 || screen.x > engine::Screen::width() ||
      screen.y > engine::Screen::height()) {
    return false;
  }
  engine::RaycastHit hit;
  const int mask = ~engine::LayerMask::GetMask({"Projectile"});
  if (!engine::PhysicsScene::Main()->Raycast(from, (to - from).normalized(), hit, 100.0f, mask)) return false;
  return hit.collider && hit.collider->gameObject()->GetComponentInParent<EnemyBase>() == enemy;
}

void AutoPlayer::ChooseTarget(Level* level) {
  // A part of a living enemy it can see: the head when it means to aim there,
  // else the chest, else whatever shows (a body lying behind a crate).
  target_ = nullptr;
  targetPart_ = nullptr;
  const bool wantHead = engine::Random::Range(0.0f, 1.0f) < headShare;
  for (const auto& e : level->Enemies()) {
    if (!e || !e->IsAlive()) continue;
    auto* body = e->gameObject()->GetComponent<ActiveRagdoll>();
    if (!body) continue;
    std::vector<engine::Transform*> parts;
    for (const auto& p : body->physicsRagdollParts) {
      if (!p) continue;
      bool head = p->partType == PartType::Head;
      bool chest = p->partType == PartType::Body;
      if ((wantHead && head) || (!wantHead && chest)) parts.insert(parts.begin(), p->transform());
      else parts.push_back(p->transform());
    }
    for (engine::Transform* part : parts) {
      if (Visible(e.get(), part)) {
        target_ = e;
        targetPart_ = part;
        return;
      }
    }
  }
  // None in sight: try the first living one anyway; its cover may give way.
  for (const auto& e : level->Enemies()) {
    if (e && e->IsAlive() && e->Head()) {
      target_ = e;
      targetPart_ = e->Head()->transform();
      return;
    }
  }
}

void AutoPlayer::Update() {
  const float dt = engine::Time::deltaTime();
  if (PressOverlayButton()) return;
  if (phase_ == Phase::Idle) {
    wait_ -= dt;
    if (wait_ > 0) return;
    if (PressButtonIfShown()) return;
    Main* main = Driver();
    Level* level = main ? main->RunningLevel() : nullptr;
    if (!level || level->End) return;
    ChooseTarget(level);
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
