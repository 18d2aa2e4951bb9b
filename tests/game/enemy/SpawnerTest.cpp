/*
 * Checks the two spawners' delayed copies by stepping a small world in 0.1 s frames and counting
 * the crates directly under the level object. One spawner keeps a single pending spawn, which a
 * new call replaces, and places its copy under the level without being given a parent. The other
 * is handed its parent and lets pending calls run side by side. Fields are set before the first
 * frame, because that frame performs the spawn on start.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/enemy/Spawner.h"
#include "game/flow/Level.h"

namespace {

struct SpawnScene {
  // Declared before the prefab, so it is destroyed after it.
  engine::World world;
  std::unique_ptr<engine::GameObject> prefab;
  engine::GameObject* level = nullptr;
  engine::GameObject* holder = nullptr;

  SpawnScene() {
    world.time().fixedDeltaTime = 10;
    engine::GameObject* live = world.CreateGameObject("Crate");
    prefab = engine::CloneTemplate(live);
    engine::DestroyImmediate(live);
    level = world.CreateGameObject("Level");
    level->AddComponent<game::Level>();
    holder = world.CreateGameObject("Spawner", level->transform());
    holder->transform()->SetPosition({2, 0, 3});
  }
  std::size_t CopiesUnder(engine::Transform* t) const {
    std::size_t n = 0;
    // The spawner is a child of the level too; matching the name leaves it out.
    for (int i = 0; i < t->childCount(); ++i) n += t->GetChild(i)->gameObject()->name() == "Crate";
    return n;
  }
  void Run(float seconds) {
    // The small margin stops rounding in the summed time from adding a frame: 0.5 gives five.
    for (float t = 0; t < seconds - 1e-4f; t += 0.1f) world.Frame(0.1f);
  }
};

}  // namespace

TEST(SpawnerTest, OnePendingSpawnAtMostAndItGoesUnderTheLevel) {
  {
    SCOPED_TRACE("on start");
    SpawnScene s;
    auto* sp = s.holder->AddComponent<game::Spawner024>();
    sp->prefab = s.prefab.get();
    sp->spawnOnStart = true;
    sp->offset = {0, 1, 0};
    int spawned = 0;
    sp->onSpawn.AddListener([&] { ++spawned; });
    s.world.Frame(0.1f);
    EXPECT_EQ(spawned, 1);
    ASSERT_EQ(s.CopiesUnder(s.level->transform()), 1u);
    s.Run(1);
    EXPECT_EQ(spawned, 1);
  }
  {
    SCOPED_TRACE("a later call replaces the pending one");
    SpawnScene s;
    auto* sp = s.holder->AddComponent<game::Spawner024>();
    sp->prefab = s.prefab.get();
    s.world.Frame(0.1f);
    sp->Spawn(2);
    s.Run(0.5f);
    // Called at 0.5 s, so due at 1.5 s: none at 1.4, one at 1.6. The last run passes 2 s, when the
    // replaced call would have fired.
    sp->Spawn(1);
    s.Run(0.9f);
    EXPECT_EQ(s.CopiesUnder(s.level->transform()), 0u);
    s.Run(0.2f);
    EXPECT_EQ(s.CopiesUnder(s.level->transform()), 1u);
    s.Run(2);
    EXPECT_EQ(s.CopiesUnder(s.level->transform()), 1u);
  }
}

TEST(SpawnerTest, EveryCallOfThePlainSpawnerMakesItsOwnCopyAtItsScale) {
  SpawnScene s;
  auto* sp = s.holder->AddComponent<game::Spawner>();
  sp->prefab = s.prefab.get();
  sp->parent = s.level->transform();
  s.world.Frame(0.1f);
  sp->Spawn(1);
  s.Run(0.5f);
  sp->Spawn(1);
  s.Run(0.6f);
  EXPECT_EQ(s.CopiesUnder(s.level->transform()), 1u);
  s.Run(0.5f);
  ASSERT_EQ(s.CopiesUnder(s.level->transform()), 2u);
  // The default scale is zero: a copy is invisible unless the asset sets one.
  EXPECT_EQ(s.level->transform()->GetChild(1)->localScale(), engine::Vector3());
}
