#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/detail/Access.h"
#include "support/PhysicsScenes.h"

using namespace engine;
using physics_detail::Access;

namespace {

struct Nested : zvtest::PhysicsFixture {
  // A chain of balls, each the child of the one before, under a turned and scaled root.
  void Build(Vector3 rootScale) {
    root = world.CreateGameObject("Root");
    root->transform()->SetPositionAndRotation({1, 4, -2}, Quaternion::Euler(10, 20, 30));
    root->transform()->SetLocalScale(rootScale);
    Transform* parent = root->transform();
    for (int i = 0; i < 5; ++i) {
      GameObject* go = world.CreateGameObject("Ball" + std::to_string(i), parent);
      go->transform()->SetPosition(root->transform()->position() + Vector3{1.2f * static_cast<float>(i), 0.3f, 0});
      go->AddComponent<SphereCollider>()->radius = 0.2f;
      bodies.push_back(go->AddComponent<Rigidbody>());
      parent = go->transform();
    }
    Step(1);
    for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i]->SetAngularVelocity({0.5f * static_cast<float>(i), 1, -0.3f});
  }
  // Largest gap between an object's world pose and its Bullet body's.
  float WorstGap() {
    float worst = 0;
    for (Rigidbody* b : bodies) {
      const btTransform& pose = Access::BulletBody(*b)->getWorldTransform();
      worst = std::max(worst, (b->transform()->position() - physics_detail::FromBt(pose.getOrigin())).magnitude());
      const float angle = Quaternion::Angle(b->transform()->rotation(), physics_detail::FromBt(pose.getRotation()));
      worst = std::max(worst, angle * 1e-3f);  // a thousandth of a metre per degree
    }
    return worst;
  }

  GameObject* root = nullptr;
  std::vector<Rigidbody*> bodies;
};

// Children are written and read through their parent bodies' poses of the same pass; the objects
// must still sit exactly on their bodies, with scaled parents too (which take the long way).
TEST(NestedBodiesTest, ObjectsSitOnTheirBodiesUnderAnyParentScale) {
  const Vector3 scales[] = {{1, 1, 1}, {2, 2, 2}, {1, 0.5f, 2}};
  for (Vector3 s : scales) {
    SCOPED_TRACE(ToString(s));
    Nested scene;
    scene.Ground();
    scene.Build(s);
    scene.Step(90);
    EXPECT_LT(scene.WorstGap(), 2e-4f);
    EXPECT_LT(scene.bodies.back()->position().y, 3.5f);  // they fell
  }
}

// Moving the root between steps teleports every body below it, each by the same offset.
TEST(NestedBodiesTest, MovingTheRootCarriesEveryBody) {
  Nested scene;
  scene.Build({1, 1, 1});
  scene.Step(10);
  auto& bodies = scene.bodies;
  std::vector<Vector3> before;
  for (Rigidbody* b : bodies) {
    before.push_back(physics_detail::FromBt(Access::BulletBody(*b)->getWorldTransform().getOrigin()));
  }
  scene.root->transform()->SetPosition(scene.root->transform()->position() + Vector3{5, 0, 0});
  scene.Step(1);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Vector3 now =
        physics_detail::FromBt(Access::BulletBody(*bodies[i])->getWorldTransform().getOrigin());
    EXPECT_NEAR(now.x - before[i].x, 5.0f, 0.05f) << i;
  }
  EXPECT_LT(scene.WorstGap(), 2e-4f);
}

}  // namespace
