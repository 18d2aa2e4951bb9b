#include "game/flow/AutoPlayer.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/scene/Layers.h"
#include "engine/platform/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "game/combat/Player022.h"
#include "engine/scene/SceneQuery.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "framework/service/SystemService.h"
#include "game/combat/Player022.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/RewardPanel.h"
#include "game/enemy/EnemyBase.h"
#include "game/flow/Level.h"
#include "game/flow/Main.h"
#include "game/ragdoll/ActiveRagdoll.h"
#include "game/ragdoll/ActiveRagdoll017.h"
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
    // Plain and reactive bodies keep their physics bones in different lists.
    const std::vector<engine::Handle<ActiveRagdollPartBase>>* bones = nullptr;
    if (auto* plain = e->gameObject()->GetComponent<ActiveRagdoll>()) {
      bones = &plain->physicsRagdollParts;
    } else if (auto* reactive = e->gameObject()->GetComponent<ReactiveRagdollBody>()) {
      bones = &reactive->PhysicsParts();
    }
    if (!bones) continue;
    std::vector<engine::Transform*> parts;
    for (const auto& p : *bones) {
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

Player022* AutoPlayer::DragPlayer() {
  Main* main = Driver();
  Level* level = main ? main->RunningLevel() : nullptr;
  auto* player = level ? dynamic_cast<Player022*>(level->Player.get()) : nullptr;
  if (!player || !player->Weapon() || player->Weapon()->ControlType() != WeaponControlType::Drag) return nullptr;
  return player;
}

engine::Vector2 AutoPlayer::Finger() const {
  if (dragSensitivity_ <= 0) return to_;  // a tap weapon aims under the finger
  if (!dragSeeded_) return from_;
  return from_ + (to_ - aimAtPress_) / dragSensitivity_;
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
    dragSeeded_ = false;
    if (Player022* player = DragPlayer()) {
      // The aim moves by the finger's movement: press low in the middle,
      // where the whole stroke from there fits on the screen.
      dragSensitivity_ = player->dragSensitivity > 0 ? player->dragSensitivity : 1.0f;
      // Kept off the buttons along the bottom; a stroke too long for the
      // space is finished by the next press, as the aim stays where it is.
      const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
      const engine::Vector2 lo(w * 0.1f, h * 0.28f), hi(w * 0.9f, h * 0.9f);
      engine::Vector2 stroke = (to_ - player->AimPosition()) / dragSensitivity_;
      stroke.x = std::clamp(stroke.x, lo.x - hi.x, hi.x - lo.x);
      stroke.y = std::clamp(stroke.y, lo.y - hi.y, hi.y - lo.y);
      const engine::Vector2 middle((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
      from_ = middle - stroke * 0.5f;
    } else {
      dragSensitivity_ = 0;
      // A tap weapon of the drag player: press below the target and drag up
      // onto it. The older players aim where the finger is (some fire on the
      // press), so the finger goes down on the target.
      const bool dragPlayer = dynamic_cast<Player022*>(level->Player.get()) != nullptr;
      from_ = dragPlayer ? to_ + engine::Vector2(0, -180) : to_;
    }
    Push(pointerId, engine::PointerAction::Down, from_);
    phase_ = Phase::Dragging;
    frames_ = 0;
    return;
  }
  engine::Vector2 goal;
  if (TargetPoint(goal)) to_ = goal;
  if (dragSensitivity_ > 0) {
    Player022* player = DragPlayer();
    if (!player) {
      // The weapon changed under the finger: let go and start over.
      Push(pointerId, engine::PointerAction::Up, from_);
      phase_ = Phase::Idle;
      wait_ = cooldown;
      return;
    }
    if (!dragSeeded_) {
      // Hold still until the player has taken the press as its start.
      if (!player->IsDown()) {
        if (++frames_ > 10) {  // the press went elsewhere (a button): let go
          Push(pointerId, engine::PointerAction::Up, from_);
          phase_ = Phase::Idle;
          wait_ = cooldown;
          return;
        }
        Push(pointerId, engine::PointerAction::Move, from_);
        return;
      }
      frames_ = 0;
      aimAtPress_ = player->AimPosition();
      dragSeeded_ = true;
    }
  }
  ++frames_;
  if (phase_ == Phase::Dragging) {
    float t = dragFrames > 0 ? static_cast<float>(frames_) / static_cast<float>(dragFrames) : 1.0f;
    Push(pointerId, engine::PointerAction::Move, from_ + (Finger() - from_) * std::min(t, 1.0f));
    if (frames_ >= dragFrames) phase_ = Phase::Holding;
    return;
  }
  Push(pointerId, engine::PointerAction::Move, Finger());
  if (frames_ >= dragFrames + holdFrames) {
    Push(pointerId, engine::PointerAction::Up, Finger());
    ++shots_;
    phase_ = Phase::Idle;
    wait_ = cooldown;
  }
}

}  // namespace game
