/*
 * Exercises camera control on a small scene built from real game objects. Starting a controller
 * ties it to a camera and gathers its targets; from then on each update eases a gaze point towards
 * the mean of the active targets and turns the view to it. The brain on the main camera picks
 * which controller updates, while shakes advance in the world's own frame step. Tests therefore
 * set pose, damping and gaze mode first, then start the controller, then step frames, and read the
 * outcome from the camera or the gaze.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "game/camera/CameraController.h"
#include "game/camera/CameraControllerBrain.h"
#include "game/camera/CameraShake.h"
#include "game/camera/CameraTarget.h"
#include "support/FixtureAssets.h"

using namespace engine;
using game::CameraController016;
using game::CameraControllerBase;
using game::CameraControllerBrain;
using game::CameraGazeMode;
using game::CameraShake;
using game::CameraShakeSetting;
using game::CameraTarget016;
using game::CameraTargetBase;

namespace {

// Compares each component separately. An eps of 0 demands exact equality, which the shake tests
// use to show that an offset has ended and is not merely small.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A main camera with a brain, a level root holding targets, and a
// controller at the origin looking along +z.
class CameraRig : public ::testing::Test {
 protected:
  // The controller is created but left unstarted, so each test can still set its pose and settings
  // before they take effect.
  void SetUp() override {
    GameObject* camObject = world.CreateGameObject("Main Camera");
    camera = camObject->AddComponent<Camera>();
    brain = camObject->AddComponent<CameraControllerBrain>();
    level = world.CreateGameObject("Level");
    controller = Controller("Player Camera", 10);
  }

  // The new controller is not yet tied to a camera or brain; that happens when a test starts it.
  CameraControllerBase* Controller(const char* name, int priority, Transform* parent = nullptr) {
    auto* c = world.CreateGameObject(name, parent)->AddComponent<CameraController016>();
    c->priority = priority;
    return c;
  }
  // With no parent given the target goes under the level, which is the root Start searches. The
  // active flag set here belongs to the target component; the game object stays active either way.
  CameraTargetBase* Target(Vector3 at, bool active = true, Transform* parent = nullptr) {
    GameObject* go = world.CreateGameObject("Target", parent ? parent : level->transform());
    go->transform()->SetPosition(at);
    auto* t = go->AddComponent<CameraTarget016>();
    t->SetActive(active);
    return t;
  }
  // Zero on an axis makes the gaze cover the whole gap in one update, which lets tests compare
  // directions without waiting for easing.
  void SetDamping(CameraControllerBase* c, float x, float y, float z) {
    c->settings.damping.xDamping = x;
    c->settings.damping.yDamping = y;
    c->settings.damping.zDamping = z;
  }
  void Start(CameraControllerBase* c) { c->ManualStart(camera, level->transform()); }
  // One frame as the game driver runs it: the brain, then the routines.
  void Frame(float dt) {
    // The brain goes first, so a shake offset changed by the routines in this frame reaches the
    // camera on the next brain update.
    brain->ManualUpdate(dt);
    world.Frame(dt);
  }
  Vector3 CameraForward() const { return camera->transform()->forward(); }

  World world;
  Camera* camera = nullptr;
  CameraControllerBrain* brain = nullptr;
  GameObject* level = nullptr;
  CameraControllerBase* controller = nullptr;
};

}  // namespace

TEST_F(CameraRig, LooksAtTheMeanOfTheActiveTargetsUnderItsRoot) {
  Target({0, 0, 10});
  Target({2, 0, 10});
  Target({100, 0, 0}, false);
  // Outside the root: not one of this controller's targets.
  world.CreateGameObject("Elsewhere")->AddComponent<CameraTarget016>()->transform()->SetPosition({-50, 0, 0});
  SetDamping(controller, 0, 0, 0);
  controller->settings.fov = 45;
  controller->transform()->SetPosition({0, 0, 0});
  Start(controller);
  // The inactive target is in the list too. It is left out when the mean is taken, giving (1, 0,
  // 10) from the two active ones.
  EXPECT_EQ(controller->Targets.size(), 3u);
  EXPECT_EQ(controller->Brain(), brain);

  brain->ManualUpdate(1.0f / 60);
  ExpectNear(CameraForward(), Vector3(1, 0, 10).normalized());
  ExpectNear(controller->transform()->forward(), Vector3(1, 0, 10).normalized());
  ExpectNear(camera->transform()->position(), Vector3::zero());
  EXPECT_FLOAT_EQ(camera->fieldOfView, 45);
}

TEST_F(CameraRig, ATargetLooksAtItsTargetPointOrItsOwnPosition) {
  CameraTargetBase* t = Target({4, 0, 10});
  GameObject* head = world.CreateGameObject("Head", t->transform());
  head->transform()->SetLocalPosition({0, 3, 0});
  EXPECT_EQ(t->Target(), t->transform());
  t->SetTarget(head->transform());
  EXPECT_EQ(t->Target(), head->transform());
  SetDamping(controller, 0, 0, 0);
  Start(controller);
  // Read straight after the start with no update in between: starting already places the gaze,
  // here at (4, 0, 10) plus the head's local (0, 3, 0).
  ExpectNear(controller->Gaze()->GazePoint(), {4, 3, 10});
  // A target point that is gone falls back to the target's own position.
  world.Destroy(head);
  // The frame lets the destruction take effect before the target is asked again.
  world.Frame(1.0f / 60);
  EXPECT_EQ(t->Target(), t->transform());
}

TEST_F(CameraRig, WithoutARootEveryActiveTargetOfTheSceneCounts) {
  Target({0, 0, 10});
  world.CreateGameObject("Loose")->AddComponent<CameraTarget016>()->transform()->SetPosition({6, 0, 10});
  GameObject* off = world.CreateGameObject("Off");
  off->AddComponent<CameraTarget016>();
  off->SetActive(false);
  SetDamping(controller, 0, 0, 0);
  // A null root widens the search to the whole scene. The target on the inactive object is not
  // even listed, unlike one whose own flag is off, so the count is 2.
  controller->ManualStart(camera, nullptr);
  EXPECT_EQ(controller->Targets.size(), 2u);
  ExpectNear(controller->Gaze()->GazePoint(), {3, 0, 10});
}

TEST_F(CameraRig, EachAxisEasesByItsOwnDampingOncePerFrame) {
  struct Case {
    float damping;
    float followed;  // share of the gap covered in one frame
  };
  // The share covered is exp(-damping): 0.1 gives 0.9048 and 2 gives 0.1353. A negative damping
  // behaves like 0 and closes the gap at once.
  const Case cases[] = {{0, 1}, {0.1f, 0.904837f}, {2, 0.135335f}, {-1, 1}};
  for (const Case& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      // The other axes get a damping that is not under test, so reading the wrong axis would give
      // exp(-0.5), about 0.607, and fail.
      float d[3] = {0.5f, 0.5f, 0.5f};
      d[axis] = c.damping;
      CameraControllerBase* cc = Controller("Axis", 10);
      CameraTargetBase* t = Target({0, 0, 10});
      SetDamping(cc, d[0], d[1], d[2]);
      Start(cc);
      Vector3 jump{0, 0, 10};
      // The target jumps 10 units along the tested axis alone. On z it goes from 10 to 20, which
      // is why the 10 it started from is taken off before comparing.
      jump[axis] += 10;
      t->transform()->SetPosition(jump);
      // Frame time does not enter: a long frame eases the same.
      cc->ManualUpdate(axis == 0 ? 1.0f / 60 : 0.5f);
      float moved = cc->Gaze()->GazePoint()[axis] - (axis == 2 ? 10 : 0);
      EXPECT_NEAR(moved, 10 * c.followed, 1e-3f) << "damping " << c.damping << " axis " << axis;
      // The next round gathers every target under the level, so this round's target must be gone
      // or it would pull the mean.
      world.Destroy(cc->gameObject());
      world.Destroy(t->gameObject());
      world.Frame(1.0f / 60);
    }
  }
}

TEST_F(CameraRig, TheRemainingGapShrinksByTheSameFactorEveryFrame) {
  CameraTargetBase* t = Target({0, 0, 10});
  // Damping is not set in this test; the factor below depends on the default x damping being 0.1.
  Start(controller);
  t->transform()->SetPosition({10, 0, 10});
  const float keep = 1 - std::exp(-0.1f);  // about 0.095
  float gap = 10;
  for (int frame = 0; frame < 4; ++frame) {
    controller->ManualUpdate(1.0f / 60);
    // The gap goes 10, 0.952, 0.0906 and so on, each time multiplied by about 0.0952.
    gap *= keep;
    EXPECT_NEAR(10 - controller->Gaze()->GazePoint().x, gap, 1e-3f) << frame;
  }
  // The controller stands at the origin, so the gaze point is also the direction of the view. The
  // camera follows although the controller was updated directly and not through the brain.
  ExpectNear(CameraForward(), (controller->Gaze()->GazePoint()).normalized());
}

TEST_F(CameraRig, WithNoActiveTargetTheViewEasesBackToTheInitialDirection) {
  // Turned before the start, because the initial direction is taken from the rotation the
  // controller has at that moment.
  controller->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // looking along +x
  CameraTargetBase* t = Target({0, 0, 10});
  Start(controller);
  ExpectNear(controller->Gaze()->InitialDirection(), {1, 0, 0});
  brain->ManualUpdate(1.0f / 60);
  ExpectNear(CameraForward(), {0, 0, 1});
  t->SetActive(false);
  // With default damping 30 updates shrink the gap far below the tolerance. The gaze then rests
  // one unit from the controller along its initial direction.
  for (int i = 0; i < 30; ++i) brain->ManualUpdate(1.0f / 60);
  ExpectNear(controller->Gaze()->GazePoint(), {1, 0, 0});
  ExpectNear(CameraForward(), {1, 0, 0});
}

TEST_F(CameraRig, AControllerWithNoTargetsKeepsItsInitialView) {
  controller->transform()->SetPosition({1, 2, 3});
  controller->transform()->SetRotation(Quaternion::Euler(-30, 0, 0));
  Vector3 forward = controller->transform()->forward();
  Start(controller);
  EXPECT_TRUE(controller->Targets.empty());
  for (int i = 0; i < 3; ++i) brain->ManualUpdate(1.0f / 60);
  ExpectNear(CameraForward(), forward);
  ExpectNear(camera->transform()->position(), {1, 2, 3});
}

TEST_F(CameraRig, AGazePointOnTheControllerHoldsTheView) {
  controller->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  // The target is at the controller's own position, so the direction to it has zero length and
  // defines no rotation. The controller has to keep the view it had.
  Target({0, 0, 0});
  SetDamping(controller, 0, 0, 0);
  Start(controller);
  brain->ManualUpdate(1.0f / 60);
  ExpectNear(CameraForward(), {1, 0, 0});
}

TEST_F(CameraRig, AddedTargetsCountOnceAndRemovedOnesStopCounting) {
  SetDamping(controller, 0, 0, 0);
  CameraTargetBase* a = Target({0, 0, 10});
  Start(controller);
  CameraTargetBase* b = Target({4, 0, 10});
  controller->AddTarget(b);
  // An enemy placed in the level is found at start and adds itself again.
  controller->AddTarget(a);
  controller->AddTarget(nullptr);
  // One target was found at the start and one was added later; the repeated target and the null
  // leave the count at 2.
  EXPECT_EQ(controller->Targets.size(), 2u);
  // A zero frame time is enough, since easing does not depend on it and zero damping closes the
  // gap in one update.
  controller->ManualUpdate(0);
  ExpectNear(controller->Gaze()->GazePoint(), {2, 0, 10});

  controller->RemoveTarget(a);
  // Removing a target that is no longer listed must be harmless.
  controller->RemoveTarget(a);
  controller->ManualUpdate(0);
  ExpectNear(controller->Gaze()->GazePoint(), {4, 0, 10});

  // A destroyed target reads as none and no longer counts.
  controller->AddTarget(a);
  world.Destroy(b->gameObject());
  world.Frame(1.0f / 60);
  // The mean has to skip the destroyed entry, leaving the re-added target alone at (0, 0, 10).
  controller->ManualUpdate(0);
  ExpectNear(controller->Gaze()->GazePoint(), {0, 0, 10});
}

TEST_F(CameraRig, TheBrainRunsOnlyTheControllerOfHighestPriority) {
  controller->transform()->SetPosition({0, 1, 0});
  Start(controller);
  CameraControllerBase* select = Controller("Weapon Select Camera", 0);
  select->transform()->SetPosition({50, 0, 0});
  select->settings.fov = 30;
  Start(select);
  ASSERT_EQ(brain->Controllers().size(), 2u);

  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), controller);
  ExpectNear(camera->transform()->position(), {0, 1, 0});

  // Priority is changed in place with no new registration, so the brain must compare the
  // priorities afresh when it updates.
  select->priority = 100;
  select->transform()->SetPosition({50, 0, 5});
  controller->transform()->SetPosition({0, 2, 0});
  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), select);
  ExpectNear(camera->transform()->position(), {50, 0, 5});
  EXPECT_FLOAT_EQ(camera->fieldOfView, 30);
  // The one not chosen does not run: it stays where it was put.
  ExpectNear(controller->transform()->position(), {0, 2, 0});

  select->priority = 0;
  select->ResetAll();
  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), controller);
  ExpectNear(camera->transform()->position(), {0, 2, 0});
  // Each controller applies its own fov when it runs, so the camera goes from 30 back to the 60 of
  // the player controller.
  EXPECT_FLOAT_EQ(camera->fieldOfView, 60);
}

TEST_F(CameraRig, AmongEqualPrioritiesTheLastAddedWinsAndDestroyedOnesLeave) {
  Start(controller);
  CameraControllerBase* other = Controller("Other", 10);
  Start(other);
  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), other);
  // Adding again changes nothing.
  brain->Add(controller);
  // If adding again moved the controller to the end of the list, it would win this tie.
  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), other);

  world.Destroy(other->gameObject());
  world.Frame(1.0f / 60);
  // A destroyed controller drops out of the list by itself, without a call to Remove.
  EXPECT_EQ(brain->Controllers().size(), 1u);
  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), controller);

  // With the list empty, the last choice keeps the camera.
  brain->Remove(controller);
  // Moved after its removal, so a camera that follows to the new place shows that the brain still
  // updates the controller and does not merely remember it.
  controller->transform()->SetPosition({7, 0, 0});
  Frame(1.0f / 60);
  EXPECT_EQ(brain->Main(), controller);
  ExpectNear(camera->transform()->position(), {7, 0, 0});
}

TEST_F(CameraRig, AControllerWithoutABrainOrCameraStillRuns) {
  Camera* bare = world.CreateGameObject("Bare Camera")->AddComponent<Camera>();
  controller->transform()->SetPosition({3, 0, 0});
  // This camera's object carries no brain component, so the controller finds none and has to write
  // to the camera itself when updated.
  controller->ManualStart(bare, level->transform());
  EXPECT_EQ(controller->Brain(), nullptr);
  controller->ManualUpdate(1.0f / 60);
  ExpectNear(bare->transform()->position(), {3, 0, 0});

  LogCounter log;
  CameraControllerBase* lone = Controller("Lone", 10);
  lone->ManualStart(nullptr, level->transform());
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  // Starting without a camera warned once. Updating must then pass without touching the missing
  // camera or logging an error.
  lone->ManualUpdate(1.0f / 60);
  EXPECT_EQ(lone->Camera(), nullptr);
  EXPECT_EQ(log.Errors(), 0);
}

TEST_F(CameraRig, OneByOneWarnsOnEachSwitchAndFreezesTheView) {
  SetDamping(controller, 0, 0, 0);
  CameraTargetBase* t = Target({10, 0, 10});
  Start(controller);
  LogCounter log;
  controller->SwitchGazeMode(CameraGazeMode::OneByOne);
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("OneByOne 注視モードはまだ実装されていません（ ;  ; ）"));
  t->transform()->SetPosition({-10, 5, 10});
  for (int i = 0; i < 3; ++i) brain->ManualUpdate(1.0f / 60);
  // No update ran between the start and the switch, so the frozen view is the original +z and not
  // the 45 degree direction to the target.
  ExpectNear(CameraForward(), {0, 0, 1});
  controller->SwitchGazeMode(CameraGazeMode::OneByOne);
  EXPECT_EQ(log.Count(LogType::Warning), 2);

  controller->SwitchGazeMode(CameraGazeMode::Average);
  // Leaving OneByOne logs nothing, and zero damping lets a single update catch up with the
  // target's move.
  brain->ManualUpdate(1.0f / 60);
  ExpectNear(CameraForward(), Vector3(-10, 5, 10).normalized());
  EXPECT_EQ(log.Count(LogType::Warning), 2);
}

TEST_F(CameraRig, AGazeModeOutsideTheEnumerationIsAnErrorAndAverageIsUsed) {
  SetDamping(controller, 0, 0, 0);
  Target({0, 5, 5});
  // The value is forced in before the start, which is where it gets reported, so the log counter
  // must exist by then as well.
  controller->settings.gazeMode = static_cast<CameraGazeMode>(7);
  LogCounter log;
  Start(controller);
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_TRUE(log.Saw("gaze mode 7"));
  brain->ManualUpdate(1.0f / 60);
  ExpectNear(CameraForward(), Vector3(0, 1, 1).normalized());
}

TEST_F(CameraRig, ADampingThatIsNotANumberWarnsOnceAndFollowsAtOnce) {
  CameraTargetBase* t = Target({0, 0, 10});
  SetDamping(controller, std::nanf(""), 0.1f, 0.1f);
  Start(controller);
  // Created after the start, so the single warning counted comes from the three updates. Damping
  // that is not a number acts like 0 on x, while y and z keep theirs.
  LogCounter log;
  t->transform()->SetPosition({10, 0, 10});
  for (int i = 0; i < 3; ++i) controller->ManualUpdate(1.0f / 60);
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_NEAR(controller->Gaze()->GazePoint().x, 10, 1e-4f);
}

// ---- shake ------------------------------------------------------------------

namespace {

class CameraShakeRig : public CameraRig {
 protected:
  static constexpr float kDt = 0.125f;  // exact in binary, so elapsed time sums exactly
  // Leaves an undamped controller looking straight at a target on +z, with one frame already run,
  // so that later changes of the view come from the shake alone.
  void SetUp() override {
    CameraRig::SetUp();
    SetDamping(controller, 0, 0, 0);
    Target({0, 0, 10});
    Start(controller);
    Frame(kDt);
  }
  // The offset after each of n frames.
  std::vector<float> OffsetsY(int n) {
    // Each value is read after a whole frame, once the routines have moved the shake on. The
    // offset at launch is not among them.
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      Frame(kDt);
      out.push_back(controller->ShakeOffset().y);
    }
    return out;
  }
};

}  // namespace

TEST_F(CameraShakeRig, TheDefaultShakePushesTheViewUpAndReturnsLinearlyWithinItsDuration) {
  controller->GenerateImpulse(CameraShakeSetting{});
  EXPECT_TRUE(controller->IsShaking());
  ExpectNear(controller->ShakeOffset(), {0, 1, 0});
  // Offset (0, 1, 0) on a unit gaze: 45 degrees up.
  brain->ManualUpdate(kDt);
  EXPECT_NEAR(Vector3::Angle(CameraForward(), {0, 0, 1}), 45, 1e-3f);
  EXPECT_GT(CameraForward().y, 0);
  // Finishes the frame whose brain half ran above. It is the first of the eight frames of 0.125 s
  // that make up the shake's one second.
  world.Frame(kDt);
  std::vector<float> y = OffsetsY(6);
  // One frame has already passed, so y[0] is 1 - 0.125 * 2 = 0.75 and y[5] is 0.125.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(y[i], 1 - kDt * (i + 2), 1e-6f) << i;
  EXPECT_TRUE(controller->IsShaking());
  Frame(kDt);  // 1 s after the launch
  ExpectNear(controller->ShakeOffset(), Vector3::zero(), 0);
  EXPECT_FALSE(controller->IsShaking());
  // The brain ran before the routines in the last frame and still used the old offset, so one more
  // update is needed to see the view return.
  brain->ManualUpdate(kDt);
  ExpectNear(CameraForward(), {0, 0, 1});
}

TEST_F(CameraShakeRig, TheOffsetFollowsTheCurveAndVelocityOnScaledTime) {
  CameraShakeSetting s;
  // Tangents of 4 and -4 match the slopes between the keys, which makes both sides straight lines.
  // The peak of 2 times the velocity 0.5 gives a largest offset of 1.
  s.shakeCurve = AnimationCurve({{0, 0, 4, 4}, {0.5f, 2, 4, -4}, {1, 0, -4, -4}});  // a tent
  s.shakeDuration = 0.5f;
  s.shakeVelocity = {0, 0.5f, 0};
  Time::SetTimeScale(0.5f);  // each frame advances the shake by kDt / 2
  Frame(kDt);
  controller->GenerateImpulse(s);
  // The offset is set at launch from the start of the curve, which is 0 here, whereas the default
  // curve starts at 1.
  EXPECT_FLOAT_EQ(controller->ShakeOffset().y, 0);
  std::vector<float> y = OffsetsY(8);
  // elapsed / duration = 0.125, 0.25, ... 0.875, then the end.
  const float expected[] = {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(y[i], expected[i], 1e-5f) << i;
  EXPECT_FALSE(controller->IsShaking());
}

TEST_F(CameraShakeRig, ASecondShakeRestartsTheCurveAndEndsItsDurationAfterIt) {
  controller->GenerateImpulse(CameraShakeSetting{});
  OffsetsY(3);
  EXPECT_NEAR(controller->ShakeOffset().y, 0.625f, 1e-6f);
  controller->GenerateImpulse(CameraShakeSetting{});
  // The second shake replaces the first: the offset is 1 and not 1.625.
  EXPECT_FLOAT_EQ(controller->ShakeOffset().y, 1);
  std::vector<float> y = OffsetsY(8);
  // The first shake would have ended at y[4]. That ending must not cut the second one short.
  EXPECT_NEAR(y[6], 0.125f, 1e-6f);  // 7 frames after: not over yet
  EXPECT_FLOAT_EQ(y[7], 0);          // 1 s after the second launch
  EXPECT_FALSE(controller->IsShaking());
}

TEST_F(CameraShakeRig, ResetAllEndsAShakeAtOnce) {
  controller->GenerateImpulse(CameraShakeSetting{});
  OffsetsY(2);
  controller->ResetAll();
  EXPECT_FALSE(controller->IsShaking());
  // Stepping on after the reset shows that the shake's routine has stopped too; otherwise it would
  // write an offset again.
  std::vector<float> y = OffsetsY(3);
  EXPECT_EQ(y, (std::vector<float>{0, 0, 0}));
}

TEST_F(CameraShakeRig, AShakeOfNoDurationLeavesNoOffsetAndAnInactiveControllerDoesNotShake) {
  CameraShakeSetting none;
  // With no duration, elapsed over duration has no meaning, so the shake has to finish at launch
  // with an offset of exactly zero.
  none.shakeDuration = 0;
  controller->GenerateImpulse(none);
  ExpectNear(controller->ShakeOffset(), Vector3::zero(), 0);
  EXPECT_FALSE(controller->IsShaking());

  LogCounter log;
  // Here the whole game object is switched off. The request is dropped without a shake and without
  // an error.
  controller->gameObject()->SetActive(false);
  controller->GenerateImpulse(CameraShakeSetting{});
  EXPECT_FALSE(controller->IsShaking());
  EXPECT_EQ(log.Errors(), 0);
}

TEST_F(CameraShakeRig, ACameraShakeFindsItsControllerAndAsksForItsSetting) {
  GameObject* player = world.CreateGameObject("Player");
  CameraControllerBase* own = Controller("Own Camera", 10, player->transform());
  Start(own);
  auto* shake = world.CreateGameObject("Weapon", player->transform())->AddComponent<CameraShake>();
  shake->cameraShakeSetting.shakeVelocity = {2, 0, 0};
  // The search starts at the player, so it finds the controller below it even though the rig's own
  // controller was created earlier.
  shake->ManualStart(player->transform());
  EXPECT_EQ(shake->Controller(), own);
  shake->Shake();
  // The default curve starts at 1, so the offset at launch equals the velocity.
  ExpectNear(own->ShakeOffset(), {2, 0, 0});
  ExpectNear(controller->ShakeOffset(), Vector3::zero());

  shake->ManualStart(nullptr);
  EXPECT_EQ(shake->Controller(), controller);  // the first one in the scene

  LogCounter log;
  auto* lonely = world.CreateGameObject("Lonely")->AddComponent<CameraShake>();
  // The given root holds no controller, and the search does not fall back to the scene as it does
  // for null. Starting and both shakes together log one warning.
  lonely->ManualStart(world.CreateGameObject("Empty")->transform());
  lonely->Shake();
  lonely->Shake();
  EXPECT_EQ(log.Count(LogType::Warning), 1);
}

TEST(CameraAssetTest, SettingsShakeAndTargetsLoadFromAnAsset) {
  zvtest::FixtureAssets assets;
  World world;
  LogCounter log;
  const GameObject* tpl = Resources::LoadTemplate("Camera/TestRig");
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(log.Errors(), 0);
  GameObject* rig = Instantiate(tpl);

  auto* c = rig->transform()->Find("Controller")->gameObject()->GetComponent<CameraControllerBase>();
  // The component was looked up by its base type; the cast shows that the asset created the
  // concrete class.
  ASSERT_NE(dynamic_cast<CameraController016*>(c), nullptr);
  EXPECT_EQ(c->priority, 20);
  EXPECT_FLOAT_EQ(c->settings.fov, 50);
  EXPECT_EQ(c->settings.gazeMode, CameraGazeMode::OneByOne);
  EXPECT_FLOAT_EQ(c->settings.damping.xDamping, 0.5f);
  EXPECT_FLOAT_EQ(c->settings.damping.yDamping, 0.1f);

  auto* shake = rig->transform()->Find("Weapon")->gameObject()->GetComponent<CameraShake>();
  const CameraShakeSetting& s = shake->cameraShakeSetting;
  EXPECT_FLOAT_EQ(s.shakeDuration, 0.25f);
  EXPECT_EQ(s.shakeVelocity, Vector3(1, 0, 0));
  // The expected value is 0.625, while the default straight line from 1 to 0 would give 0.75, so
  // this shows that the asset's own curve was loaded.
  EXPECT_NEAR(s.shakeCurve.Evaluate(0.25f), 0.5f + 2 * 0.125f * 0.5f, 1e-5f);
  auto* plain = rig->transform()->Find("PlainWeapon")->gameObject()->GetComponent<CameraShake>();
  // These are the same curve and upward push that the default shake test relies on.
  EXPECT_EQ(plain->cameraShakeSetting.shakeCurve, AnimationCurve::Linear(0, 1, 1, 0));
  EXPECT_EQ(plain->cameraShakeSetting.shakeVelocity, Vector3(0, 1, 0));

  Transform* enemy = rig->transform()->Find("Enemy");
  auto* target = enemy->gameObject()->GetComponent<CameraTargetBase>();
  EXPECT_FALSE(target->IsActive());
  // The pointer must be the Head inside this instance, so the reference stored in the template has
  // to be redirected to the copy when it is instantiated.
  EXPECT_EQ(target->Target(), enemy->Find("Head"));
}
