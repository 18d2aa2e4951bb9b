/*
 * Checks ZV_ASSERT with asserts on and off: Touch counts evaluations, so the count shows whether
 * the condition ran, and a death test matches the message.
 */
#include "engine/core/Assert.h"

#include <gtest/gtest.h>

namespace {

int Touch(int& n) { return ++n; }

TEST(AssertTest, FailedCheckAbortsWithItsTextInDebugAndCostsNothingInRelease) {
  int calls = 0;
  ZV_ASSERT(Touch(calls) > 0, "a passing check");
#if ZV_ASSERTS_ON
  EXPECT_EQ(calls, 1);
  EXPECT_DEATH(ZV_ASSERT(calls == 7, "calls must be seven"), "calls == 7.*calls must be seven");
#else
  EXPECT_EQ(calls, 0) << "release must not evaluate the condition";
#endif
}

}  // namespace
