#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace {
// Each case starts with fresh repeat counts, so a message an earlier case
// logged often still reaches this case's listeners.
class FreshRepeats : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { engine::Debug::ResetRepeats(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRepeats);
  // Tests provoke many expected log lines; only warnings and worse reach the console.
  engine::Debug::SetConsoleLevel(engine::LogType::Warning);
  return RUN_ALL_TESTS();
}
