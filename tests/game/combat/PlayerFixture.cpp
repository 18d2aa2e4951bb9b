/*
 * Builds the scene the player tests drive by hand and turns screen points into pointer events.
 * Construction places the objects and empties the call log; a test then presses, moves or lifts
 * the pointer, runs player frames and searches the log. The log is one static list shared by all
 * scenes, so leftovers from an earlier test would be counted without that clearing.
 */
#include "tests/game/combat/PlayerFixture.h"

#include "engine/core/Fields.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Graphic.h"

namespace player_fixture {

ZV_DEFINE_TYPE(FakeWeapon)
void FakeWeapon::Describe(engine::Fields<FakeWeapon>& f) { f.Field("tag", &FakeWeapon::tag); }
ZV_DEFINE_TYPE(AimLog)
void AimLog::Describe(engine::Fields<AimLog>&) {}
ZV_DEFINE_TYPE(CountingCrosshair)
void CountingCrosshair::Describe(engine::Fields<CountingCrosshair>&) {}

// Matches by substring, and an entry adds at most one: with "a fire 0" and "b fire 0" noted,
// "fire" gives 2 and "a fire" gives 1.
int Count(const std::string& what) {
  int n = 0;
  for (auto& c : Calls()) n += c.find(what) != std::string::npos;
  return n;
}

AimScene::AimScene() {
  camera = world.CreateGameObject("Camera")->AddComponent<engine::Camera>();
  wall = world.CreateGameObject("Wall");
  wall->transform()->SetPosition({0, 0, 10});
  wall->AddComponent<engine::BoxCollider>()->SetSize({40, 40, 0.2f});
  auto* target = world.CreateGameObject("Part");
  // The box spans x 2 to 4 with its near face at z 7.75, ahead of the wall's at 9.9, so a ray
  // straight down +z misses it and meets the wall.
  target->transform()->SetPosition({3, 0, 8});
  target->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.5f});
  part = Add<AimLog>(target);
  input = world.CreateGameObject("Input")->AddComponent<Zorvane::FullScreenInputHandler>();
  level = world.CreateGameObject("Level");
  Calls().clear();
}

CountingCrosshair* AimScene::MakeCrosshair(engine::Transform* parent) {
  auto* go = world.CreateGameObject("Crosshair", parent);
  auto* crosshair = Add<CountingCrosshair>(go);
  crosshair->SetImage(world.CreateGameObject("Image", go->transform())->AddComponent<engine::Image>());
  return crosshair;
}

game::PlayerData AimScene::Data(game::CrosshairBase* crosshair) {
  game::PlayerData data;
  data.Crosshair = crosshair;
  data.MainCamera = camera;
  data.Input = input;
  data.CanCrosshairFollowPoint = true;
  return data;
}

Zorvane::FullScreenInputHandler::Pointer& AimScene::Pointer() {
  return static_cast<Zorvane::FullScreenInputHandler::Pointer&>(input->MainPointer());
}
// The counter goes up before use, so successive presses and moves carry different frame numbers,
// starting with 2.
void AimScene::Down(engine::Vector2 at) { Pointer().OnDown(at, ++frame); }
void AimScene::Move(engine::Vector2 at) { Pointer().Update(at, ++frame); }
void AimScene::Up() { Pointer().OnUp(); }

engine::Vector2 AimScene::OnScreen(engine::Vector3 at) const {
  engine::Vector3 s = camera->WorldToScreenPoint(at);
  return {s.x, s.y};
}

}  // namespace player_fixture
