/*
 * Checks how a clip turns state time into clip time and samples its curves there, and how
 * Prepare() repairs bad data. The sampling cases build their clip in code, while the asset test
 * loads one from the fixture files. ClipTime() handles looping and the clip's length, Sample()
 * handles the keys, and a pose needs both in that order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/animation/AnimationClip.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "support/FixtureAssets.h"

using namespace engine;

namespace {

struct SampleCase {
  const char* what;
  bool loop;
  float stateTime;
  float angleZ;  // degrees
  float y;
};

class AnimationClipSampling : public ::testing::TestWithParam<SampleCase> {};

// Two keys: 0 s at rest, 1 s turned 160 degrees about z and raised 2 m; the
// clip lasts 2 s, so the second half holds the last key.
AnimationClip& TwoKeyClip(bool loop) {
  // One static clip serves all cases. Each call sets its fields again, so a reference from an
  // earlier call sees the new loop setting.
  static AnimationClip clip;
  clip.SetName("TwoKeys");
  clip.length = 2;
  clip.loop = loop;
  clip.curves = {{"Hip", {{0, Quaternion::Euler(0, 0, 0)}, {1, Quaternion::Euler(0, 0, 160)}},
                  {{0, {0, 0, 0}}, {1, {0, 2, 0}}}}};
  return clip;
}

TEST_P(AnimationClipSampling, GivesTheKeyedPoseAtThatTime) {
  const SampleCase& c = GetParam();
  const AnimationClip& clip = TwoKeyClip(c.loop);
  // Looping wraps by the length of 2: 8.25 - 4 * 2 = 0.25 and -1.75 + 2 = 0.25. Without looping,
  // 3.25 stops at 2, which lies after the last key and so gives 160 degrees.
  float t = clip.ClipTime(c.stateTime);
  Quaternion q = AnimationClip::Sample(clip.curves[0].rotationKeys, t);
  Vector3 p = AnimationClip::Sample(clip.curves[0].positionKeys, t);
  EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 0, c.angleZ)), 0, 0.05) << c.what;
  EXPECT_NEAR(p.y, c.y, 1e-4) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Clip, AnimationClipSampling,
    ::testing::Values(
        // A quarter of the way: slerp gives 40 degrees (a plain lerp of the quaternions gives about 34.5).
        SampleCase{"between keys", false, 0.25f, 40, 0.5f},
        SampleCase{"before the first key", false, -1, 0, 0},
        SampleCase{"after the last key", false, 1.5f, 160, 2},
        SampleCase{"past the end, not looping: clamped", false, 3.25f, 160, 2},
        SampleCase{"past the end, looping: wrapped", true, 2.25f, 40, 0.5f},
        SampleCase{"many loops on", true, 8.25f, 40, 0.5f},
        SampleCase{"negative time, looping: wrapped", true, -1.75f, 40, 0.5f},
        SampleCase{"after the last key inside a loop", true, 1.5f, 160, 2}));

TEST(AnimationClipSample, NoKeysGiveTheRestValue) {
  // The typed empty vectors select the rotation or the position form of Sample().
  EXPECT_EQ(AnimationClip::Sample(std::vector<RotationKey>{}, 0.5f), Quaternion::identity());
  EXPECT_EQ(AnimationClip::Sample(std::vector<PositionKey>{}, 0.5f), Vector3::zero());
}

TEST(AnimationClipAsset, EulerAndQuaternionKeysSampleTheSame) {
  // Must exist before the load below, which finds its clip among the fixture assets.
  zvtest::FixtureAssets assets;
  auto* clip = Resources::Load<AnimationClip>("Animations/Test/Mixed");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name(), "Mixed");
  // Created after loading, so it counts only what Prepare() logs.
  LogCounter log;
  clip->Prepare();
  // The Euler curve was written out of time order; it is sorted, with a warning.
  EXPECT_EQ(log.Count(LogType::Warning), 1);
  // Both curves are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(clip->curves.size(), 2u);
  const auto& euler = clip->curves[0].rotationKeys;
  const auto& quat = clip->curves[1].rotationKeys;
  EXPECT_EQ(euler.front().time, 0);
  // Takes both ends and two times between them, so the two ways of writing a rotation must agree
  // along the way and not just at the keys.
  for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
    EXPECT_NEAR(Quaternion::Angle(AnimationClip::Sample(euler, t), AnimationClip::Sample(quat, t)), 0, 0.05) << t;
  }
  EXPECT_NEAR(Quaternion::Angle(AnimationClip::Sample(euler, 1), Quaternion::Euler(0, 0, 40)), 0, 0.05);
}

TEST(AnimationClipPrepare, ABadLengthFallsBackToTheLastKeyWithAnError) {
  AnimationClip clip;
  clip.SetName("Bad");
  clip.loop = true;
  // A looping clip of length 0 would leave nothing to wrap by, so Prepare() takes the time of the
  // last key, 0.5.
  clip.length = 0;
  clip.curves = {{"Hip", {{0, Quaternion::identity()}, {0.5f, Quaternion::Euler(0, 90, 0)}}, {}}};
  LogCounter log;
  clip.Prepare();
  EXPECT_EQ(log.Count(LogType::Error), 1);
  EXPECT_FLOAT_EQ(clip.length, 0.5f);
  // Wrapping already uses the repaired length: 0.75 - 0.5 = 0.25.
  EXPECT_NEAR(clip.ClipTime(0.75f), 0.25f, 1e-6);
}

}  // namespace
