/*
 * Steps one fixed scene 480 times and compares a hash of where everything ends with a pinned
 * constant, once on one physics thread and once on eight. The scene is built whole, in a fixed
 * order, by its constructor; after that the test alternates between setting the drive targets for
 * step i and simulating that step. Nothing in the scene depends on a clock or a random number, so
 * a changed hash means the simulation itself moved differently.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/physics/detail/Access.h"
#include "support/PhysicsScenes.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 120.0f;

// A fixed small scene: three driven figures whose targets sway, a pile of
// boxes and a hanging chain, all on one floor.
class PinnedScene {
 public:
  explicit PinnedScene(World& w) {
    GameObject* floor = w.CreateGameObject("floor");
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    for (int i = 0; i < 3; ++i) Figure(w, {-3.0f + 1.5f * static_cast<float>(i), 0, 2});
    for (int i = 0; i < 12; ++i) {
      GameObject* box = w.CreateGameObject("box" + std::to_string(i));
      // Columns repeat every three boxes while the height keeps rising: box 4 starts at x 0.3, y
      // 2.5, turned by 28 and 44 degrees.
      box->transform()->SetPosition({0.3f * static_cast<float>(i % 3), 0.3f + 0.55f * static_cast<float>(i), -2});
      box->transform()->SetRotation(Quaternion::Euler(7.0f * static_cast<float>(i), 11.0f * static_cast<float>(i), 0));
      box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
      box->AddComponent<Rigidbody>()->SetMass(2);
    }
    Rigidbody* previous = nullptr;
    for (int i = 0; i < 6; ++i) {
      GameObject* link = w.CreateGameObject("link" + std::to_string(i));
      // Kept inactive until collider, body and joint are all set, so the link becomes active with
      // its full limits.
      link->SetActive(false);
      link->transform()->SetPosition({4, 4.0f - 0.4f * static_cast<float>(i), 0.1f * static_cast<float>(i)});
      link->AddComponent<CapsuleCollider>()->SetHeight(0.4f);
      link->GetComponent<CapsuleCollider>()->SetRadius(0.08f);
      auto* rb = link->AddComponent<Rigidbody>();
      auto* j = link->AddComponent<ConfigurableJoint>();
      // Null for the first link, which has no link above it; each later one is tied to the body
      // made just before.
      j->SetConnectedBody(previous);
      // Half the capsule's height, so its top end. Link 1 is at y 3.6 and its anchor at 3.8, level
      // with the bottom of link 0.
      j->SetAnchor({0, 0.2f, 0});
      j->SetXMotion(ConfigurableJointMotion::Locked);
      j->SetYMotion(ConfigurableJointMotion::Locked);
      j->SetZMotion(ConfigurableJointMotion::Locked);
      j->SetAngularXMotion(ConfigurableJointMotion::Limited);
      j->SetLowAngularXLimit({.limit = -30});
      j->SetHighAngularXLimit({.limit = 45});
      j->SetAngularYMotion(ConfigurableJointMotion::Limited);
      j->SetAngularZMotion(ConfigurableJointMotion::Limited);
      j->SetAngularYLimit({.limit = 35});
      j->SetAngularZLimit({.limit = 35});
      link->SetActive(true);
      previous = rb;
    }
  }

  // The figures' drives follow a sway that depends on the step only.
  void Sway(int step) {
    // Each drive is one radian of phase ahead of the one before: at step 0 drive 0 aims at 0
    // degrees and drive 1 at about 21 around x and 10.5 around y.
    const float t = static_cast<float>(step) * kDt;
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      const float a = 25.0f * std::sin(3.0f * t + static_cast<float>(i));
      physics_detail::Access::SetTargetRotationAsGiven(*drives_[i], Quaternion::Euler(a, 0.5f * a, 0));
    }
  }

 private:
  void Figure(World& w, Vector3 at) {
    struct Bone {
      const char* name;
      // Index into bones, or -1 for none. A parent must be listed before its children, because
      // made is filled in the same order and read by this index.
      int parent;
      Vector3 center;
      float radius, height;
    };
    const Bone bones[] = {{"hip", -1, {0, 0.9f, 0}, 0.12f, 0.3f},   {"chest", 0, {0, 1.25f, 0}, 0.13f, 0.45f},
                          {"head", 1, {0, 1.62f, 0}, 0.1f, 0.24f},  {"legL", 0, {-0.1f, 0.45f, 0}, 0.07f, 0.8f},
                          {"legR", 0, {0.1f, 0.45f, 0}, 0.07f, 0.8f}};
    std::vector<Rigidbody*> made;
    for (const Bone& b : bones) {
      GameObject* go = w.CreateGameObject(b.name);
      go->SetActive(false);
      go->transform()->SetPosition(at + b.center);
      auto* cap = go->AddComponent<CapsuleCollider>();
      cap->SetRadius(b.radius);
      cap->SetHeight(b.height);
      auto* rb = go->AddComponent<Rigidbody>();
      rb->SetMass(6);
      if (b.parent >= 0) {
        // At the end of the bone toward its parent.
        const bool parentAbove = bones[b.parent].center.y > b.center.y;
        // The leg's centre (0.45) is below the hip's (0.9), so its anchor is 0.4 up, at its top;
        // the chest is above the hip and gets -0.225, its bottom.
        drives_.push_back(zvtest::AddLimbJoint(go, made[static_cast<std::size_t>(b.parent)],
                                               {0, (parentAbove ? 0.5f : -0.5f) * b.height, 0}, {-40, 60, 30, 30},
                                               {600, 20, 1e6f}));
      }
      go->SetActive(true);
      made.push_back(rb);
    }
  }

  // Four for each figure, in the order made, which also sets their phase in the sway. The objects
  // belong to the World, so it must outlive any call that sways them.
  std::vector<ConfigurableJoint*> drives_;
};

std::string Hex(std::uint64_t v) {
  char s[32];
  std::snprintf(s, sizeof s, "0x%016" PRIx64, v);
  return s;
}

}  // namespace

// The poses of a fixed scene after four seconds. Update the constant
// deliberately, and only when the physics is meant to move differently.
TEST(PoseHashTest, AFixedSceneEndsInThePinnedPoses) {
  struct Case {
    int threads;  // the physics threads stepping the scene
    std::uint64_t hash;
  };
  // Both rows hold the same constant: the thread count must not change a single pose.
  const Case cases[] = {{1, 0x4d1856261113fa82ull}, {8, 0x4d1856261113fa82ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    ps->SetThreadCount(c.threads);
    // Stops here if the count was not taken up, or the row would pass without having tested that
    // many threads.
    ASSERT_EQ(ps->threadCount(), c.threads);
    PinnedScene scene(w);
    for (int i = 0; i < 480; ++i) {
      scene.Sway(i);
      ps->Simulate(kDt);
    }
    // 33 bodies; the floor has a collider but no Rigidbody and is not counted.
    EXPECT_EQ(ps->bodyCount(), 3 * 5 + 12 + 6);
    // Compared as text so that a failure prints the new hash in the form the constant is written
    // in.
    EXPECT_EQ(Hex(ps->PoseHash()), Hex(c.hash));
  }
}
