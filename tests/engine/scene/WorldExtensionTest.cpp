// Per-world state of subsystems: one of each type, made on first use, and
// destroyed with the world after its scenes, newest first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

struct First {
  ~First() { Log().push_back("~First"); }
  int value = 0;
};

struct Second {
  ~Second() { Log().push_back("~Second"); }
};

// Asks for another extension while it is being made.
struct Asker {
  Asker() { World::Current()->Extension<First>().value = 7; }
  ~Asker() { Log().push_back("~Asker"); }
};

// Scene objects may use the world's extensions until they are gone.
class UsesFirst : public Component {
  ZV_TYPE(UsesFirst, Component)

 public:
  ~UsesFirst() override {
    const bool seen = World::Current() && World::Current()->FindExtension<First>();
    Log().push_back(seen ? "~UsesFirst with First" : "~UsesFirst without First");
  }
};

ZV_DEFINE_TYPE(UsesFirst)
void UsesFirst::Describe(Fields<UsesFirst>&) {}

TEST(WorldExtensionTest, OneOfEachTypePerWorldMadeOnFirstUse) {
  World world;
  EXPECT_EQ(world.FindExtension<First>(), nullptr);
  First& first = world.Extension<First>();
  first.value = 3;
  EXPECT_EQ(&world.Extension<First>(), &first);
  EXPECT_EQ(world.FindExtension<First>(), &first);
  EXPECT_EQ(world.FindExtension<Second>(), nullptr);
  EXPECT_NE(static_cast<void*>(&world.Extension<Second>()), static_cast<void*>(&first));
  {
    World other;
    EXPECT_EQ(other.FindExtension<First>(), nullptr);
    EXPECT_NE(&other.Extension<First>(), &first);
  }
  EXPECT_EQ(world.Extension<First>().value, 3);
}

TEST(WorldExtensionTest, DestroyedAfterTheScenesNewestFirst) {
  Log().clear();
  {
    World world;
    world.Extension<Second>();
    // First is made inside Asker's constructor, so it is the older of the two.
    world.Extension<Asker>();
    EXPECT_EQ(world.Extension<First>().value, 7);
    world.CreateGameObject("user")->AddComponent<UsesFirst>();
    EXPECT_TRUE(Log().empty());
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"~UsesFirst with First", "~Asker", "~First", "~Second"}));
}

}  // namespace
}  // namespace engine
