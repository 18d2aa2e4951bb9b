#pragma once
// A scene for driving players by hand: a camera at the origin looking down +z
// at a wall 10 m away, a ragdoll part box in front of the wall's right half,
// the full-screen input, and a crosshair and weapons that note what they are
// asked.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "framework/input/FullScreenInputHandler.h"
#include "game/combat/CrosshairBase.h"
#include "game/combat/PlayerBase.h"
#include "game/combat/WeaponBase019.h"
#include "game/economy/WeaponList.h"
#include "game/ragdoll/ActiveRagdollPart.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace player_fixture {

// What the fakes below were asked, in order.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
// How many noted calls contain what.
int Count(const std::string& what);
// x of a point in tenths, as the fakes note it.
inline std::string Where(engine::Vector3 p) { return std::to_string(static_cast<int>(std::lround(p.x * 10))); }

template <class T>
T* Add(engine::GameObject* go) {
  return static_cast<T*>(go->AddComponent(std::unique_ptr<engine::Component>(new T())));
}

// Turns a live object built in the scene into a template (which never wakes).
inline std::unique_ptr<engine::GameObject> TemplateOf(engine::GameObject* live) {
  auto copy = engine::CloneTemplate(live);
  engine::DestroyImmediate(live);
  return copy;
}

// Notes what the player asks of it.
class FakeWeapon : public game::WeaponBase019 {
  ZV_TYPE(FakeWeapon, game::WeaponBase019)

 public:
  std::string tag = "w";
  void Aim(engine::Vector3 p) override { Calls().push_back(tag + " aim " + Where(p)); }
  void Fire(engine::Vector3 p) override { Calls().push_back(tag + " fire " + Where(p)); }
  void ManualUpdate(float, engine::Vector3 p) override { Calls().push_back(tag + " update " + Where(p)); }
};

// Counts the aim reports a ragdoll part gets.
class AimLog : public game::ActiveRagdollPart {
  ZV_TYPE(AimLog, game::ActiveRagdollPart)

 public:
  int begins = 0, ends = 0;
  void OnBeginAimed(engine::Vector3, game::PartType) override { ++begins; }
  void OnEndAimed() override { ++ends; }
};

class CountingCrosshair : public game::Crosshair037 {
  ZV_TYPE(CountingCrosshair, game::Crosshair037)

 public:
  int aims = 0, offs = 0, updates = 0;
  void OnAim() override { ++aims; }
  void OffAim() override { ++offs; }
  void ManualUpdate(engine::Vector3 position, engine::Vector3 normal) override {
    ++updates;
    Crosshair037::ManualUpdate(position, normal);
  }
};

struct AimScene {
  engine::World world;
  engine::PhysicsScene& physics = *engine::PhysicsScene::Main();
  engine::Camera* camera = nullptr;
  engine::GameObject* wall = nullptr;
  Zorvane::FullScreenInputHandler* input = nullptr;
  AimLog* part = nullptr;
  engine::GameObject* level = nullptr;
  int frame = 1;

  AimScene();
  // A crosshair with its image, under parent (the scene root without one).
  CountingCrosshair* MakeCrosshair(engine::Transform* parent = nullptr);
  // The colliders exist after one step.
  void Settle() { physics.Simulate(1.0f / 120); }
  game::PlayerData Data(game::CrosshairBase* crosshair);

  Zorvane::FullScreenInputHandler::Pointer& Pointer();
  void Down(engine::Vector2 at);
  void Move(engine::Vector2 at);
  void Up();
  // The screen point of a world point.
  engine::Vector2 OnScreen(engine::Vector3 world) const;
};

// A player of the current weapons with two recording weapons "a" and "b" in
// its list, started at once.
template <class P>
struct PlayerScene : AimScene {
  P* player = nullptr;
  CountingCrosshair* crosshair = nullptr;
  game::WeaponList list;
  std::vector<std::unique_ptr<engine::GameObject>> templates;

  explicit PlayerScene(game::WeaponControlType control, bool fixShootTiming = false) {
    world.time().fixedDeltaTime = 10;
    crosshair = MakeCrosshair();
    for (const char* tag : {"a", "b"}) {
      engine::GameObject* w = world.CreateGameObject(std::string("weapon ") + tag);
      auto* fake = Add<FakeWeapon>(w);
      fake->tag = tag;
      fake->controlType = control;
      templates.push_back(engine::CloneTemplate(w));
      engine::DestroyImmediate(w);
      list.Add(templates.back()->GetComponent<game::WeaponBase019>());
    }
    auto* p = world.CreateGameObject("Player", level->transform());
    player = Add<P>(p);
    player->weaponPoint = world.CreateGameObject("WeaponPoint", p->transform())->transform();
    Settle();
    game::PlayerData data = Data(crosshair);
    data.WeaponList = &list;
    data.FixShootTiming = fixShootTiming;
    player->ManualStart(data);
    Calls().clear();
  }
  void Frame() { player->ManualUpdate(1.0f / 60); }
};

}  // namespace player_fixture
