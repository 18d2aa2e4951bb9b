/*
 * Drives an enemy's face parts (blinking, darting pupils, head shake, head aim and idle clip swap)
 * through simulated frames and checks the transforms, constraint weights and clips that result. A
 * test builds a small scene in its own world, sets a component's fields, calls ManualStart and
 * then the matching begin method, and steps the world at a fixed pace so that waits can be counted
 * in frames. The clip swap tests skip the manual start and let the world's first frame do it. The
 * last test loads enemy templates from the asset folder and takes them from start through dying to
 * death. Time scale, random state and resource root are global, so the tests set them before
 * relying on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AimConstraint.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/assets/Resources.h"
#include "engine/scene/Layers.h"
#include "game/enemy/Enemy.h"
#include "game/flow/LevelSetting.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "game/enemy/DynamicAnimationChanger.h"
#include "game/enemy/EyeBlink.h"
#include "game/enemy/EyeMove.h"
#include "game/enemy/HeadShake.h"
#include "game/enemy/LookAt.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Seconds per simulated frame. Changes become visible at these steps, so a 0.1 s blink spans about
// ten frames and measured times need a tolerance of about one frame.
constexpr float kFrame = 0.01f;

// The listener holds a pointer to this object, so an instance has to stay where it was built until
// its destructor removes the listener. `lines` is declared before `id` so that the vector exists
// before registration can deliver a message.
struct LogCapture {
  std::vector<engine::LogMessage> lines;
  int id;
  LogCapture() : id(engine::Debug::AddListener([this](const engine::LogMessage& m) { lines.push_back(m); })) {}
  ~LogCapture() { engine::Debug::RemoveListener(id); }
  int Count(engine::LogType type) const {
    int n = 0;
    // The comparison yields 0 or 1, so the sum is the number of messages of that type.
    for (const auto& l : lines) n += l.type == type;
    return n;
  }
};

// A face built in code: a head with two eyes, each with a pupil.
class ExpressionTest : public ::testing::Test {
 protected:
  // A fixed seed makes the random intervals and offsets repeat on each run, and the time scale is
  // reset because it outlives a single test.
  void SetUp() override {
    engine::Time::SetTimeScale(1);
    engine::Random::InitState(7);
    MakeFace();
  }
  void TearDown() override { engine::Time::SetTimeScale(1); }

  // A fresh face; the older ones stay in the world, untouched.
  void MakeFace() {
    // Clearing drops the pointers and leaves the objects in the world; from here on index 0 and 1
    // mean the new face's eyes.
    eyes.clear();
    pupils.clear();
    head = world.CreateGameObject("Head");
    for (const char* name : {"EyeL", "EyeR"}) {
      GameObject* eye = world.CreateGameObject(name, head->transform());
      // The y value, 0.085, is the open height the blink tests expect back, while x and z must not
      // change during a blink.
      eye->transform()->SetLocalScale({0.075f, 0.085f, 0.04f});
      GameObject* pupil = world.CreateGameObject("Pupil", eye->transform());
      // This is the pupil's home. Its x and y are 0, so later its local x and y can be read
      // directly as the offset from home.
      pupil->transform()->SetLocalPosition({0, 0, 0.35f});
      eyes.push_back(eye);
      pupils.push_back(pupil);
    }
  }

  GameObject* MakeCamera(Vector3 at) {
    GameObject* go = world.CreateGameObject("Main Camera");
    go->transform()->SetPosition(at);
    go->AddComponent<engine::Camera>();
    return go;
  }
  void Run(float seconds) {
    // Rounding matters here: 0.15f / 0.01f may land just below 15, and plain truncation would then
    // run 14 frames instead of 15.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) world.Frame(kFrame);
  }
  // The comparison is exact, so an eye counts as closed when its y scale is the closed constant
  // itself; a half-lowered lid would count as open.
  bool Closed(int i) const { return eyes[static_cast<std::size_t>(i)]->transform()->localScale().y == game::EyeBlink::kClosedScale; }

  engine::World world;
  GameObject* head = nullptr;
  std::vector<GameObject*> eyes, pupils;
};

// ---- blinking ----

TEST_F(ExpressionTest, BlinksWaitWithinTheIntervalAndLastTheBlinkDuration) {
  struct Case {
    float min, max, duration;
  };
  // Equal limits in the first case take the randomness out, which allows the exact period check at
  // the end of the loop. The other two leave a real range, the last with a longer blink.
  const Case cases[] = {{1, 1, 0.1f}, {0.5f, 2, 0.1f}, {0.2f, 0.6f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " for " + std::to_string(c.duration));
    // A separate face keeps the blink component of the previous case, still running in this world,
    // off the eyes measured now.
    MakeFace();
    auto* blink = head->AddComponent<game::EyeBlink>();
    blink->eyes = {eyes[0], eyes[1]};
    blink->minBlinkInterval = c.min;
    blink->maxBlinkInterval = c.max;
    blink->blinkDuration = c.duration;
    blink->ManualStart();
    blink->BeginBlink();
    // Times (since the start) at which the eyes closed and opened.
    std::vector<float> closes, opens;
    bool wasClosed = false;
    // 1500 frames are 15 s. The slowest case takes at most 2 + 0.1 s per cycle, so seven blinks
    // fit and the minimum of five asserted below leaves room.
    for (int f = 1; f <= 1500; ++f) {
      world.Frame(kFrame);
      bool closed = Closed(0);
      EXPECT_EQ(closed, Closed(1)) << "both eyes blink together";
      // Time is computed from the frame number instead of being summed, so rounding errors do not
      // build up. Counting starts at 1 because the state is read after the frame has run.
      if (closed && !wasClosed) closes.push_back(f * kFrame);
      if (!closed && wasClosed) opens.push_back(f * kFrame);
      if (!closed) {
        EXPECT_EQ(eyes[0]->transform()->localScale(), Vector3(0.075f, 0.085f, 0.04f)) << "restored at frame " << f;
      } else {
        EXPECT_EQ(eyes[0]->transform()->localScale(), Vector3(0.075f, 0.01f, 0.04f));
      }
      wasClosed = closed;
    }
    ASSERT_GE(closes.size(), 5u);
    // A change is seen at the first frame after it is due, up to 0.01 s late; the extra half frame
    // absorbs float rounding.
    const float slack = kFrame * 1.5f;
    EXPECT_GE(closes[0], c.min - slack);
    EXPECT_LE(closes[0], c.max + slack);
    // The eyes start open, so closes[k] comes before opens[k]. The run may end during a blink,
    // leaving one close without an open, so the loop is bounded by `opens` and the next close is
    // checked for existence.
    for (std::size_t k = 0; k < opens.size(); ++k) {
      EXPECT_NEAR(opens[k] - closes[k], c.duration, slack);
      if (k + 1 < closes.size()) {
        EXPECT_GE(closes[k + 1] - opens[k], c.min - slack);
        EXPECT_LE(closes[k + 1] - opens[k], c.max + slack);
      }
    }
    if (c.min == c.max) {
      // With a fixed wait the cycle is wait plus blink: 1 + 0.1 s, so closes fall near 1.0, 2.1
      // and 3.2 s.
      for (std::size_t k = 1; k < closes.size(); ++k) EXPECT_NEAR(closes[k] - closes[k - 1], c.min + c.duration, slack);
    }
  }
}

TEST_F(ExpressionTest, EyesOfDifferentSizesKeepTheirOwnSizeAndStopRestoresEach) {
  // Unequal eyes reveal a blink that stores one size for both: it would restore one eye to the
  // other's scale.
  eyes[1]->transform()->SetLocalScale({0.1f, 0.12f, 0.05f});
  auto* blink = head->AddComponent<game::EyeBlink>();
  blink->eyes = {eyes[0], eyes[1]};
  blink->minBlinkInterval = blink->maxBlinkInterval = 0.2f;
  blink->ManualStart();
  blink->BeginBlink();
  Run(0.4f);  // one blink done (closed 0.2 to 0.3 s)
  EXPECT_EQ(eyes[0]->transform()->localScale(), Vector3(0.075f, 0.085f, 0.04f));
  EXPECT_EQ(eyes[1]->transform()->localScale(), Vector3(0.1f, 0.12f, 0.05f));
  Run(0.15f);  // closed again (from 0.5 s)
  ASSERT_TRUE(Closed(0));
  EXPECT_EQ(eyes[1]->transform()->localScale(), Vector3(0.1f, 0.01f, 0.05f));
  // At 0.55 s the second blink (0.5 to 0.6 s) is still under way, so the stop itself has to reopen
  // the eyes, each to its own scale.
  blink->StopBlink();
  EXPECT_FALSE(blink->IsBlinking());
  EXPECT_EQ(eyes[0]->transform()->localScale(), Vector3(0.075f, 0.085f, 0.04f));
  EXPECT_EQ(eyes[1]->transform()->localScale(), Vector3(0.1f, 0.12f, 0.05f));
  Run(1);
  EXPECT_FALSE(Closed(0));  // stopped for good
}

TEST_F(ExpressionTest, ASecondBeginRunsNoSecondRoutineAndNoEyesIsAWarningNotACrash) {
  auto* blink = head->AddComponent<game::EyeBlink>();
  blink->eyes = {eyes[0]};
  blink->ManualStart();
  // Counted after the blink's ManualStart, so the difference below covers the begin calls. Four
  // begins on two components must add two routines, one per component.
  std::size_t before = world.routines().Count();
  blink->BeginBlink();
  blink->BeginBlink();
  auto* move = head->AddComponent<game::EyeMove>();
  move->blackEyes = {pupils[0]};
  move->ManualStart();
  move->BeginLookAround();
  move->BeginLookAround();
  EXPECT_EQ(world.routines().Count(), before + 2);

  GameObject* blind = world.CreateGameObject("Blind");
  auto* none = blind->AddComponent<game::EyeBlink>();
  // Capturing starts before ManualStart so that a warning from either the start or the begin is
  // counted. The 300 frames that follow would push the count above 1 if the warning were repeated
  // per frame.
  LogCapture log;
  none->ManualStart();
  none->BeginBlink();
  Run(3);
  EXPECT_FALSE(none->IsBlinking());
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
  none->StopBlink();  // harmless
}

TEST_F(ExpressionTest, ADeactivatedFaceStopsWithoutRestoring) {
  auto* blink = head->AddComponent<game::EyeBlink>();
  blink->eyes = {eyes[0]};
  // The eye closes at 0.1 s and would stay shut until 1.1 s, so at 0.2 s the deactivation is
  // certain to hit a blink in progress.
  blink->minBlinkInterval = blink->maxBlinkInterval = 0.1f;
  blink->blinkDuration = 1;
  blink->ManualStart();
  blink->BeginBlink();
  Run(0.2f);
  ASSERT_TRUE(Closed(0));
  head->SetActive(false);
  EXPECT_FALSE(blink->IsBlinking());
  // Deactivation ends the routine but leaves the scale as it was, unlike StopBlink, which puts the
  // open scale back.
  EXPECT_TRUE(Closed(0));
}

// ---- pupils ----

TEST_F(ExpressionTest, PupilsShareOneOffsetWithinTheRadiusAndStopPutsThemBack) {
  pupils[1]->transform()->SetLocalPosition({0.05f, 0, 0.3f});  // a pupil set off-centre keeps its place
  auto* move = head->AddComponent<game::EyeMove>();
  move->blackEyes = {pupils[0], pupils[1]};
  move->lookAroundRadius = 0.2f;
  move->ManualStart();
  move->BeginLookAround();
  int moves = 0;
  Vector3 last = pupils[0]->transform()->localPosition();
  float farthest = 0;
  for (int f = 0; f < 1000; ++f) {
    world.Frame(kFrame);
    Vector3 a = pupils[0]->transform()->localPosition();
    Vector3 b = pupils[1]->transform()->localPosition();
    // Depth is left out because a pupil slides in the eye's x-y plane; z is checked separately
    // against each pupil's own home.
    Vector3 offset{a.x, a.y, 0};
    EXPECT_LE(offset.magnitude(), 0.2f + 1e-6f);
    EXPECT_FLOAT_EQ(a.z, 0.35f);
    EXPECT_FLOAT_EQ(b.z, 0.3f);
    // Subtracting the second pupil's home x of 0.05 leaves its offset, which must equal the first
    // pupil's, so both eyes look the same way.
    EXPECT_NEAR(b.x - 0.05f, a.x, 1e-6f);
    EXPECT_NEAR(b.y, a.y, 1e-6f);
    farthest = std::max(farthest, offset.magnitude());
    // `last` was read after BeginLookAround, so a move made inside that call is not counted here.
    if (a != last) ++moves;
    last = a;
  }
  // 10 s of moves every 0.1..0.5 s.
  EXPECT_GE(moves, 20);
  // The slowest pace gives 10 / 0.5 = 20 moves and the fastest 10 / 0.1 = 100, with one more
  // allowed for a move that falls on the edge of the run.
  EXPECT_LE(moves, 101);
  EXPECT_GT(farthest, 0.1f);  // they use the whole circle, not a corner of it
  move->StopLookAround();
  EXPECT_EQ(pupils[0]->transform()->localPosition(), Vector3(0, 0, 0.35f));
  EXPECT_EQ(pupils[1]->transform()->localPosition(), Vector3(0.05f, 0, 0.3f));
  Run(1);
  EXPECT_EQ(pupils[0]->transform()->localPosition(), Vector3(0, 0, 0.35f));
}

TEST_F(ExpressionTest, NewRadiusAndSpeedTakeEffectAtTheNextMove) {
  auto* move = head->AddComponent<game::EyeMove>();
  move->blackEyes = {pupils[0]};
  // Equal limits fix the wait at 0.5 s, so the test knows on which side of the next move each
  // check falls.
  move->minLookAroundInterval = move->maxLookAroundInterval = 0.5f;
  move->ManualStart();
  move->BeginLookAround();  // the first move happens at once
  Vector3 first = pupils[0]->transform()->localPosition();
  // Both setters are called during the first 0.5 s wait. At 0.4 s the pupil must not have reacted;
  // by 0.55 s the next move has used the new radius of 0 and brought it home.
  move->SetEyeMoveRadius(0);
  move->SetEyeMoveSpeed(0.05f, 0.05f);
  Run(0.4f);
  EXPECT_EQ(pupils[0]->transform()->localPosition(), first) << "the wait in progress is kept";
  Run(0.15f);
  EXPECT_EQ(pupils[0]->transform()->localPosition(), Vector3(0, 0, 0.35f)) << "radius 0 holds the pupil still";
  move->SetEyeMoveRadius(0.1f);
  // At the new pace of 0.05 s, 0.06 s holds at least one move. At the old pace of 0.5 s the pupil
  // would still be at home.
  Run(0.06f);  // the faster pace is in force
  EXPECT_NE(pupils[0]->transform()->localPosition(), Vector3(0, 0, 0.35f));
}

TEST(InsideUnitCircleTest, CoversTheDiscEvenly) {
  // With a fixed seed the sample is the same on each run. For 20000 even draws the share's
  // standard deviation is about 0.0035, so the 0.02 tolerance below is generous.
  engine::Random::InitState(3);
  int inner = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    engine::Vector2 p = game::InsideUnitCircle();
    ASSERT_LE(p.magnitude(), 1.0f + 1e-6f);
    // A radius drawn evenly between 0 and 1 would put about 71% of the points in here, crowding
    // the centre, and fail the check for one half.
    if (p.magnitude() < std::sqrt(0.5f)) ++inner;
  }
  // Half the area lies inside radius √½.
  EXPECT_NEAR(static_cast<float>(inner) / n, 0.5f, 0.02f);
}

// ---- head shake ----

TEST_F(ExpressionTest, ShakeTremblesTheTargetAroundTheCameraAndStopPutsItBack) {
  GameObject* camera = MakeCamera({0, 2, -6});
  GameObject* target = world.CreateGameObject("HeadTarget");
  // The target starts about 7 units from the camera, so finding it within 0.3 of the camera proves
  // that the shake moved it there.
  target->transform()->SetPosition({0, 1.6f, 1});
  auto* shake = head->AddComponent<game::HeadShake>();
  shake->target = target->transform();
  shake->intensity = 0.3f;
  shake->ManualStart();
  shake->BeginShake({5, 5, 5});  // the point is not used
  EXPECT_TRUE(shake->IsShaking());
  EXPECT_EQ(shake->originalPosition(), Vector3(0, 2, -6));
  Vector3 last = target->transform()->position();
  int changed = 0;
  for (int f = 0; f < 60; ++f) {
    world.Frame(kFrame);
    Vector3 p = target->transform()->position();
    EXPECT_LE(Vector3::Distance(p, {0, 2, -6}), 0.3f + 1e-5f);
    // Adds 1 when the position differs from the last frame's. The check afterwards tolerates five
    // unchanged frames out of 60.
    changed += p != last;
    last = p;
  }
  EXPECT_GE(changed, 55);  // a new place every frame

  // A second begin re-centres on the camera where it is now, still one routine.
  std::size_t routines = world.routines().Count();
  // Moving the camera by 1 unit separates the two shake spheres of radius 0.3: a point near the
  // new centre cannot also be near the old one.
  camera->transform()->SetPosition({1, 2, -6});
  shake->BeginShake({});
  EXPECT_EQ(world.routines().Count(), routines);
  Run(0.1f);
  EXPECT_LE(Vector3::Distance(target->transform()->position(), {1, 2, -6}), 0.3f + 1e-5f);

  shake->StopShake();
  EXPECT_FALSE(shake->IsShaking());
  // Stopping leaves the target on the shake's centre, which is the camera position read by the
  // latest begin, and not at (0, 1.6, 1) where it stood before shaking.
  EXPECT_EQ(target->transform()->position(), Vector3(1, 2, -6));
  Run(0.1f);
  EXPECT_EQ(target->transform()->position(), Vector3(1, 2, -6));
}

TEST_F(ExpressionTest, ShakeWithoutACameraTremblesInPlaceAndStopBeforeBeginMovesNothing) {
  GameObject* target = world.CreateGameObject("HeadTarget");
  target->transform()->SetPosition({0, 1.6f, 1});
  auto* shake = head->AddComponent<game::HeadShake>();
  shake->target = target->transform();
  shake->intensity = 0.1f;
  shake->ManualStart();
  // No centre has been recorded yet, so a stop that always wrote its stored position would throw
  // the target somewhere it never was.
  shake->StopShake();
  EXPECT_EQ(target->transform()->position(), Vector3(0, 1.6f, 1));
  shake->BeginShake({});
  Run(0.1f);
  // With no camera in the world the target's own position serves as the centre.
  EXPECT_LE(Vector3::Distance(target->transform()->position(), {0, 1.6f, 1}), 0.1f + 1e-5f);
  EXPECT_NE(target->transform()->position(), Vector3(0, 1.6f, 1));

  // This one has no target. It must warn and refuse to start; the capture is opened just before
  // its begin so that the count covers that call.
  auto* aimless = head->AddComponent<game::HeadShake>();
  LogCapture log;
  aimless->BeginShake({});
  EXPECT_FALSE(aimless->IsShaking());
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
}

// ---- head aim ----

class LookAtTest : public ExpressionTest {
 protected:
  // Places camera and target on opposite sides of the head, so aiming at one cannot pass for
  // aiming at the other. ManualStart comes last because it fills the constraint's source list from
  // the target and the camera, both of which must exist by then.
  void Build(bool withCamera) {
    if (withCamera) camera = MakeCamera({3, 1.6f, -6});
    target = world.CreateGameObject("HeadTarget");
    target->transform()->SetPosition({-2, 1.6f, 3});
    aim = head->AddComponent<engine::AimConstraint>();
    head->transform()->SetPosition({0, 1.6f, 0});
    look = head->AddComponent<game::LookAt>();
    look->target = target->transform();
    look->multiAimConstraint = aim;
    look->ManualStart();
  }
  // Weights in source order: with a camera, index 0 is the target and index 1 the camera, so {0,
  // 1} means the head is aimed at the camera.
  std::vector<float> Weights() const {
    std::vector<float> w;
    for (const auto& s : aim->sources) w.push_back(s.weight);
    return w;
  }
  float AngleTo(GameObject* go) const {
    // Zero when the head's forward axis points straight at the object.
    return Vector3::Angle(head->transform()->forward(), go->transform()->position() - head->transform()->position());
  }
  GameObject* camera = nullptr;
  GameObject* target = nullptr;
  engine::AimConstraint* aim = nullptr;
  game::LookAt* look = nullptr;
};

TEST_F(LookAtTest, TheHeadAimsAtTheCameraThenTheTargetAndBack) {
  Build(true);
  ASSERT_EQ(aim->sources.size(), 2u);
  EXPECT_EQ(aim->sources[0].sourceTransform.get(), target->transform());
  EXPECT_EQ(aim->sources[1].sourceTransform.get(), camera->transform());
  EXPECT_EQ(Weights(), (std::vector<float>{0, 1}));
  // Changing weights does not turn the head by itself; the constraint is applied during a frame,
  // so one is run before each angle check.
  world.Frame(kFrame);
  EXPECT_NEAR(AngleTo(camera), 0, 0.1f);

  look->BeginLook();
  EXPECT_TRUE(look->IsLooking());
  EXPECT_EQ(Weights(), (std::vector<float>{1, 0}));
  world.Frame(kFrame);
  EXPECT_NEAR(AngleTo(target), 0, 0.1f);

  look->EndLook();
  EXPECT_FALSE(look->IsLooking());
  EXPECT_EQ(Weights(), (std::vector<float>{0, 1}));
  world.Frame(kFrame);
  EXPECT_NEAR(AngleTo(camera), 0, 0.1f);
}

TEST_F(LookAtTest, UpdateMovesTheTargetOnlyWhileLooking) {
  Build(true);
  target->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // forward is +x
  look->UpdateLookAt({1, 1, 1});
  EXPECT_EQ(target->transform()->position(), Vector3(-2, 1.6f, 3)) << "not looking yet";
  look->BeginLook();
  look->UpdateLookAt({1, 1, 1});
  // The target lands 0.1 ahead of the given point along its own forward axis: (1, 1, 1) plus 0.1
  // along +x gives (1.1, 1, 1).
  EXPECT_LT(Vector3::Distance(target->transform()->position(), {1.1f, 1, 1}), 1e-5f);
  look->EndLook();
  look->UpdateLookAt({5, 5, 5});
  // After EndLook the call is ignored, so the target stays where the last accepted update put it.
  EXPECT_LT(Vector3::Distance(target->transform()->position(), {1.1f, 1, 1}), 1e-5f);
}

TEST_F(LookAtTest, LookAtCameraTurnsTheTargetToFaceIt) {
  Build(true);
  look->LookAtCamera();
  // It is the target's rotation that changes here, not the head's. The direction it must face is
  // (3, 1.6, -6) - (-2, 1.6, 3) = (5, 0, -9).
  Vector3 toCamera = camera->transform()->position() - target->transform()->position();
  EXPECT_NEAR(Vector3::Angle(target->transform()->forward(), toCamera), 0, 0.05f);
}

TEST_F(LookAtTest, WithoutACameraTheAssetsOwnListIsKeptAndReweighted) {
  GameObject* other = world.CreateGameObject("Other");
  Build(false);
  EXPECT_TRUE(aim->sources.empty()) << "start changes nothing";
  // Starting weights of 0.3 and 0.7 differ from both results, so the checks show that begin and
  // end rewrite the weights while the listed transforms stay.
  aim->sources = {{target->transform(), 0.3f}, {other->transform(), 0.7f}};
  look->BeginLook();
  EXPECT_EQ(Weights(), (std::vector<float>{1, 0}));
  EXPECT_EQ(aim->sources[1].sourceTransform.get(), other->transform());
  look->EndLook();
  EXPECT_EQ(Weights(), (std::vector<float>{0, 1}));
  look->LookAtCamera();  // nothing to turn to
  EXPECT_EQ(target->transform()->rotation(), Quaternion::identity());
}

// ---- idle clip swap ----

class IdleSwapTest : public ::testing::Test {
 protected:
  // The three clips turn the same bone by different amounts, so the neck's yaw alone tells which
  // clip is playing and how far it has got. The single state uses the idle clip, whose name is the
  // key for replacing it.
  void SetUp() override {
    engine::Time::SetTimeScale(1);
    idle = Clip("Idle", 1, 90);
    wave = Clip("Wave", 2, 40);
    other = Clip("Other", 1, -30);
    controller.SetName("Face");
    controller.states = {{"Stand", idle.get(), 1, ""}};
    GameObject* root = world.CreateGameObject("Enemy");
    bone = world.CreateGameObject("Neck", root->transform());
    animator = root->AddComponent<engine::Animator>();
    animator->controller = &controller;
    changer = root->AddComponent<game::DynamicAnimationChanger>();
    changer->animator = animator;
  }
  // A looping clip that turns the neck about y from 0 to `degrees` over its length.
  static std::unique_ptr<engine::AnimationClip> Clip(const char* name, float length, float degrees) {
    auto c = std::make_unique<engine::AnimationClip>();
    c->SetName(name);
    c->length = length;
    c->loop = true;
    // Two keys, no turn at time 0 and the full angle at the end, make yaw proportional to the
    // fraction played: the 40 degree wave stands at 12 degrees after 0.3 of its length.
    c->curves = {{"Neck", {{0, Quaternion::identity()}, {length, Quaternion::Euler(0, degrees, 0)}}, {}}};
    return c;
  }
  // Euler angles are read in the range 0 to 360, so a turn to the negative side appears as 360
  // minus its size.
  float NeckYaw() const { return bone->transform()->localRotation().eulerAngles().y; }

  engine::World world;
  engine::AnimatorController controller;
  std::unique_ptr<engine::AnimationClip> idle, wave, other;
  GameObject* bone = nullptr;
  engine::Animator* animator = nullptr;
  game::DynamicAnimationChanger* changer = nullptr;
};

TEST_F(IdleSwapTest, TheDefaultClipIsInstalledAtStart) {
  changer->defaultClip = other.get();
  // Nothing here starts the changer by hand; this first frame installs the default clip and
  // already plays 0.25 s of it, a quarter of -30 degrees, which reads as 352.5.
  world.Frame(0.25f);
  ASSERT_NE(changer->overrideController(), nullptr);
  EXPECT_EQ(changer->overrideController()->Get("Idle"), other.get());
  EXPECT_EQ(animator->runtimeAnimatorController(), changer->overrideController().get());
  EXPECT_NEAR(NeckYaw(), 360 - 30 * 0.25f, 0.1f);
}

TEST_F(IdleSwapTest, ChangingMidLoopKeepsTheStateAndItsNormalisedTime) {
  changer->defaultClip = idle.get();
  for (int i = 0; i < 13; ++i) world.Frame(0.1f);  // 1.3 passes of the 1 s idle
  engine::AnimatorStateInfo before = animator->GetCurrentAnimatorStateInfo();
  ASSERT_NEAR(before.normalizedTime, 1.3f, 1e-3f);
  changer->ChangeAnimation(wave.get());
  engine::AnimatorStateInfo after = animator->GetCurrentAnimatorStateInfo();
  // An unchanged hash means the animator never left its state. The clip was exchanged underneath
  // it, and the normalised time carries over although the new clip is twice as long.
  EXPECT_EQ(after.fullPathHash, before.fullPathHash);
  EXPECT_NEAR(after.normalizedTime, before.normalizedTime, 1e-5f);
  EXPECT_FLOAT_EQ(after.length, 2);
  // The new clip shows at once, at 0.3 of its own length: 0.6 s of 2 s, 12 degrees.
  EXPECT_NEAR(NeckYaw(), 12, 0.1f);
  world.Frame(0.2f);  // and goes on from there: 0.4 of 2 s
  // 0.2 s of a 2 s clip adds 0.1 to the normalised time, and 0.4 of 40 degrees is 16.
  EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 1.4f, 1e-3f);
  EXPECT_NEAR(NeckYaw(), 16, 0.1f);
}

TEST_F(IdleSwapTest, AChangeBeforeStartAndAMissingAnimatorAreHandled) {
  // No frame has run, so the override controller does not exist yet and the call has to create it
  // before storing the clip.
  changer->ChangeAnimation(wave.get());  // bound to an event that fired early
  EXPECT_EQ(changer->overrideController()->Get("Idle"), wave.get());
  GameObject* lone = world.CreateGameObject("Lone");
  auto* orphan = lone->AddComponent<game::DynamicAnimationChanger>();
  LogCapture log;
  // Without an animator there is no controller to override, so the call logs one warning and
  // leaves the override null.
  orphan->ChangeAnimation(wave.get());
  EXPECT_EQ(orphan->overrideController(), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);
}

// ---- the shipped enemies ----

// Each template's face, started as a level starts the enemy, in front of a camera.
TEST(EnemyFaceTest, TemplatesBlinkDartStareWhenDyingAndStopWhenDead) {
  // The root is shared by the whole process, so it is remembered here and put back at the end for
  // tests that run later.
  std::string savedRoot = engine::Resources::Root();
  engine::Resources::SetRoot(ZV_SOURCE_ASSETS_DIR);
  engine::LayerMask::LoadSettings();
  for (const char* name : {"Enemies/EnemyRed", "Enemies/EnemyBlue", "Enemies/EnemyFat"}) {
    SCOPED_TRACE(name);
    engine::World world;
    GameObject* camera = world.CreateGameObject("Main Camera");
    camera->transform()->SetPosition({0.5f, 2, 6});
    camera->AddComponent<engine::Camera>();
    const GameObject* prefab = engine::Resources::LoadTemplate(name);
    ASSERT_NE(prefab, nullptr);
    GameObject* go = engine::Instantiate(prefab, Vector3{}, Quaternion::identity());
    auto* enemy = go->GetComponent<game::Enemy>();
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(enemy->eyeBlink && enemy->eyeMove && enemy->lookAt && enemy->headShake);
    ASSERT_EQ(enemy->eyeBlink->eyes.size(), 2u);
    ASSERT_EQ(enemy->eyeMove->blackEyes.size(), 2u);
    engine::Transform* eye = enemy->eyeBlink->eyes[0]->transform();
    engine::Transform* pupil = enemy->eyeMove->blackEyes[0]->transform();
    EXPECT_EQ(pupil->parent(), eye);
    // Home scale and position are taken before the start, because afterwards blinking and pupil
    // moves alter them. The final checks compare against these exact values.
    const Vector3 eyeScale = eye->localScale();
    const Vector3 pupilHome = pupil->localPosition();

    // The enemy data holds a pointer to this setting, so the setting has to live as long as the
    // enemy is driven in this pass of the loop.
    game::LevelSetting setting;
    game::EnemyData data;
    data.LevelSetting = &setting;
    enemy->ManualStart(data);
    EXPECT_TRUE(enemy->eyeBlink->IsBlinking());
    EXPECT_TRUE(enemy->eyeMove->IsLookingAround());
    engine::AimConstraint* aim = enemy->lookAt->multiAimConstraint.get();
    ASSERT_NE(aim, nullptr);
    ASSERT_EQ(aim->sources.size(), 2u);
    EXPECT_EQ(aim->sources[1].sourceTransform.get(), camera->transform());
    EXPECT_FLOAT_EQ(aim->sources[1].weight, 1);
    // Half a second at 60 frames per second, enough for the pupils to leave home.
    for (int f = 0; f < 30; ++f) world.Frame(1.0f / 60);
    EXPECT_NE(pupil->localPosition(), pupilHome);

    game::HitInfo hit;
    hit.PartType = game::PartType::Body;
    // Leaves dyingHealth - 1, just below the threshold: with a maximum of 100 and a threshold of
    // 20, the hit is 81 and 19 remains.
    enemy->OnReceiveDamage(enemy->maxHealth - enemy->dyingHealth + 1, hit);  // dying, not dead
    EXPECT_TRUE(enemy->lookAt->IsLooking());
    EXPECT_TRUE(enemy->headShake->IsShaking());
    EXPECT_EQ(enemy->headShake->originalPosition(), camera->transform()->position());
    world.Frame(1.0f / 60);
    // Dying makes the head look at its target while the shake moves that same target around the
    // camera, so the stare trembles by at most the shake's intensity.
    EXPECT_LE(Vector3::Distance(enemy->lookAt->target->position(), camera->transform()->position()),
              enemy->headShake->intensity + 1e-4f);

    // Less than the maximum is left, so a hit of the full maximum is certain to kill. Death must
    // stop all four behaviours and undo a blink or pupil offset in progress.
    enemy->OnReceiveDamage(enemy->maxHealth, hit);
    EXPECT_FALSE(enemy->IsAlive());
    EXPECT_FALSE(enemy->headShake->IsShaking());
    EXPECT_FALSE(enemy->lookAt->IsLooking());
    EXPECT_FALSE(enemy->eyeBlink->IsBlinking());
    EXPECT_FALSE(enemy->eyeMove->IsLookingAround());
    EXPECT_EQ(eye->localScale(), eyeScale);
    EXPECT_EQ(pupil->localPosition(), pupilHome);
  }
  engine::Resources::SetRoot(savedRoot);
}

}  // namespace
