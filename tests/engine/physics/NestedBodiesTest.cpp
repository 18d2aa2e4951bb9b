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
      go->AddComponent<SphereCollider>()->SetRadius(0.2f);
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

// Three chains under their own roots; the second chain is then moved, from its first ball down, under
// the last ball of the first, and the third from its second ball down under the first chain's second. The write-back takes each root's bodies as a run of its own, across the
// threads, and a child reads its parent body's pose from the same pass: both must follow the move.
struct Chains : zvtest::PhysicsFixture {
  GameObject* Chain(Vector3 at, std::vector<Rigidbody*>& out) {
    GameObject* top = world.CreateGameObject("Root");
    top->transform()->SetPosition(at);
    Transform* parent = top->transform();
    for (int i = 0; i < 4; ++i) {
      GameObject* go = world.CreateGameObject("Ball" + std::to_string(i), parent);
      go->transform()->SetPosition(at + Vector3{0.6f * static_cast<float>(i), 0, 0});
      go->AddComponent<SphereCollider>()->SetRadius(0.2f);
      out.push_back(go->AddComponent<Rigidbody>());
      parent = go->transform();
    }
    return top;
  }
  Vector3 BodyAt(const Rigidbody* b) const {
    return physics_detail::FromBt(Access::BulletBody(*b)->getWorldTransform().getOrigin());
  }
  float WorstGap() const {
    float worst = 0;
    for (const auto* chain : {&a, &b, &c}) {
      for (Rigidbody* r : *chain) worst = std::max(worst, (r->transform()->position() - BodyAt(r)).magnitude());
    }
    return worst;
  }
  std::vector<Rigidbody*> a, b, c;
};

TEST(NestedBodiesTest, BodiesMovedUnderAnotherRootKeepTheirPosesAndFollowTheirNewParent) {
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    Chains scene;
    scene.physics.SetThreadCount(threads);
    GameObject* rootA = scene.Chain({0, 5, 0}, scene.a);
    scene.Chain({0, 5, 6}, scene.b);
    scene.Chain({0, 5, 12}, scene.c);
    scene.Step(20);  // the runs of the three roots were found and written apart by now
    const std::pair<Rigidbody*, Rigidbody*> moves[] = {{scene.b[0], scene.a[3]}, {scene.c[1], scene.a[1]}};
    std::vector<Vector3> expected;
    for (auto [child, parent] : moves) {
      expected.push_back(scene.BodyAt(child) + child->velocity() * scene.kStep);
      child->transform()->SetParent(parent->transform());  // keeps its world pose
    }
    scene.Step(1);
    // Read through a parent it no longer has, an object would seem moved, and its body would jump.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_LT((scene.BodyAt(moves[i].first) - expected[i]).magnitude(), 0.01f) << i;
    }
    EXPECT_LT(scene.WorstGap(), 2e-4f);
    // Now under the first root: moving that carries the moved bodies along, and the rest stays.
    std::vector<float> x;
    for (const auto* chain : {&scene.a, &scene.b, &scene.c}) {
      for (Rigidbody* r : *chain) x.push_back(scene.BodyAt(r).x);
    }
    rootA->transform()->SetPosition(rootA->transform()->position() + Vector3{5, 0, 0});
    scene.Step(1);
    std::size_t k = 0;
    for (const auto* chain : {&scene.a, &scene.b, &scene.c}) {
      for (Rigidbody* r : *chain) {
        const float shift = r == scene.c[0] ? 0.0f : 5.0f;
        EXPECT_NEAR(scene.BodyAt(r).x - x[k++], shift, 0.05f) << r->gameObject()->name();
      }
    }
    EXPECT_LT(scene.WorstGap(), 2e-4f);
  }
}

// After quiet steps the write-back trusts the parents and roots it last checked, without reading
// the objects. Each change below must still reach it: every object must sit on its body after.
TEST(NestedBodiesTest, ATreeChangedAfterQuietStepsIsReadAgain) {
  struct Case {
    const char* name;
    void (*change)(Chains&, GameObject* rootB);
  };
  const Case cases[] = {
      {"a root scaled", [](Chains&, GameObject* rootB) { rootB->transform()->SetLocalScale({2, 2, 2}); }},
      {"a middle body scaled", [](Chains& s, GameObject*) { s.b[1]->transform()->SetLocalScale({0.5f, 1, 1}); }},
      {"a body made a root", [](Chains& s, GameObject*) { s.b[2]->transform()->SetParent(nullptr); }},
      {"a body moved under a root that is no body",
       [](Chains& s, GameObject*) { s.c[1]->transform()->SetParent(s.world.CreateGameObject("Holder")->transform()); }},
      {"a body gone and another come, the count kept",
       [](Chains& s, GameObject*) {
         DestroyImmediate(s.a[3]->gameObject());
         s.a.pop_back();
         GameObject* go = s.world.CreateGameObject("Late", s.c[3]->transform());
         go->transform()->SetPosition(s.c[3]->transform()->position() + Vector3{0.6f, 0, 0});
         go->AddComponent<SphereCollider>()->SetRadius(0.2f);
         s.c.push_back(go->AddComponent<Rigidbody>());
       }},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      Chains scene;
      scene.physics.SetThreadCount(threads);
      scene.Chain({0, 5, 0}, scene.a);
      GameObject* rootB = scene.Chain({0, 5, 6}, scene.b);
      scene.Chain({0, 5, 12}, scene.c);
      scene.Step(20);
      c.change(scene, rootB);
      scene.Step(3);
      EXPECT_LT(scene.WorstGap(), 2e-4f);
    }
  }
}
