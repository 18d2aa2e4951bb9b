/*
 * Drives an animator through its states and checks both what it reports and what it writes to the
 * bones. Most tests spawn the fixture rig, set parameters or call Play(), then step time by hand
 * with Update(), so that every transition and pose falls on a known time. An update of 0 seconds
 * takes due transitions and writes the pose without moving time. The tests with World::Frame check
 * the same through the engine's own loop, including time scale and enabling.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "support/FixtureAssets.h"

using namespace engine;

namespace {

// The rig "Engine/Rigs/Animated": Hip/Spine/Head under an animator playing
// "Animations/Test/Enemy". Its Default clip holds Spine at z 20 degrees and
// Hip at y 1; Dying holds Spine at z 80 and Hip at y 2.
class AnimatorTest : public ::testing::Test {
 protected:

  // Each call gives a new instance of the rig in the current world, so a test can hold several
  // animators that share the loaded assets.
  Animator* Spawn() {
    const GameObject* tpl = Resources::LoadTemplate("Engine/Rigs/Animated");
    // The ASSERT macros cannot be used in a function that returns a value.
    EXPECT_NE(tpl, nullptr);
    GameObject* go = Instantiate(tpl);
    return go->GetComponent<Animator>();
  }
  static Transform* Bone(Animator* a, const char* path) { return a->transform()->Find(path); }
  // The angle between the spine's local rotation and the given one in degrees, so 0 means that the
  // pose matches.
  static float SpineAngleTo(Animator* a, Vector3 euler) {
    return Quaternion::Angle(Bone(a, "Hip/Spine")->localRotation(), Quaternion::Euler(euler));
  }

  // Declared before the world so that it is set up first and destroyed last; objects in the world
  // use its assets.
  zvtest::FixtureAssets assets;
  World world;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateAndPosesItsClip) {
  Animator* a = Spawn();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->controller.get(), nullptr);
  EXPECT_EQ(a->currentStateName(), "Default");
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo();
  EXPECT_TRUE(info.IsName("Default"));
  // A state answers to its bare name and to the name with its layer in front.
  EXPECT_TRUE(info.IsName("Base Layer.Default"));
  EXPECT_FALSE(info.IsName("Dying"));
  EXPECT_EQ(info.nameHash(), Animator::StringToHash("Default"));
  EXPECT_FALSE(a->IsInTransition());
  // Entering a state does not pose the bones in this test; the update does.
  a->Update(0);
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 20}), 0, 0.05);
  EXPECT_NEAR(Bone(a, "Hip")->localPosition().y, 1, 1e-5);
}

TEST_F(AnimatorTest, ATriggerStartsAnAnyStateTransitionAndIsConsumedByIt) {
  Animator* a = Spawn();
  a->Update(0);
  a->SetTrigger("IsDying");
  // Starts the transition but lets none of it pass, so the state is still Default with Dying as
  // the next one.
  a->Update(0);
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_TRUE(a->GetNextAnimatorStateInfo().IsName("Dying"));
  // Longer than the 0.2 s transition, so it finishes within this step.
  a->Update(0.25f);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_EQ(a->currentStateName(), "Dying");
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 80}), 0, 0.05);
  // Consumed: back in Default the same trigger does not fire again.
  a->Play("Default");
  // Two steps, so a trigger still waiting would have had the chance to start a transition.
  a->Update(0.01f);
  a->Update(0.01f);
  EXPECT_EQ(a->currentStateName(), "Default");
  EXPECT_FALSE(a->IsInTransition());
}

TEST_F(AnimatorTest, AnyStateNeverRestartsTheCurrentState) {
  Animator* a = Spawn();
  // Starts at normalised time 0.5. Dying lasts one second, so the 0.1 s below must bring it to
  // 0.6; a restart would have set it back.
  a->Play("Dying", 0.5f);
  a->Update(0);
  // Nothing takes this trigger while Dying is the current state, so it stays set until it is reset
  // below.
  a->SetTrigger("IsDying");
  a->Update(0.1f);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_EQ(a->currentStateName(), "Dying");
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.6f, 1e-5);
  // Reset before it can fire from another state.
  a->ResetTrigger("IsDying");
  a->Play("Default");
  a->Update(0);
  EXPECT_FALSE(a->IsInTransition());
}

TEST_F(AnimatorTest, BoolConditionsGoThereAndBack) {
  Animator* a = Spawn();
  a->SetBool("Alert", true);
  EXPECT_TRUE(a->GetBool("Alert"));
  a->Update(0);  // no duration: at once
  EXPECT_EQ(a->currentStateName(), "Alert");
  a->Update(0.1f);
  // Unlike a trigger, the transition does not use up the bool. The way back needs it to be false.
  EXPECT_EQ(a->currentStateName(), "Alert");  // a bool stays set
  a->SetBool("Alert", false);
  a->Update(0);
  EXPECT_EQ(a->currentStateName(), "Default");
}

TEST_F(AnimatorTest, CrossFadeHalfwaySlerpsBetweenTheTwoPoses) {
  Animator* a = Spawn();
  a->SetTrigger("IsDying");
  a->Update(0);  // the 0.2 s transition begins
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 20}), 0, 0.05);
  // Half of the 0.2 s transition: the spine is halfway from 20 to 80 degrees, at 50, and the hip
  // halfway from 1 to 2, at 1.5.
  a->Update(0.1f);
  ASSERT_TRUE(a->IsInTransition());
  Quaternion half = Quaternion::Slerp(Quaternion::Euler(0, 0, 20), Quaternion::Euler(0, 0, 80), 0.5f);
  EXPECT_NEAR(Quaternion::Angle(Bone(a, "Hip/Spine")->localRotation(), half), 0, 0.05);
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 50}), 0, 0.05);
  EXPECT_NEAR(Bone(a, "Hip")->localPosition().y, 1.5f, 1e-4);
}

TEST_F(AnimatorTest, AnExitTimeTransitionWaitsForTheNormalisedTime) {
  Animator* a = Spawn();
  a->Play("Dying");
  a->Update(0);
  // Still short of the exit time, so no transition may start, although it needs no parameter to do
  // so.
  a->Update(0.9f);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_EQ(a->currentStateName(), "Dying");
  a->Update(0.15f);  // 1.05 of Dying's one second
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_TRUE(a->GetNextAnimatorStateInfo().IsName("Default"));
  // Lets the transition back finish, after which the pose is Default's alone.
  a->Update(0.25f);
  EXPECT_EQ(a->currentStateName(), "Default");
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 20}), 0, 0.05);
}

TEST_F(AnimatorTest, AnOverrideByOriginalClipNameChangesThePoseAtUpdateZero) {
  Animator* a = Spawn();
  // Moves off time 0, so that a restart caused by swapping the controller would be noticed.
  a->Update(0.3f);
  auto* other = Resources::Load<AnimationClip>("Animations/Test/Other");
  auto* dying = Resources::Load<AnimationClip>("Animations/Test/Dying");
  ASSERT_NE(other, nullptr);
  // Wraps the controller in use and changes nothing yet: every clip name still leads to its
  // original.
  auto ov = std::make_shared<AnimatorOverrideController>(a->runtimeAnimatorController());
  (*ov)["Default"] = other;
  EXPECT_EQ(ov->Get("Default"), other);
  EXPECT_EQ(ov->Get("Dying"), dying);  // not replaced: the original
  EXPECT_EQ(ov->overridesCount(), 1);
  a->SetRuntimeAnimatorController(ov);
  EXPECT_EQ(a->runtimeAnimatorController(), ov.get());
  a->Update(0);
  EXPECT_NEAR(SpineAngleTo(a, {0, 45, 0}), 0, 0.05);
  // Same controller underneath: the state and its time carry on.
  EXPECT_EQ(a->currentStateName(), "Default");
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.3f, 1e-5);
  // Changing the shared override shows at once, and taking it away restores the original.
  ov->Set("Default", nullptr);
  // Only the shared override was changed and the animator was not told, so it must look its clip
  // up again on update.
  a->Update(0);
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 20}), 0, 0.05);
}

TEST_F(AnimatorTest, AnOverrideOverASharedOverrideKeepsItAlive) {
  Animator* a = Spawn();
  auto* other = Resources::Load<AnimationClip>("Animations/Test/Other");
  // Replaces Dying only; the outer override adds nothing and has to pass the lookup on to this
  // one.
  auto inner = std::make_shared<AnimatorOverrideController>(a->controller.get());
  inner->Set("Dying", other);
  auto outer = std::make_shared<AnimatorOverrideController>(inner.get());
  // Drops the test's own reference. The outer override was built from a plain pointer, so it must
  // have taken shared ownership itself or it would now point at a destroyed object.
  inner.reset();
  ASSERT_NE(outer->runtimeAnimatorController(), nullptr);
  EXPECT_EQ(outer->Get("Dying"), other);
  a->SetRuntimeAnimatorController(outer);
  a->Play("Dying");
  a->Update(0);
  EXPECT_NEAR(SpineAngleTo(a, {0, 45, 0}), 0, 0.05);
}

TEST_F(AnimatorTest, NormalisedTimeGrowsPastOneWhileLooping) {
  Animator* a = Spawn();
  a->SetBool("Alert", true);
  a->Update(0);
  // The normalised time is 3 / 2 = 1.5 and keeps counting whole passes, while the pose uses only
  // the part within the pass.
  a->Update(3);  // Swing loops every 2 s: 1.5 passes, clip time 1 s
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo();
  EXPECT_TRUE(info.IsName("Alert"));
  EXPECT_NEAR(info.normalizedTime, 1.5f, 1e-5);
  EXPECT_FLOAT_EQ(info.length, 2);
  EXPECT_TRUE(info.loop);
  // One second into Swing the head stands at 90 degrees.
  EXPECT_NEAR(Quaternion::Angle(Bone(a, "Hip/Spine/Head")->localRotation(), Quaternion::Euler(0, 90, 0)), 0, 0.05);
}

TEST_F(AnimatorTest, ByNameAndByHashReachTheSameParametersAndStates) {
  Animator* a = Spawn();
  a->SetFloat("Speed", 0.25f);
  // Written by name and read by hash; the next pair does it the other way round, so both must lead
  // to the same slot.
  EXPECT_FLOAT_EQ(a->GetFloat(Animator::StringToHash("Speed")), 0.25f);
  a->SetInteger(Animator::StringToHash("Level"), 2);
  EXPECT_EQ(a->GetInteger("Level"), 2);
  a->SetBool(Animator::StringToHash("Alert"), true);
  EXPECT_TRUE(a->GetBool("Alert"));
  a->SetBool("Alert", false);
  a->Play(Animator::StringToHash("Dying"), 0.5f);
  EXPECT_EQ(a->currentStateName(), "Dying");
  a->Play("Base Layer.Alert");
  EXPECT_EQ(a->currentStateName(), "Alert");
  a->SetTrigger(Animator::StringToHash("IsDying"));
  // Starts the transition set off by the hashed trigger, so the next state can be read.
  a->Update(0);
  EXPECT_TRUE(a->GetNextAnimatorStateInfo().IsName("Dying"));
  // 32-bit FNV-1a: the published value for "a", and one hash per name.
  EXPECT_EQ(static_cast<unsigned>(Animator::StringToHash("a")), 0xe40c292cu);
  EXPECT_NE(Animator::StringToHash("IsDying"), Animator::StringToHash("IsDead"));
}

TEST_F(AnimatorTest, UnknownOrMistypedParametersWarnOnceAndChangeNothing) {
  Animator* a = Spawn();
  LogCounter log;
  a->SetFloat("Alert", 3);  // a Bool
  a->SetFloat("Alert", 3);
  a->SetTrigger("Nope");
  a->SetTrigger("Nope");
  // Four calls give two warnings: one for the Bool set as a float and one for the unknown name.
  // The repeats stay silent, so a call made every frame does not fill the log.
  EXPECT_EQ(log.Count(LogType::Warning), 2);
  EXPECT_FALSE(a->GetBool("Alert"));
  a->Update(0);
  EXPECT_EQ(a->currentStateName(), "Default");
}

// With a clip of one second the expected time is dt * animatorSpeed * speedParameter, for example
// 0.1 * 2 * 3 = 0.6.
struct SpeedCase {
  float animatorSpeed;
  float speedParameter;  // Default's speed multiplier
  float dt;
  float normalizedTime;
};

class AnimatorSpeed : public AnimatorTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(AnimatorSpeed, ScalesTheStateTime) {
  const SpeedCase& c = GetParam();
  Animator* a = Spawn();
  a->speed = c.animatorSpeed;
  a->SetFloat("Speed", c.speedParameter);
  a->Update(c.dt);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, c.normalizedTime, 1e-5);
  // The state reports its own multiplier only; the animator's speed is not part of it.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().speed, c.speedParameter, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Animator, AnimatorSpeed,
                         ::testing::Values(SpeedCase{1, 1, 0.25f, 0.25f}, SpeedCase{2, 1, 0.25f, 0.5f},
                                           SpeedCase{1, 0.5f, 0.25f, 0.125f}, SpeedCase{2, 3, 0.1f, 0.6f},
                                           SpeedCase{0, 1, 0.5f, 0}));

TEST_F(AnimatorTest, AMissingBonePathWarnsOncePerClipAndPath) {
  auto* tail = Resources::Load<AnimationClip>("Animations/Test/Tail");
  ASSERT_NE(tail, nullptr);
  Animator* a = Spawn();
  // A second animator on the same clip: the warning is remembered per clip and path, not per
  // animator.
  Animator* b = Spawn();
  LogCounter log;
  // Each animator gets its own override and two updates, so the missing bone is met four times but
  // logged once.
  for (Animator* x : {a, b}) {
    auto ov = std::make_shared<AnimatorOverrideController>(x->runtimeAnimatorController());
    ov->Set("Default", tail);
    x->SetRuntimeAnimatorController(ov);
    x->Update(0);
    x->Update(0.1f);
  }
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("Hip/Tail"));
  // The curves that do name a bone still play: "." is the animator's object.
  EXPECT_NEAR(a->transform()->localPosition().z, 3, 1e-5);
  EXPECT_NEAR(b->transform()->localPosition().z, 3, 1e-5);
}

TEST_F(AnimatorTest, AStateWithAMissingClipLogsOnceAndHoldsThePose) {
  Animator* a = Spawn();
  a->Update(0);
  LogCounter log;
  // This value leads to the state "Gone", whose clip cannot be found.
  a->SetInteger("Level", 3);
  // The first update enters the state and the other four advance it by 0.1 each, which gives the
  // 0.4 below.
  for (int i = 0; i < 5; ++i) a->Update(0.1f);
  EXPECT_EQ(a->currentStateName(), "Gone");
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  EXPECT_TRUE(log.Saw("Gone"));
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 20}), 0, 0.05);
  // Its time still runs (one second per pass) and nothing else breaks.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.4f, 1e-5);
  a->SetTrigger("IsDying");
  a->Update(0);
  // Past the transition's 0.2 s, so a state without a clip can also be left in the normal way.
  a->Update(0.25f);
  EXPECT_EQ(a->currentStateName(), "Dying");
}

TEST_F(AnimatorTest, WithoutAControllerNothingMovesAndCallsAreHarmless) {
  GameObject* go = world.CreateGameObject("Bare");
  auto* a = go->AddComponent<Animator>();
  go->transform()->SetLocalPosition({1, 2, 3});
  LogCounter log;
  a->SetTrigger("IsDying");
  a->Play("Default");
  // Without a controller the update must not write to the transform, so the position set above
  // stays exactly the same.
  a->Update(0.5f);
  EXPECT_EQ(a->currentStateName(), "");
  EXPECT_EQ(go->transform()->localPosition(), Vector3(1, 2, 3));
  // A missing controller is reported as a warning and not as an error.
  EXPECT_EQ(log.Errors(), 0);
  EXPECT_GE(log.Count(LogType::Warning), 1);
}

TEST_F(AnimatorTest, TheWorldEvaluatesEnabledAnimatorsWithScaledTime) {
  Animator* a = Spawn();
  Time::SetTimeScale(0.5f);
  // 0.2 s of real time at scale 0.5 gives 0.1 s of animation.
  world.Frame(0.2f);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.1f, 1e-5);
  EXPECT_NEAR(SpineAngleTo(a, {0, 0, 20}), 0, 0.05);
}

TEST_F(AnimatorTest, ADisabledAnimatorHoldsItsPose) {
  Animator* a = Spawn();
  a->SetBool("Alert", true);
  // This frame only enters Alert; its time starts to run with the next one.
  world.Frame(0.1f);
  world.Frame(0.2f);
  world.Frame(0.2f);  // Swing, 0.4 s in: head turned 36 degrees
  Transform* head = Bone(a, "Hip/Spine/Head");
  Quaternion held = head->localRotation();
  EXPECT_NEAR(Quaternion::Angle(held, Quaternion::Euler(0, 36, 0)), 0, 0.05);
  // Kept to compare exactly later: a disabled animator must stop its clock as well as its pose.
  float time = a->GetCurrentAnimatorStateInfo().normalizedTime;
  a->SetEnabled(false);
  for (int i = 0; i < 3; ++i) world.Frame(0.2f);
  EXPECT_EQ(head->localRotation(), held);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, time);
  a->SetEnabled(true);
  world.Frame(0.2f);
  // One more step of 0.2 s makes 0.6 s at 90 degrees per second, so 54. Had the three disabled
  // frames counted, the head would have turned further.
  EXPECT_NEAR(Quaternion::Angle(head->localRotation(), Quaternion::Euler(0, 54, 0)), 0, 0.05);
}

TEST_F(AnimatorTest, ACopyPlaysTheSameControllerFromItsDefaultState) {
  Animator* a = Spawn();
  // Moves the source out of its default state before copying, so the copy shows whether playback
  // is carried over. It must not be; only the controller is shared.
  a->Play("Dying");
  GameObject* copy = Instantiate(a->gameObject());
  auto* b = copy->GetComponent<Animator>();
  EXPECT_EQ(b->controller.get(), a->controller.get());
  // Holds before the copy's first update: asking for the name is enough to find it in its default
  // state.
  EXPECT_EQ(b->currentStateName(), "Default");
  b->Update(0);
  EXPECT_NEAR(SpineAngleTo(b, {0, 0, 20}), 0, 0.05);
}

}  // namespace
