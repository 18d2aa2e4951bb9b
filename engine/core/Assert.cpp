#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"

namespace engine::detail {

void AssertFailed(const char* condition, const char* message, std::source_location where) {
  std::string text = std::string("assertion failed: ") + condition + " (" + (message ? message : "") + ") at " +
                     where.file_name() + ":" + std::to_string(where.line());
  Debug::LogAssertion(text);
  std::fflush(nullptr);
  std::abort();
}

}  // namespace engine::detail
