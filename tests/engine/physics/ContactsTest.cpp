/*
 * Runs small physics scenes and checks what contacts report and what queries find. A typical test
 * builds objects in a world, hangs a ContactLog or a small Behaviour on them, advances the
 * simulation by a fixed number of steps and then reads back events, Collision records or
 * positions. Tests that vary a setting or the thread count mostly build a fresh World per case and
 * step its main PhysicsScene directly; the others use the fixture's world. The layer collision
 * matrix, the trigger query flag and the resource root are reached through static calls, so a test
 * that changes them sets them back before it ends.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/core/Log.h"
#include "engine/assets/Resources.h"
#include "engine/scene/Layers.h"
#include "support/PhysicsScenes.h"

using namespace engine;
using zvtest::ContactLog;

namespace {

// The tests get world, physics, Step and builders such as Ground, Ball and Box through this class,
// which adds nothing of its own.
class ContactsTest : public ::testing::Test, public zvtest::PhysicsFixture {};

}  // namespace

TEST_F(ContactsTest, ALandingBodyHearsEnterStayExitWithNormalAndImpulseTowardIt) {
  GameObject* ground = Ground();
  auto* groundLog = ground->AddComponent<ContactLog>();
  GameObject* ball = Ball({0, 1, 0}, 0.25f, 2);
  auto* log = ball->AddComponent<ContactLog>();
  // Stops at the first step that reports the landing, so the checks below see the enter before a
  // stay is added; 240 steps bound the wait if it never comes.
  for (int i = 0; i < 240 && log->Count("enter") == 0; ++i) Step();
  ASSERT_EQ(log->Count("enter"), 1);
  const Collision& hit = log->collisions.front();
  EXPECT_EQ(hit.gameObject, ground);
  // The ground carries no Rigidbody, so the ball's record names its object but has no body. The
  // ground's own record, checked further down, does name the ball's body.
  EXPECT_EQ(hit.rigidbody, nullptr);
  ASSERT_GE(hit.contactCount(), 1);
  // Normals point from the other collider toward this one; the impulse pushes this body up.
  EXPECT_GT(hit.GetContact(0).normal.y, 0.99f);
  EXPECT_NEAR(hit.GetContact(0).point.y, 0, 0.02f);
  EXPECT_GT(hit.impulse.y, 0.5f);
  // From a centre height of 1 m to 0.25 m the ball falls 0.75 m and lands at about sqrt(2 * 9.81 *
  // 0.75) = 3.8 m/s, well clear of this bound.
  EXPECT_GT(hit.relativeVelocity.y, 1.0f);  // the ground is coming up at the ball, seen from the ball
  // The ground hears of it too, from its side.
  ASSERT_EQ(groundLog->Count("enter"), 1);
  EXPECT_LT(groundLog->collisions.front().GetContact(0).normal.y, -0.99f);
  EXPECT_LT(groundLog->collisions.front().impulse.y, -0.5f);
  EXPECT_EQ(groundLog->collisions.front().rigidbody, ball->GetComponent<Rigidbody>());

  Step(30);
  EXPECT_GT(log->Count("stay"), 10);
  // Still one enter after 30 more steps: a contact that lasts must go on as stays and not begin
  // again.
  EXPECT_EQ(log->Count("enter"), 1);
  // Moving the ball 5 m up ends the contact without a bounce or a push, and the exit must follow
  // within two steps.
  ball->transform()->SetPosition({0, 5, 0});
  Step(2);
  EXPECT_EQ(log->Count("exit"), 1);
}

TEST_F(ContactsTest, MessagesReachTheBodysObjectAndTheColliderObjectBelowIt) {
  Ground();
  GameObject* body = world.CreateGameObject("body");
  body->transform()->SetPosition({0, 1, 0});
  auto* rb = body->AddComponent<Rigidbody>();
  (void)rb;
  // The body has no collider of its own; the sphere sits on a child 0.5 m lower and collides on
  // behalf of the parent's Rigidbody. Both objects get a log, since one contact must reach each of
  // them exactly once.
  GameObject* foot = world.CreateGameObject("foot", body->transform());
  foot->transform()->SetLocalPosition({0, -0.5f, 0});
  foot->AddComponent<SphereCollider>()->SetRadius(0.1f);
  auto* bodyLog = body->AddComponent<ContactLog>();
  auto* footLog = foot->AddComponent<ContactLog>();
  Step(120);
  EXPECT_EQ(bodyLog->Count("enter"), 1);
  EXPECT_EQ(footLog->Count("enter"), 1);
  // The record names the collider that touched, which lets a handler on a compound body tell which
  // part was hit.
  EXPECT_EQ(footLog->collisions.front().GetContact(0).thisCollider, foot->GetComponent<SphereCollider>());
}

TEST_F(ContactsTest, TriggersReportAndNeverPush) {
  GameObject* zone = world.CreateGameObject("zone");
  zone->transform()->SetPosition({0, 2, 0});
  auto* box = zone->AddComponent<BoxCollider>();
  // Centred at y 2 and 1 m high, the zone spans 1.5 to 2.5. The ball starts at 4 and falls about
  // 4.9 m in the 120 steps, so it enters and leaves the zone within the run.
  box->SetSize({2, 1, 2});
  box->SetTrigger(true);
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* ball = Ball({0, 4, 0});
  auto* ballLog = ball->AddComponent<ContactLog>();
  Step(120);
  EXPECT_EQ(zoneLog->Count("trigger enter"), 1);
  EXPECT_EQ(zoneLog->Count("trigger exit"), 1);
  EXPECT_GT(zoneLog->Count("trigger stay"), 0);
  EXPECT_EQ(ballLog->Count("trigger enter"), 1);
  EXPECT_EQ(ballLog->triggers.front(), box);
  // A trigger pair must arrive through the trigger messages alone, with no ordinary collision
  // enter beside them.
  EXPECT_EQ(ballLog->Count("enter"), 0);
  // Free fall all the way through.
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -9.81f, 1e-3);
}

TEST_F(ContactsTest, AStaticTriggerAndAStaticColliderSayNothing) {
  Ground();
  // The zone stays where it was created, at the ground's surface, and neither object has a
  // Rigidbody. Two colliders without bodies overlap here, and no event of either kind may come of
  // it.
  GameObject* zone = world.CreateGameObject("zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetTrigger(true);
  auto* log = zone->AddComponent<ContactLog>();
  Step(10);
  EXPECT_TRUE(log->events.empty());
}

TEST_F(ContactsTest, AFastSmallBodyHitsAThinPartWhenContinuous) {
  struct Case {
    CollisionDetectionMode mode;
    bool stopped;
  };
  // The discrete case is expected to go through the part. It shows that the speed really is too
  // high for checks at step ends, so the two continuous cases prove something when they stop.
  const Case cases[] = {{CollisionDetectionMode::Discrete, false},
                        {CollisionDetectionMode::Continuous, true},
                        {CollisionDetectionMode::ContinuousDynamic, true}};
  for (const Case& c : cases) {
    // Each case gets its own world, so a shot or wall from the previous mode can't disturb it.
    // Main() is asked for after the world exists, as it must return that world's scene.
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    GameObject* wall = w.CreateGameObject("part");
    wall->transform()->SetPosition({0, 0, 5});
    wall->AddComponent<BoxCollider>()->SetSize({0.1f, 0.1f, 0.1f});
    GameObject* shot = w.CreateGameObject("shot");
    shot->AddComponent<SphereCollider>()->SetRadius(0.05f);
    auto* rb = shot->AddComponent<Rigidbody>();
    rb->SetMass(0.05f);
    rb->SetUseGravity(false);
    rb->SetCollisionDetectionMode(c.mode);
    auto* log = shot->AddComponent<ContactLog>();
    ps->Simulate(1.0f / 120);
    rb->SetVelocity({0, 0, 200});  // 1.67 m a step against a 0.1 m part
    for (int i = 0; i < 12; ++i) ps->Simulate(1.0f / 120);
    // Twelve steps would carry a free shot 20 m. The part's far face is at z 5.05 and the shot's
    // radius is 0.05, so a centre beyond 5.2 is clear of it on the far side.
    bool passed = shot->transform()->position().z > 5.2f;
    EXPECT_EQ(!passed, c.stopped) << "mode " << static_cast<int>(c.mode) << " z " << shot->transform()->position().z;
    if (c.stopped) {
      EXPECT_GE(log->Count("enter"), 1);
    }
  }
}

TEST_F(ContactsTest, IgnoredLayersPassThroughEachOther) {
  int ghost = 20;
  Physics::IgnoreLayerCollision(0, ghost, true);
  Ground();
  GameObject* ball = Ball({0, 1, 0});
  ball->SetLayer(ghost);
  Step(120);
  // With nothing to stop it the ball falls about 4.9 m in these steps, from 1 to near -3.9; a ball
  // held by the ground would stay above 0.
  EXPECT_LT(ball->transform()->position().y, -1.0f);
  // The matrix outlives this test's world, so the pair is switched back on, and the read below
  // confirms it.
  Physics::IgnoreLayerCollision(0, ghost, false);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(0, ghost));
}

// The three boxes lie along +z, and the ray starts at the origin, so each distance is the centre
// less half the depth: zone 1 - 0.1 = 0.9, near 2 - 0.5 = 1.5, far 6 - 0.5 = 5.5. The test calls
// no step before it queries, so colliders must be found where they were just placed.
TEST_F(ContactsTest, RaysHitTheNearestColliderOfTheMaskedLayersAndSeeTriggersByChoice) {
  GameObject* near = Box({0, 0, 2}, {1, 1, 1}, 1, "near");
  near->GetComponent<Rigidbody>()->SetKinematic(true);
  near->SetLayer(9);
  GameObject* far = world.CreateGameObject("far");
  far->transform()->SetPosition({0, 0, 6});
  far->AddComponent<BoxCollider>();
  GameObject* zone = world.CreateGameObject("zone");
  zone->transform()->SetPosition({0, 0, 1});
  auto* trig = zone->AddComponent<BoxCollider>();
  trig->SetSize({1, 1, 0.2f});
  trig->SetTrigger(true);

  struct Case {
    int mask;
    QueryTriggerInteraction triggers;
    const char* first;
    float distance;
    int all;
  };
  // A mask has one bit per layer, and -1 sets them all. In the third row ~(1 << 9) removes near,
  // which is on layer 9, and Ignore removes the zone, leaving far at 5.5 as the single hit. The
  // last row names a layer nothing is on, so a null name stands for no hit expected.
  const Case cases[] = {
      {-1, QueryTriggerInteraction::UseGlobal, "zone", 0.9f, 3},
      {-1, QueryTriggerInteraction::Ignore, "near", 1.5f, 2},
      {~(1 << 9), QueryTriggerInteraction::Ignore, "far", 5.5f, 1},
      {1 << 9, QueryTriggerInteraction::Collide, "near", 1.5f, 1},
      {1 << 3, QueryTriggerInteraction::Collide, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    bool got = physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, c.mask, c.triggers);
    ASSERT_EQ(got, c.first != nullptr) << c.mask;
    if (got) {
      EXPECT_EQ(hit.collider->gameObject()->name(), c.first);
      EXPECT_NEAR(hit.distance, c.distance, 1e-3);
      EXPECT_NEAR(hit.normal.z, -1, 1e-3);
      EXPECT_NEAR(hit.point.z, c.distance, 1e-3);
    }
    std::vector<RaycastHit> all;
    EXPECT_EQ(physics.RaycastAll({0, 0, 0}, {0, 0, 1}, all, 100, c.mask, c.triggers), c.all) << c.mask;
    // RaycastAll must hand its hits over nearest first; equal distances are allowed.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].distance, all[i].distance);
  }
  RaycastHit hit;
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit, 0.5f));  // too short
  // A call without a trigger argument follows the global flag: with it off, the ray passes the
  // zone at 0.9 and finds near. The flag is turned on again for the tests that follow.
  Physics::SetQueriesHitTriggers(false);
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider->gameObject()->name(), "near");
  Physics::SetQueriesHitTriggers(true);
  EXPECT_EQ(hit.rigidbody, near->GetComponent<Rigidbody>());
}

TEST_F(ContactsTest, SphereOverlapFillsTheCallersBufferWithMaskedColliders) {
  for (int i = 0; i < 5; ++i) {
    GameObject* go = world.CreateGameObject("c" + std::to_string(i));
    go->transform()->SetPosition({0.3f * i, 0, 0});
    go->AddComponent<SphereCollider>()->SetRadius(0.1f);
    // Even indices go to layer 4 and odd ones to layer 5, so a mask of 1 << 5 leaves c1 and c3.
    go->SetLayer(i % 2 == 0 ? 4 : 5);
  }
  std::array<Collider*, 8> big{};
  std::array<Collider*, 2> small{};
  EXPECT_EQ(physics.OverlapSphere({0.6f, 0, 0}, 1.0f, big), 5);
  // The count returned is what was written, not what was found: five spheres overlap, but two
  // slots give 2.
  EXPECT_EQ(physics.OverlapSphere({0.6f, 0, 0}, 1.0f, small), 2);
  EXPECT_EQ(physics.OverlapSphere({0.6f, 0, 0}, 1.0f, big, 1 << 5), 2);
  // The query reaches x 0.15, while c1 at 0.3 with radius 0.1 begins at 0.2, so c0 alone is
  // touched.
  EXPECT_EQ(physics.OverlapSphere({0.0f, 0, 0}, 0.15f, big), 1);
  EXPECT_EQ(big[0]->gameObject()->name(), "c0");
  EXPECT_EQ(physics.OverlapSphere({10, 0, 0}, 1.0f, big), 0);
}

TEST_F(ContactsTest, ASecondPhysicsSceneStepsOnlyWhenTold) {
  Scene* rack = world.CreateScene("Rack");
  // Local physics is turned on while the scene is still empty, before the ball is made in it. New
  // objects go to the active scene, which is why the active scene is switched before each of the
  // two balls.
  rack->SetLocalPhysics(true);
  world.SetActiveScene(rack);
  GameObject* inRack = Ball({0, 5, 0}, 0.25f, 1, "rackBall");
  world.SetActiveScene(world.scenes().front().get());
  GameObject* inMain = Ball({0, 5, 0}, 0.25f, 1, "mainBall");
  PhysicsScene* local = PhysicsScene::Of(rack);
  ASSERT_NE(local, &physics);
  Step(60);
  EXPECT_LT(inMain->transform()->position().y, 4.5f);
  EXPECT_FLOAT_EQ(inRack->transform()->position().y, 5);
  // The same number of steps from the same height must give the same fall, whichever scene ran
  // first. The balls share their start position, yet neither disturbs the other.
  for (int i = 0; i < 60; ++i) local->Simulate(kStep);
  EXPECT_NEAR(inRack->transform()->position().y, inMain->transform()->position().y, 1e-4);
  // Queries see only their own scene.
  RaycastHit hit;
  ASSERT_TRUE(local->Raycast({0, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider->gameObject(), inRack);
}

TEST_F(ContactsTest, PhysicsMessagesCanDestroyObjectsSafely) {
  // A handler that destroys what hit it, during the step.
  class Breaker : public Behaviour {
   public:
    void OnCollisionEnter(const Collision& c) override { Destroy(c.gameObject); }
  };
  GameObject* ground = Ground();
  ground->AddComponent<Breaker>();
  GameObject* ball = Ball({0, 0.5f, 0});
  // The handle reads false once its object is gone, which makes it usable after the destroy where
  // the raw pointer ball is not.
  Handle<GameObject> h(ball);
  for (int i = 0; i < 60; ++i) {
    Step();
    world.Frame(0);
  }
  EXPECT_FALSE(h);
  Step(5);  // and the scene goes on without it
}

TEST_F(ContactsTest, PhysicsMessagesCanAddBodiesAndSwitchTheirOwnObjectOff) {
  // A handler that shatters: it switches its object off and drops new bodies, during the step.
  class Shatter : public Behaviour {
   public:
    std::vector<Handle<GameObject>> pieces;
    void OnCollisionEnter(const Collision&) override {
      // A second enter could arrive before the ground is off; without this guard it would add
      // three more pieces and the size check below would fail.
      if (!pieces.empty()) return;
      for (int i = 0; i < 3; ++i) {
        GameObject* piece = gameObject()->scene()->world()->CreateGameObject("piece");
        piece->transform()->SetPosition({static_cast<float>(i), 2, 0});
        piece->AddComponent<Rigidbody>();
        piece->AddComponent<SphereCollider>()->SetRadius(0.1f);
        pieces.emplace_back(piece);
      }
      gameObject()->SetActive(false);
    }
  };
  GameObject* ground = Ground();
  auto* shatter = ground->AddComponent<Shatter>();
  Ball({0, 0.5f, 0});
  for (int i = 0; i < 60 && shatter->pieces.empty(); ++i) {
    Step();
    world.Frame(0);
  }
  ASSERT_EQ(shatter->pieces.size(), 3u);
  // Thirty steps are a quarter of a second, in which a piece falls about 0.3 m: from 2 to near
  // 1.7, under the 1.9 checked.
  Step(30);  // the new bodies join the next step and fall
  for (const auto& p : shatter->pieces) {
    ASSERT_TRUE(p);
    EXPECT_LT(p->transform()->position().y, 1.9f);
  }
}

// Each contact has the same material on both sides, so the outcome doesn't hang on how two
// different values are combined: 0 with 0 stays 0 and 1 with 1 stays 1, whether multiplied,
// averaged or compared. The box shows friction and the ball shows bounciness.
TEST_F(ContactsTest, MaterialsSetFrictionAndBouncinessOfAContact) {
  struct Case {
    float friction, bounciness;
    bool slides, bounces;
  };
  const Case cases[] = {{0, 0, true, false}, {1, 0, false, false}, {0, 1, true, true}};
  for (const Case& c : cases) {
    World w;
    PhysicsScene* ps = PhysicsScene::Main();
    PhysicMaterial mat;
    mat.dynamicFriction = mat.staticFriction = c.friction;
    mat.bounciness = c.bounciness;
    GameObject* g = w.CreateGameObject("ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    auto* gc = g->AddComponent<BoxCollider>();
    gc->SetSize({100, 1, 100});
    gc->SetMaterial(&mat);
    // A box sliding at 3 m/s, and a ball dropped from 1 m.
    GameObject* box = w.CreateGameObject("box");
    box->transform()->SetPosition({0, 0.25f, 0});
    auto* bc = box->AddComponent<BoxCollider>();
    bc->SetSize({0.5f, 0.5f, 0.5f});
    bc->SetMaterial(&mat);
    auto* brb = box->AddComponent<Rigidbody>();
    GameObject* ball = w.CreateGameObject("ball");
    ball->transform()->SetPosition({10, 1.25f, 0});
    auto* sc = ball->AddComponent<SphereCollider>();
    sc->SetRadius(0.25f);
    sc->SetMaterial(&mat);
    ball->AddComponent<Rigidbody>();
    ps->Simulate(kStep);
    brb->SetVelocity({3, 0, 0});
    float highestAfterBounce = 0;
    bool landed = false;
    for (int i = 0; i < 120; ++i) {
      ps->Simulate(kStep);
      float y = ball->transform()->position().y;
      if (y < 0.3f) landed = true;
      // Heights count only after the landing; otherwise the start at 1.25 would pass for a bounce.
      // The 1 m drop takes about 0.45 s and a full bounce as long again, so its top falls within
      // the 120 steps.
      if (landed) highestAfterBounce = std::max(highestAfterBounce, y);
    }
    // With friction 1 the box slows by about 9.81 m/s each second, so its 3 m/s are gone after
    // some 0.3 s; without friction it must keep nearly all of its speed.
    EXPECT_EQ(brb->velocity().x > 2.5f, c.slides) << c.friction << " " << c.bounciness;
    EXPECT_EQ(highestAfterBounce > 0.9f, c.bounces) << c.friction << " " << c.bounciness << " " << highestAfterBounce;
  }
}

TEST_F(ContactsTest, AConvexMeshColliderCollidesAndABadOneSaysSo) {
  Ground();
  GameObject* rock = world.CreateGameObject("rock");
  rock->transform()->SetPosition({0, 2, 0});
  auto* mesh = rock->AddComponent<MeshCollider>();
  // The eight corners of a box 0.6 by 0.4 by 0.6 around the origin, so at rest on its base the
  // centre is 0.2 above the ground.
  std::vector<Vector3> corners;
  for (float x : {-0.3f, 0.3f}) {
    for (float y : {-0.2f, 0.2f}) {
      for (float z : {-0.3f, 0.3f}) corners.push_back({x, y, z});
    }
  }
  mesh->SetPoints(corners);
  rock->AddComponent<Rigidbody>();
  Step(240);
  EXPECT_NEAR(rock->transform()->position().y, 0.2f, 0.01f);  // resting on its base

  // Made after the rock has settled, so the message looked for below can't come from the valid
  // mesh.
  LogCounter log;
  GameObject* flat = world.CreateGameObject("flat");
  flat->transform()->SetPosition({3, 2, 0});
  // Three points span a triangle with no volume, which can't make a convex solid. The collider
  // must name its object in the log and leave the body without a shape, so it falls past the
  // ground.
  flat->AddComponent<MeshCollider>()->SetPoints({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  flat->AddComponent<Rigidbody>();
  Step(120);
  EXPECT_TRUE(log.Saw("\"flat\""));
  EXPECT_LT(flat->transform()->position().y, -1.0f);  // nothing to stand on
}

TEST_F(ContactsTest, TheLayerTableSetsTheCollisionMatrix) {
  std::string previous = Resources::Root();
  Resources::SetRoot(std::string(ZV_TEST_FIXTURES_DIR) + "/assets");
  // The layer names are loaded before the physics settings, because the collision table refers to
  // layers by name. The log counter starts in between and so hears the physics load.
  LayerMask::LoadSettings();
  LogCounter log;
  Physics::LoadSettings();
  int player = LayerMask::NameToLayer("Player"), shot = LayerMask::NameToLayer("Projectile");
  EXPECT_EQ(player, 8);
  EXPECT_EQ(shot, 9);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(player, shot));
  // The matrix is symmetric: a pair ignored one way round is ignored the other way too. A layer
  // can also ignore itself, as shot does and player does not.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(shot, player));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(shot, shot));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(player, player));
  EXPECT_TRUE(log.Saw("unknown layer"));  // "Nowhere" is named and skipped
  // Put things back for the other tests.
  Physics::IgnoreLayerCollision(player, shot, false);
  Physics::IgnoreLayerCollision(shot, shot, false);
  Resources::SetRoot(previous);
  LayerMask::LoadSettings();
}

TEST_F(ContactsTest, ReceiversFoundOnceFollowTheObjectsComponentsAsTheyChange) {
  GameObject* ground = Ground();
  // A wall of many parts that take no messages: they cost nothing per contact.
  for (int i = 0; i < 400; ++i) ground->AddComponent<BoxCollider>()->SetSize({0.01f, 0.01f, 0.01f});
  GameObject* ball = Ball({0, 0.3f, 0}, 0.25f, 2);
  Step(30);
  // A listener added while the ball rests hears it from the next step on,
  // the first time as a contact that began.
  auto* late = ground->AddComponent<ContactLog>();
  Step(5);
  // Of the five steps one brings the enter and the rest can bring stays, so the bound of three
  // leaves one step of slack.
  EXPECT_EQ(late->Count("enter"), 1);
  EXPECT_GE(late->Count("stay"), 3);
  // Switched off, it hears nothing; destroyed and replaced, only the new one hears.
  late->SetEnabled(false);
  const int stays = late->Count("stay");
  Step(5);
  EXPECT_EQ(late->Count("stay"), stays);
  // Destroyed at once and not at a later frame, so the old log is gone before its replacement is
  // added to the same object.
  world.DestroyImmediate(late);
  auto* fresh = ground->AddComponent<ContactLog>();
  Step(5);
  EXPECT_GE(fresh->Count("stay") + fresh->Count("enter"), 4);
  (void)ball;
}

TEST_F(ContactsTest, AListenerThatOnlyHearsTheStartLeavesTheRestingContactToThoseThatHearIt) {
  // Only the start of a contact, as a bone's hit sound.
  class Starts : public Behaviour {
   public:
    int enters = 0;
    void OnCollisionEnter(const Collision&) override { ++enters; }
  };
  // Two balls side by side on their own grounds: the full listener on the ball, or on the ground.
  struct Case {
    const char* name;
    bool logOnBall;
    GameObject* ball = nullptr;
    Starts* ballStarts = nullptr;
    Starts* groundStarts = nullptr;
    ContactLog* log = nullptr;
  };
  std::array<Case, 2> cases{Case{"full listener on the ball", true}, Case{"full listener on the ground", false}};
  float x = -3;
  for (Case& c : cases) {
    GameObject* ground = world.CreateGameObject("Ground");
    ground->transform()->SetPosition({x, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({2, 1, 2});
    c.ball = Ball({x, 0.3f, 0});
    c.ballStarts = c.ball->AddComponent<Starts>();
    c.groundStarts = ground->AddComponent<Starts>();
    // Every ball and ground has a Starts, and one side of each pair also has the full log. The
    // pairs stand 6 m apart on grounds 2 m wide, so they can't touch each other.
    c.log = (c.logOnBall ? c.ball : ground)->AddComponent<ContactLog>();
    x += 6;
  }
  Step(60);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float up = c.logOnBall ? 1.0f : -1.0f;  // normals point toward the log's side
    EXPECT_EQ(c.ballStarts->enters, 1);
    EXPECT_EQ(c.groundStarts->enters, 1);
    ASSERT_EQ(c.log->Count("enter"), 1);
    // Out of 60 steps this leaves at most 19 for the fall and the enter, so the stays must come
    // step after step without gaps.
    ASSERT_GT(c.log->Count("stay"), 40);
    // Every resting step still carries its points and its push.
    for (std::size_t i = 1; i < c.log->collisions.size(); ++i) {
      // Index 0 is the enter; from 1 on the records are stays.
      const Collision& stay = c.log->collisions[i];
      ASSERT_GE(stay.contactCount(), 1) << "step " << i;
      EXPECT_GT(stay.GetContact(0).normal.y * up, 0.99f) << "step " << i;
      EXPECT_GT(stay.impulse.y * up, 0) << "step " << i;
    }
    c.log->SetEnabled(false);
  }
  // Switched off for a while and back on, it hears the resting contact with its points again.
  Step(5);
  std::array<std::size_t, 2> before{};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    before[k] = cases[k].log->collisions.size();
    cases[k].log->SetEnabled(true);
  }
  Step(5);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    Case& c = cases[k];
    SCOPED_TRACE(c.name);
    // Exactly one record per step after the log is switched back on, with none missed on the first
    // step and none delivered twice.
    ASSERT_EQ(c.log->collisions.size(), before[k] + 5);
    EXPECT_GE(c.log->collisions.back().contactCount(), 1);
    c.ball->transform()->SetPosition(c.ball->transform()->position() + Vector3(0, 5, 0));
  }
  // Lifted away: the end reaches the full listener, and the start is not heard again.
  Step(2);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One exit in total also means that switching the log off and on earlier did not report an end
    // while the ball was still resting.
    EXPECT_EQ(c.log->Count("exit"), 1);
    EXPECT_EQ(c.ballStarts->enters, 1);
  }
}

TEST_F(ContactsTest, AChangeMadeByAHandlerReachesTheMessagesLaterInTheSameStep) {
  // On its resting contact, the first ball switches the second ball's body off.
  class SwitchOff : public Behaviour {
   public:
    Rigidbody* target = nullptr;
    void OnCollisionStay(const Collision&) override {
      if (target) target->SetEnabled(false);
      // Cleared after the first message, so the switch happens once, in the step the test arms it
      // for.
      target = nullptr;
    }
  };
  GameObject* ground = Ground();
  auto* log = ground->AddComponent<ContactLog>();
  GameObject* first = Ball({-1, 0.3f, 0});
  auto* switchOff = first->AddComponent<SwitchOff>();
  GameObject* second = Ball({1, 0.3f, 0});
  Step(30);
  ASSERT_GT(log->Count("stay"), 0);
  // The second ball's contact ends in the step whose first message switches its body off:
  // the end is told of a collider without a body, and every step before knew the body.
  for (const Collision& c : log->collisions) {
    if (c.gameObject == second) {
      ASSERT_EQ(c.rigidbody, second->GetComponent<Rigidbody>());
    }
  }
  const std::size_t before = log->collisions.size();
  // Armed only after the balls have settled. In the next step first's stay turns off second's
  // body, while second, lifted to y 5, ends its own contact; the exit sent later in that step must
  // already show the change.
  switchOff->target = second->GetComponent<Rigidbody>();
  second->transform()->SetPosition({1, 5, 0});
  Step();
  int ends = 0;
  for (std::size_t i = before; i < log->collisions.size(); ++i) {
    // One index reads both lists, so entry i of events and entry i of collisions must belong to
    // the same message.
    if (log->events[i] != "exit") continue;
    ++ends;
    EXPECT_EQ(log->collisions[i].gameObject, second);
    EXPECT_EQ(log->collisions[i].rigidbody, nullptr);
  }
  EXPECT_EQ(ends, 1);
}

TEST_F(ContactsTest, AListenerSwitchedOnByAJointBreakHearsItsContactInThatStepOnAnyThreadCount) {
  // A joint that breaks switches on the listener of a box resting on a ground nobody listens to.
  class SwitchOn : public Behaviour {
   public:
    Behaviour* target = nullptr;
    int steps = 0;
    int brokeAt = -1;
    void OnJointBreak(float) override {
      // Records the step number the loop last wrote to steps, which ties the break to the step in
      // which the log first hears something.
      brokeAt = steps;
      target->SetEnabled(true);
    }
  };
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    World w;
    PhysicsScene& ps = *PhysicsScene::Main();
    ps.SetThreadCount(threads);
    GameObject* ground = w.CreateGameObject("ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    GameObject* box = w.CreateGameObject("box");
    box->transform()->SetPosition({0, 0.25f, 0});
    box->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    box->AddComponent<Rigidbody>();
    auto* log = box->AddComponent<ContactLog>();
    log->SetEnabled(false);
    GameObject* lamp = w.CreateGameObject("lamp");
    // The lamp stays inactive while its collider, body, joint and listener are put together, and
    // is switched on as a whole.
    lamp->SetActive(false);
    lamp->transform()->SetPosition({6, 3, 0});
    lamp->AddComponent<SphereCollider>()->SetRadius(0.2f);
    auto* lampBody = lamp->AddComponent<Rigidbody>();
    lamp->AddComponent<FixedJoint>()->SetBreakForce(20);
    auto* switchOn = lamp->AddComponent<SwitchOn>();
    switchOn->target = log;
    lamp->SetActive(true);
    int heardAt = -1;
    for (int i = 0; i < 60 && heardAt < 0; ++i) {
      if (i == 30) lampBody->SetMass(10);  // from this step on the joint carries about 98 N
      switchOn->steps = i;
      ps.Simulate(kStep);
      if (!log->events.empty()) heardAt = i;
    }
    EXPECT_GE(switchOn->brokeAt, 30);
    // The box has been resting since long before the break, and its log comes on in the middle of
    // the step. The message must still arrive in that same step, not one later, and the result
    // must be equal with 1, 2 and 8 threads.
    EXPECT_EQ(heardAt, switchOn->brokeAt);
    ASSERT_FALSE(log->events.empty());
    EXPECT_EQ(log->events.front(), "enter");
  }
}

TEST_F(ContactsTest, ASceneWithoutListenersStartsTellingOnceOneComesInAnyWay) {
  // A ball rests on a ground and nothing listens, long enough for the scene to stop looking;
  // then a listener comes in, each way one can, and hears the contact begin.
  struct Scene {
    // The case functions are stored as plain function pointers, so their lambdas can't capture;
    // all they need reaches them through this struct.
    World& world;
    GameObject* ground;
    GameObject* ball;
  };
  struct Case {
    const char* name;
    // Made before the resting steps; returns the listener to watch.
    ContactLog* (*prepare)(Scene&);
    // Runs after the resting steps, on the listener that prepare returned or, when that was null,
    // on the one the loop has just added to the ground.
    void (*bringIn)(Scene&, ContactLog*);
  };
  const Case cases[] = {
      {"added to the ground", [](Scene&) -> ContactLog* { return nullptr; },
       [](Scene&, ContactLog*) {}},
      {"switched on",
       [](Scene& s) {
         auto* log = s.ground->AddComponent<ContactLog>();
         log->SetEnabled(false);
         return log;
       },
       [](Scene&, ContactLog* log) { log->SetEnabled(true); }},
      {"on a ball made active",
       [](Scene& s) {
         GameObject* other = s.world.CreateGameObject("other");
         other->SetActive(false);
         other->transform()->SetPosition({2, 0.25f, 0});
         other->AddComponent<SphereCollider>()->SetRadius(0.25f);
         other->AddComponent<Rigidbody>();
         return other->AddComponent<ContactLog>();
       },
       [](Scene&, ContactLog* log) { log->gameObject()->SetActive(true); }},
      {"on a body that gets a collider",
       [](Scene& s) {
         // A body with nothing to touch with, held up where it will rest on the ground.
         GameObject* holder = s.world.CreateGameObject("holder");
         holder->transform()->SetPosition({2, 0.25f, 0});
         // Without gravity the body keeps its height of 0.25 through the resting steps. The sphere
         // of radius 0.25 added later then touches the ground's top at y 0 straight away.
         holder->AddComponent<Rigidbody>()->SetUseGravity(false);
         return holder->AddComponent<ContactLog>();
       },
       [](Scene&, ContactLog* log) { log->gameObject()->AddComponent<SphereCollider>()->SetRadius(0.25f); }},
  };
  for (int threads : {1, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      World w;
      PhysicsScene& ps = *PhysicsScene::Main();
      ps.SetThreadCount(threads);
      GameObject* ground = w.CreateGameObject("ground");
      ground->transform()->SetPosition({0, -0.5f, 0});
      ground->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
      GameObject* ball = w.CreateGameObject("ball");
      ball->transform()->SetPosition({0, 0.25f, 0});
      ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
      ball->AddComponent<Rigidbody>();
      Scene scene{w, ground, ball};
      ContactLog* log = c.prepare(scene);
      for (int i = 0; i < 30; ++i) ps.Simulate(kStep);
      if (log) {
        // Whatever was prepared must have been silent so far; an earlier event would mean the
        // scene was not without active listeners while it rested.
        ASSERT_TRUE(log->events.empty());
      } else {
        log = ground->AddComponent<ContactLog>();
      }
      c.bringIn(scene, log);
      for (int i = 0; i < 3; ++i) ps.Simulate(kStep);
      ASSERT_FALSE(log->events.empty());
      EXPECT_EQ(log->events.front(), "enter");
      // The contact must be told as newly begun even where the ball had long been resting, and
      // begun once, not again in each of the three steps.
      EXPECT_EQ(log->Count("enter"), 1);
    }
  }
}
