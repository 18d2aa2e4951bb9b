// Objects moved to the "DontDestroyOnLoad" scene outlive a scene loaded alone.
#include <gtest/gtest.h>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

TEST(DontDestroyOnLoadTest, KeptRootsSurviveASingleSceneLoadAndOthersGo) {
  const std::string previous = Resources::Root();
  // The "Game" scene is loaded from the fixture assets.
  Resources::SetRoot(std::string(ZV_TEST_FIXTURES_DIR) + "/assets");
  {
    // The inner block destroys the world before the old root is restored.
    World world;
    GameObject* kept = world.CreateGameObject("Kept");
    world.CreateGameObject("Child", kept->transform());
    // Handles turn false once their object is destroyed, so they can be tested after the load,
    // unlike raw pointers.
    Handle<GameObject> keptHandle = kept;
    Handle<GameObject> gone = world.CreateGameObject("Gone");
    world.DontDestroyOnLoad(kept);
    EXPECT_EQ(kept->scene()->name(), World::kDontDestroyOnLoadScene);
    EXPECT_EQ(kept->transform()->GetChild(0)->gameObject()->scene(), kept->scene());

    LogCounter log;
    ASSERT_NE(SceneManager::LoadScene("Game"), nullptr);
    // The old objects only have to be gone after a full frame, not when LoadScene returns.
    world.Frame(0.02f);
    EXPECT_TRUE(keptHandle);
    EXPECT_FALSE(gone);
    EXPECT_EQ(world.activeScene()->name(), "Game");

    // Only roots can be kept.
    world.DontDestroyOnLoad(kept->transform()->GetChild(0)->gameObject());
    // The counter was started before the load, so the load itself must not warn either.
    EXPECT_EQ(log.Count(LogType::Warning), 1);
  }
  Resources::SetRoot(previous);
}

}  // namespace
}  // namespace engine
