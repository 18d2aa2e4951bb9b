/*
 * Checks the moving and triggered props of a level by building small worlds in code and running
 * them in fixed steps. Most tests add a component, run for some seconds and compare positions with
 * speed multiplied by time, so the expected numbers follow from the step length. The cart test
 * drives a RailCart that steers the clock of the SplineAnimate on the same object. The light tests
 * share a scene in which a controller watches its direct children and switches the sun.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Light.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "game/combat/PlayerBase.h"
#include "game/flow/Level.h"
#include "game/props/LevelLightController.h"
#include "game/props/Mover.h"
#include "game/props/ObjectTrigger.h"
#include "game/props/RailCart.h"

namespace {

using engine::Vector3;

// Fifty steps make one second.
constexpr float kStep = 0.02f;

// Frames of one fixed step each.
struct StepWorld {
  engine::World world;
  StepWorld() { world.time().fixedDeltaTime = kStep; }
  void Run(float seconds) {
    // The small margin absorbs rounding in the summed time, which could otherwise add a frame.
    // Run(kStep) is exactly one frame and Run(1) is fifty.
    for (float t = 0; t < seconds - 1e-4f; t += kStep) world.Frame(kStep);
  }
};

}  // namespace

// --- Mover -----------------------------------------------------------------------

TEST(MoverTest, GoesToTheLevelsPlayerAtItsSpeedFacingItAndStopsBesideIt) {
  // The drone sits two levels below the Level object, so the search for the player has to climb
  // past Props.
  StepWorld w;
  auto* level = w.world.CreateGameObject("Level");
  level->AddComponent<game::Level>();
  auto* player = w.world.CreateGameObject("Player", level->transform());
  player->AddComponent<game::PlayerBase>();
  player->transform()->SetPosition({3, 0, 4});
  auto* props = w.world.CreateGameObject("Props", level->transform());
  auto* go = w.world.CreateGameObject("Drone", props->transform());
  auto* mover = go->AddComponent<game::Mover>();
  // The player is 5 units away (3, 4, 5), so the drone has gone 2 units after one second along
  // (0.6, 0, 0.8), and three seconds are enough to arrive.
  mover->speed = 2;
  w.Run(1);
  EXPECT_TRUE(mover->IsMoving());
  EXPECT_NEAR(go->transform()->position().magnitude(), 2, 0.05f);
  EXPECT_NEAR(Vector3::Dot(go->transform()->forward(), Vector3(0.6f, 0, 0.8f)), 1, 1e-4f);
  w.Run(2);
  EXPECT_FALSE(mover->IsMoving());
  // Arriving means coming within kArriveDistance, not reaching the exact point.
  EXPECT_LT(Vector3::Distance(go->transform()->position(), {3, 0, 4}), game::Mover::kArriveDistance);
}

TEST(MoverTest, OutsideAnyLevelItCannotFindThePlayerAndStaysPut) {
  StepWorld w;
  // A player does exist, so this shows that the mover looks only inside its own level and not
  // through the whole world.
  w.world.CreateGameObject("Player")->AddComponent<game::PlayerBase>();  // not in a level
  auto* go = w.world.CreateGameObject("Drone");
  engine::LogCounter log;
  auto* mover = go->AddComponent<game::Mover>();
  w.Run(0.5f);
  EXPECT_FALSE(mover->IsMoving());
  EXPECT_EQ(go->transform()->position(), Vector3::zero());
  // The half second is 25 frames, so a warning repeated each frame would be caught.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("not inside a level")) << log.Last();
}

TEST(MoverTest, MoveAndStopFromSceneEventsAndAFastMoverLandsOnItsTarget) {
  StepWorld w;
  auto* go = w.world.CreateGameObject("Crate");
  auto* mover = go->AddComponent<game::Mover>();
  mover->toPlayer = false;
  mover->speed = 100;  // two units a step
  auto* goal = w.world.CreateGameObject("Goal");
  goal->transform()->SetPosition({0, 0, 5});
  w.Run(0.1f);
  EXPECT_EQ(go->transform()->position(), Vector3::zero()) << "no target: nowhere to go";
  mover->Move(goal->transform());
  // Five steps could cover 10 units. After two the crate is at z = 4, and the third must be cut
  // short at 5 instead of going on to 6.
  w.Run(0.1f);
  EXPECT_FALSE(mover->IsMoving());
  EXPECT_EQ(go->transform()->position(), Vector3(0, 0, 5));
  mover->speed = 1;
  goal->transform()->SetPosition({0, 0, 0});
  // The mover ended its move on arrival, so shifting the goal is not enough: Move has to be called
  // again.
  mover->Move(goal->transform());
  w.Run(1);
  mover->Stop();
  const Vector3 stoppedAt = go->transform()->position();
  EXPECT_NEAR(stoppedAt.z, 4, 0.05f);
  // The goal is still about 4 units away, so any movement in this second would mean that Stop did
  // not hold.
  w.Run(1);
  EXPECT_EQ(go->transform()->position(), stoppedAt);
}

// --- MoveInDirection ----------------------------------------------------------------

TEST(MoveInDirectionTest, RisesItsDistanceThenStopsOrShuttlesBetweenItsEnds) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "loop" : "once");
    StepWorld w;
    auto* go = w.world.CreateGameObject("Lift");
    go->transform()->SetPosition({1, 0, 0});
    auto* m = go->AddComponent<game::MoveInDirection>();
    m->moveDirection = {0, 2, 0};
    m->loopMovement = loop;
    w.Run(1);
    EXPECT_NEAR(go->transform()->position().y, 5, 0.05f);
    // The target is measured from where the lift stood at the start, which is why x stays 1.
    EXPECT_EQ(m->targetPosition, Vector3(1, 10, 0));
    w.Run(1.0f);
    EXPECT_NEAR(go->transform()->position().y, 10, 0.1f);
    // One step more than the two seconds of travel, so that the arrival has been handled. A
    // one-way move then switches its component off, while a looping one stays on.
    w.Run(kStep);
    EXPECT_EQ(m->enabled(), loop);
    float lowest = 10, highest = 0;
    // At 5 units a second, four seconds cover 20 units, which is one full trip down and up again.
    // Both ends are therefore visited and recorded.
    for (int i = 0; i < 200; ++i) {  // four more seconds
      w.Run(kStep);
      lowest = std::min(lowest, go->transform()->position().y);
      highest = std::max(highest, go->transform()->position().y);
    }
    if (loop) {
      // A step is 0.1 unit, far more than this tolerance, so the lift must land on its ends
      // exactly and not merely turn near them.
      EXPECT_NEAR(lowest, 0, 1e-4f) << "back at the start";
      EXPECT_NEAR(highest, 10, 1e-4f) << "and never past the end";
    } else {
      EXPECT_FLOAT_EQ(lowest, 10);
      EXPECT_FLOAT_EQ(highest, 10);
    }
  }
}

// A zero direction counts as a finished move: the component switches itself off, as it does after
// a one-way trip.
TEST(MoveInDirectionTest, ADirectionWithNoLengthGoesNowhere) {
  StepWorld w;
  auto* go = w.world.CreateGameObject("Still");
  go->transform()->SetPosition({0, 1, 0});
  auto* m = go->AddComponent<game::MoveInDirection>();
  m->moveDirection = Vector3::zero();
  w.Run(0.5f);
  EXPECT_EQ(go->transform()->position(), Vector3(0, 1, 0));
  EXPECT_FALSE(m->enabled());
}

// --- SplineAnimate and RailCart ------------------------------------------------------

TEST(SplineAnimateTest, PassesThroughItsPointsAtTimesInProportionToTheirDistances) {
  StepWorld w;
  auto* rail = w.world.CreateGameObject("Rail");
  rail->transform()->SetPosition({10, 0, 0});
  auto* cart = w.world.CreateGameObject("Cart", rail->transform());
  auto* spline = cart->AddComponent<game::SplineAnimate>();
  // The stretches are 3 and 4 units long and the duration is 7, so the middle point is due at 3 s.
  // With equal time for each stretch it would come at 3.5 s.
  spline->points = {{0, 0, 0}, {0, 0, 3}, {4, 0, 3}};
  spline->duration = 7;
  struct Case {
    float time;
    Vector3 at;
  };
  for (const Case& c : {Case{0, {0, 0, 0}}, Case{3, {0, 0, 3}}, Case{7, {4, 0, 3}}}) {
    // Evaluate answers in the parent's space, without the rail's offset of 10, and works before
    // Play is called.
    Vector3 p = spline->Evaluate(c.time);
    EXPECT_NEAR(Vector3::Distance(p, c.at), 0, 1e-4f) << c.time;
  }
  spline->Play();
  w.Run(1.5f);
  EXPECT_TRUE(spline->IsPlaying());
  EXPECT_NEAR(spline->ElapsedTime(), 1.5f, 1e-3f);
  EXPECT_NEAR(Vector3::Distance(cart->transform()->position(), Vector3(10, 0, 0) + spline->Evaluate(1.5f)), 0, 1e-4f)
      << "in the rail's space";
  // At an even speed on a straight line z would be 1.5. The lower bound leaves room for the curve
  // through the points.
  EXPECT_GT(cart->transform()->position().z, 1.2f);
  EXPECT_GT(Vector3::Dot(cart->transform()->forward(), {0, 0, 1}), 0.95f) << "faces along the first stretch";
  // This brings the total to 7.5 s, past the duration of 7, so the clock must stop at its end and
  // the cart must rest on the last point.
  w.Run(6);
  EXPECT_FALSE(spline->IsPlaying());
  EXPECT_FLOAT_EQ(spline->ElapsedTime(), 7);
  EXPECT_NEAR(Vector3::Distance(cart->transform()->position(), {14, 0, 3}), 0, 1e-4f);
}

// The end events are named as layouts wire them: a cart on the left branch
// reports onEndAnimationRight, one on the right reports onEndAnimationLeft.
TEST(RailCartTest, TheSwitchSendsTheCartDownItsBranchAndReportsItsEnd) {
  struct Case {
    bool right;
    float endElapsed;
    int rightEnds, leftEnds;
    float rideTime;  // seconds from Play to the end
  };
  // The left ride ends at 2 s on the spline's clock, well before its duration of 4. The right ride
  // runs to 1 s, jumps back to 0.86 and goes on to 3.9, which takes 1 + 3.04 = 4.04 s of real
  // time.
  for (const Case& c : {Case{false, 2.0f, 1, 0, 2.0f}, Case{true, 3.9f, 0, 1, 1.0f + (3.9f - 0.86f)}}) {
    SCOPED_TRACE(c.right ? "right" : "left");
    StepWorld w;
    auto* go = w.world.CreateGameObject("Cart");
    auto* spline = go->AddComponent<game::SplineAnimate>();
    spline->points = {{0, 0, 0}, {0, 0, 4}};
    spline->duration = 4;
    auto* cart = go->AddComponent<game::RailCart>();
    int rightEnds = 0, leftEnds = 0;
    cart->onEndAnimationRight.AddListener([&] { ++rightEnds; });
    cart->onEndAnimationLeft.AddListener([&] { ++leftEnds; });
    w.Run(kStep);
    EXPECT_FLOAT_EQ(cart->SwitchTime(), 1);
    cart->SetRightOrLeft(c.right);
    cart->Play();
    cart->SetRightOrLeft(!c.right);  // ignored while it rides
    EXPECT_EQ(cart->isRight, c.right);
    float rode = 0;
    bool sawJump = false;
    // The limit of ten seconds makes a ride that never ends fail the checks below instead of
    // hanging the test.
    while (spline->IsPlaying() && rode < 10) {
      const float before = spline->ElapsedTime();
      w.Run(kStep);
      rode += kStep;
      // The clock only runs backwards at the jump to the right branch, so a drop marks the frame
      // of the switch. It must not come before 1 s, and it must land on the branch time exactly.
      if (spline->ElapsedTime() < before) {
        sawJump = true;
        EXPECT_FLOAT_EQ(spline->ElapsedTime(), game::RailCart::kRightBranchTime);
        EXPECT_GE(before, 1.0f - 1e-4f);
      }
    }
    EXPECT_EQ(sawJump, c.right);
    EXPECT_EQ(cart->HasSwitched(), c.right);
    EXPECT_NEAR(spline->ElapsedTime(), c.endElapsed, kStep + 1e-4f);
    EXPECT_NEAR(rode, c.rideTime, 2 * kStep);
    // Another fifty frames after the end, so that an end event sent more than once would show in
    // the counts.
    w.Run(1);
    EXPECT_EQ(rightEnds, c.rightEnds);
    EXPECT_EQ(leftEnds, c.leftEnds);
  }
}

// --- ObjectTrigger ---------------------------------------------------------------

TEST(ObjectTriggerTest, FiresOnlyForItsTargetNotForOthersOrTheTargetsChildren) {
  StepWorld w;
  // The listener keeps a reference to the caller's counter, so the counter has to outlive the
  // zone's use.
  auto makeZone = [&](float x, engine::GameObject* target, int& count) {
    auto* zone = w.world.CreateGameObject("Zone");
    zone->transform()->SetPosition({x, 0, 0});
    auto* box = zone->AddComponent<engine::BoxCollider>();
    box->SetTrigger(true);
    box->SetSize({1.5f, 1, 1.5f});
    auto* trigger = zone->AddComponent<game::ObjectTrigger>();
    trigger->target = target;
    trigger->onTrigger.AddListener([&count] { ++count; });
  };
  auto body = [&](const char* name, Vector3 at) {
    auto* go = w.world.CreateGameObject(name);
    go->transform()->SetPosition(at);
    go->AddComponent<engine::Rigidbody>();
    return go;
  };
  auto* ball = body("Ball", {0, 2, 0});
  ball->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  // At x = 0.4 with radius 0.2 the stone stays inside the zone's half width of 0.75, so it crosses
  // the ball's zone without being its target.
  auto* stone = body("Stone", {0.4f, 3, 0});
  stone->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  auto* cart = body("Cart", {5, 2, 0});  // its collider is on a child
  // The body belongs to the cart but the collider to the wheel, so the zone meets the wheel's
  // object, which isn't the target.
  w.world.CreateGameObject("Wheel", cart->transform())->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
  int ballCount = 0, cartCount = 0;
  makeZone(0, ball, ballCount);
  makeZone(5, cart, cartCount);
  for (int i = 0; i < 60; ++i) {
    w.world.Frame(kStep);
    engine::PhysicsScene::Main()->Simulate(kStep);
  }
  // Without these two checks, a count that stayed low could also mean that the body never reached
  // the zone.
  EXPECT_LT(stone->transform()->position().y, 0.5f) << "everything fell through the zones";
  EXPECT_LT(cart->transform()->position().y, 0.5f);
  // One count for the whole fall, not one for each step spent inside.
  EXPECT_EQ(ballCount, 1);
  EXPECT_EQ(cartCount, 0);
}

// --- LevelLightController -----------------------------------------------------------

namespace {

// The world owns all these objects, so the pointers are good only until it destroys them. Without
// a sun, sun stays null and must not be used.
struct LightScene {
  StepWorld w;
  engine::Light* sun = nullptr;
  engine::Light* lamp = nullptr;
  engine::GameObject* controller = nullptr;
  std::vector<engine::GameObject*> children;

  explicit LightScene(bool withSun) {
    if (withSun) sun = w.world.CreateGameObject("Sun")->AddComponent<engine::Light>();
    lamp = w.world.CreateGameObject("Lamp")->AddComponent<engine::Light>();
    // A point light must never be taken for the sun. In the scene without a sun it is the only
    // light there is.
    lamp->type = engine::LightType::Point;
    controller = w.world.CreateGameObject("Lights Out");
    for (const char* name : {"Switch", "Fuse"}) children.push_back(w.world.CreateGameObject(name, controller->transform()));
    w.world.CreateGameObject("Grandchild", children[0]->transform());
    // Added last, when the lights and children it deals with are already in the world.
    controller->AddComponent<game::LevelLightController>();
  }
};

}  // namespace

TEST(LevelLightControllerTest, TheFirstChildSwitchedOffPutsOutTheSunUntilTheControllerGoes) {
  LightScene s(true);
  // The controller gets one frame to mark its children and find the light.
  s.w.Run(kStep);
  for (auto* c : s.children) EXPECT_NE(c->GetComponent<game::MonitoredChild>(), nullptr) << c->name();
  EXPECT_EQ(s.controller->transform()->GetChild(0)->GetChild(0)->gameObject()->GetComponent<game::MonitoredChild>(),
            nullptr) << "direct children only";
  auto* controller = s.controller->GetComponent<game::LevelLightController>();
  EXPECT_EQ(controller->DirectionalLight(), s.sun);
  EXPECT_TRUE(s.sun->enabled());
  // The second child goes first here, so which child it is makes no difference. The sun goes out
  // within the call, with no frame in between.
  s.children[1]->SetActive(false);
  EXPECT_FALSE(s.sun->enabled());
  EXPECT_TRUE(s.lamp->enabled());
  s.sun->SetEnabled(true);  // later switch-offs leave the light alone
  s.children[0]->SetActive(false);
  EXPECT_TRUE(s.sun->enabled());
  // Turned off by hand, because otherwise the final check would hold even if the controller
  // restored nothing.
  s.sun->SetEnabled(false);
  s.w.world.Destroy(s.controller);
  s.w.Run(kStep);
  EXPECT_TRUE(s.sun->enabled()) << "the light comes back with the controller gone";
}

TEST(LevelLightControllerTest, ALevelSwitchedOffThenDestroyedEndsWithTheSunOn) {
  LightScene s(true);
  s.w.Run(kStep);
  // Switching off the parent reaches the watched children too, so it has the same effect as
  // switching off one of them.
  s.controller->SetActive(false);
  EXPECT_FALSE(s.sun->enabled()) << "its children went off with it";
  // The controller is inactive when it is destroyed and still has to give the light back.
  s.w.world.Destroy(s.controller);
  s.w.Run(kStep);
  EXPECT_TRUE(s.sun->enabled());
}

TEST(LevelLightControllerTest, WithoutADirectionalLightItWarnsOnceAndNeverTouchesLighting) {
  // Created before the scene, so that it hears a warning from any point of the setup.
  engine::LogCounter log;
  LightScene s(false);
  s.w.Run(0.1f);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  EXPECT_EQ(log.Last(), "Directional Light が見つかりませんでした。");
  s.children[0]->SetActive(false);
  s.w.world.Destroy(s.controller);
  s.w.Run(kStep);
  // The lamp stays lit through both events that would have changed a sun: a child switched off and
  // the controller destroyed.
  EXPECT_TRUE(s.lamp->enabled());
}
