#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Graphic.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/Player022.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/ragdoll/ActiveRagdollPart.h"

using engine::Vector2;
using engine::Vector3;
using game::Player022;
using game::WeaponControlType;

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Notes what the player asks of it.
class FakeWeapon : public game::WeaponBase019 {
  ZV_TYPE(FakeWeapon, game::WeaponBase019)

 public:
  std::string tag = "w";
  void Aim(Vector3 p) override { Calls().push_back(tag + " aim " + Where(p)); }
  void Fire(Vector3 p) override { Calls().push_back(tag + " fire " + Where(p)); }
  void ManualUpdate(float, Vector3) override { Calls().push_back(tag + " update"); }

 private:
  static std::string Where(Vector3 p) { return std::to_string(static_cast<int>(std::lround(p.x * 10))); }
};
ZV_DEFINE_TYPE(FakeWeapon)
void FakeWeapon::Describe(engine::Fields<FakeWeapon>& f) { f.Field("tag", &FakeWeapon::tag); }

// Counts the aim reports a ragdoll part gets.
class AimLog : public game::ActiveRagdollPart {
  ZV_TYPE(AimLog, game::ActiveRagdollPart)

 public:
  int begins = 0, ends = 0;
  void OnBeginAimed(Vector3, game::PartType) override { ++begins; }
  void OnEndAimed() override { ++ends; }
};
ZV_DEFINE_TYPE(AimLog)
void AimLog::Describe(engine::Fields<AimLog>&) {}

class CountingCrosshair : public game::Crosshair037 {
  ZV_TYPE(CountingCrosshair, game::Crosshair037)

 public:
  int aims = 0, offs = 0;
  void OnAim() override { ++aims; }
  void OffAim() override { ++offs; }
};
ZV_DEFINE_TYPE(CountingCrosshair)
void CountingCrosshair::Describe(engine::Fields<CountingCrosshair>&) {}

template <class T>
T* Add(engine::GameObject* go) {
  return static_cast<T*>(go->AddComponent(std::unique_ptr<engine::Component>(new T())));
}

// A camera at the origin looking down +z at a wall 10 m away; a ragdoll part
// box in front of the wall's right half.
struct PlayerScene {
  engine::World world;
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  Player022* player = nullptr;
  Zorvane::FullScreenInputHandler* input = nullptr;
  CountingCrosshair* crosshair = nullptr;
  AimLog* part = nullptr;
  game::WeaponList list;
  std::vector<std::unique_ptr<engine::GameObject>> templates;
  int frame = 1;

  PlayerScene(WeaponControlType control, bool fixShootTiming) {
    world.time().fixedDeltaTime = 10;
    auto* cam = world.CreateGameObject("Camera");
    auto* camera = cam->AddComponent<engine::Camera>();
    auto* wall = world.CreateGameObject("Wall");
    wall->transform()->SetPosition({0, 0, 10});
    wall->AddComponent<engine::BoxCollider>()->size = {40, 40, 0.2f};
    auto* target = world.CreateGameObject("Part");
    target->transform()->SetPosition({3, 0, 8});
    target->AddComponent<engine::BoxCollider>()->size = {2, 2, 0.5f};
    part = Add<AimLog>(target);
    input = world.CreateGameObject("Input")->AddComponent<Zorvane::FullScreenInputHandler>();
    auto* ch = world.CreateGameObject("Crosshair");
    crosshair = Add<CountingCrosshair>(ch);
    crosshair->SetImage(world.CreateGameObject("Image", ch->transform())->AddComponent<engine::Image>());
    for (const char* tag : {"a", "b"}) {
      engine::GameObject* w = world.CreateGameObject(std::string("weapon ") + tag);
      auto* fake = Add<FakeWeapon>(w);
      fake->tag = tag;
      fake->controlType = control;
      templates.push_back(engine::CloneTemplate(w));
      engine::DestroyImmediate(w);
      list.Add(templates.back()->GetComponent<game::WeaponBase019>());
    }
    auto* level = world.CreateGameObject("Level");
    auto* p = world.CreateGameObject("Player", level->transform());
    player = Add<Player022>(p);
    player->weaponPoint = world.CreateGameObject("WeaponPoint", p->transform())->transform();
    physics.Simulate(1.0f / 120);  // the colliders exist from here on
    game::PlayerData data;
    data.WeaponList = &list;
    data.Crosshair = crosshair;
    data.MainCamera = camera;
    data.Input = input;
    data.FixShootTiming = fixShootTiming;
    data.CanCrosshairFollowPoint = true;
    player->ManualStart(data);
    Calls().clear();
  }
  auto& Pointer() { return static_cast<Zorvane::FullScreenInputHandler::Pointer&>(input->MainPointer()); }
  void Down(Vector2 at) { Pointer().OnDown(at, ++frame); }
  void Move(Vector2 at) { Pointer().Update(at, ++frame); }
  void Up() { Pointer().OnUp(); }
  void Frame() { player->ManualUpdate(1.0f / 60); }
  int Count(const std::string& what) const {
    int n = 0;
    for (auto& c : Calls()) n += c.find(what) != std::string::npos;
    return n;
  }
};

}  // namespace

TEST(PlayerTest, ATapWeaponAimsWhilePressedAndFiresOnceOnRelease) {
  PlayerScene s(WeaponControlType::Tap, /*fixShootTiming=*/false);
  const Vector2 centre(540, 960);
  s.Down(centre);
  for (int i = 0; i < 3; ++i) {
    s.Move(centre + Vector2(0, 1.0f * i));
    s.Frame();
  }
  EXPECT_EQ(s.Count("aim"), 3);
  EXPECT_EQ(s.Count("fire"), 0);
  s.Up();
  s.Frame();
  s.Frame();
  s.Frame();
  ASSERT_EQ(s.Count("fire"), 1);
  // The ray of the release frame meets the wall straight ahead.
  EXPECT_EQ(Calls()[Calls().size() - 4], "a fire 0");
  EXPECT_EQ(s.Count("update"), 6);
}

TEST(PlayerTest, ADragWeaponMovesTheAimByTheFingerTimesTheSensitivity) {
  PlayerScene s(WeaponControlType::Drag, false);
  const Vector2 start = s.player->AimPosition();
  s.Down({100, 100});
  s.Frame();  // the first pressed frame only seeds
  EXPECT_EQ(s.player->AimPosition(), start);
  EXPECT_EQ(s.Count("update"), 0);
  EXPECT_EQ(s.Count("aim"), 0);
  s.Move({110, 100});
  s.Frame();
  EXPECT_NEAR(s.player->AimPosition().x - start.x, 12, 1e-3);
  EXPECT_NEAR(s.player->AimPosition().y, start.y, 1e-3);
  EXPECT_EQ(s.Count("aim"), 1);
}

TEST(PlayerTest, WithFixedTimingADisabledPlayerFiresTheHeldShotAtOnce) {
  PlayerScene s(WeaponControlType::Tap, /*fixShootTiming=*/true);
  s.Down({540, 960});
  s.Frame();
  s.Frame();
  EXPECT_EQ(s.Count("aim"), 2);
  s.player->Disable();
  s.Frame();  // still pressed, but input is off
  EXPECT_EQ(s.Count("fire"), 1);
}

TEST(PlayerTest, ChangingTheWeaponMidTouchDropsTheShot) {
  PlayerScene s(WeaponControlType::Tap, false);
  s.Down({540, 960});
  s.Frame();
  s.Frame();
  s.list.Next();
  s.Frame();  // the new weapon starts with the finger counted as fresh
  s.Up();
  s.Frame();
  EXPECT_EQ(s.Count("a fire"), 0);
  s.world.Frame(0.02f);
  EXPECT_EQ(s.player->Weapon()->gameObject()->name(), "weapon b");
  EXPECT_EQ(s.Count("b fire"), 1);  // the new touch state: aimed once, then released
}

TEST(PlayerTest, AimReportsRepeatOnAPartAndEndOnceOffIt) {
  PlayerScene s(WeaponControlType::Tap, false);
  engine::Camera* cam = engine::Camera::main();
  engine::Vector3 onPart = cam->WorldToScreenPoint({3, 0, 8});
  s.Down({onPart.x, onPart.y});
  for (int i = 0; i < 4; ++i) s.Frame();  // the aim position follows one frame late
  EXPECT_GE(s.part->begins, 3);
  EXPECT_GE(s.crosshair->aims, 3);
  s.Move({540, 960});
  for (int i = 0; i < 3; ++i) s.Frame();
  EXPECT_EQ(s.part->ends, 1);
  EXPECT_EQ(s.crosshair->offs, 1);
}
