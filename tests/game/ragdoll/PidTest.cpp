#include <gtest/gtest.h>

#include "engine/core/JsonRecord.h"
#include "engine/core/JsonValue.h"
#include "game/ragdoll/Pid.h"

using engine::Quaternion;
using engine::Vector3;
using game::Pid;

TEST(PidTest, VectorFormPushesTowardTheGoalAndSumsRawErrors) {
  Pid pid;  // p 1, i 0.1, d 0.2
  const float dt = 0.02f;
  Vector3 out = pid.Update(Vector3(0, 0, 0), Vector3(0, 2, 0), dt);
  // e = 2: 1·2 + 0.1·2 + 0.2·(2 − 0)/0.02 = 22.2, straight up.
  EXPECT_NEAR(out.y, 22.2f, 1e-4);
  EXPECT_NEAR(out.x, 0, 1e-6);
  out = pid.Update(Vector3(0, 1, 0), Vector3(0, 2, 0), dt);
  // e = 1, sum 3: 1 + 0.3 + 0.2·(1 − 2)/0.02 = -8.7: the damping pulls back.
  EXPECT_NEAR(out.y, -8.7f, 1e-4);
  EXPECT_FLOAT_EQ(pid.Integral(), 3);
  // At the goal: no push, but the state still moves.
  out = pid.Update(Vector3(0, 2, 0), Vector3(0, 2, 0), dt);
  EXPECT_EQ(out, Vector3());
  EXPECT_FLOAT_EQ(pid.Integral(), 3);
  EXPECT_FLOAT_EQ(pid.PreviousError(), 0);
}

TEST(PidTest, RotationFormTurnsAboutTheAxisInDegreesWithATrapezoidIntegral) {
  Pid pid;
  const float dt = 0.5f;
  Quaternion goal = Quaternion::AngleAxis(30, Vector3::up());
  Vector3 out = pid.Update(Quaternion::identity(), goal, dt);
  // a = 30: 30 + 0.1·0 + 0.2·30/0.5 = 42 about +Y; integral then (30 + 0)·0.5·0.5 = 7.5.
  EXPECT_NEAR(out.y, 42, 1e-3);
  EXPECT_NEAR(out.x, 0, 1e-4);
  EXPECT_NEAR(pid.Integral(), 7.5f, 1e-4);
  // At the goal: angle 0, so out = i·integral − d·previous/dt along the identity's axis (1,0,0).
  out = pid.Update(goal, goal, dt);
  EXPECT_NEAR(out.x, 0.1f * 7.5f - 0.2f * 30 / dt, 1e-3);
  EXPECT_NEAR(pid.Integral(), 7.5f + 30 * 0.5f * dt, 1e-4);
}

TEST(PidTest, GainsAreItsStoredSettings) {
  Pid pid;
  pid.Update(Vector3(), Vector3(1, 0, 0), 0.1f);
  auto j = nlohmann::ordered_json::parse(engine::JsonUtility::ToJson(pid));
  EXPECT_EQ(j.size(), 3u);  // the running sums are not settings
  EXPECT_FLOAT_EQ(j["i"].get<float>(), 0.1f);
  auto back = engine::JsonUtility::FromJson<Pid>(R"({"p": 5})");
  EXPECT_FLOAT_EQ(back->p, 5);
  EXPECT_FLOAT_EQ(back->d, 0.2f);
}
