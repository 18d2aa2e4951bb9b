#include <gtest/gtest.h>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests provoke many expected log lines; only warnings and worse reach the console.
  engine::Debug::SetConsoleLevel(engine::LogType::Warning);
  return RUN_ALL_TESTS();
}
