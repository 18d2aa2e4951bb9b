/*
 * Reports a failed check, then flushes all open output streams before aborting, because abort()
 * itself need not flush them. A null message prints as empty.
 */
#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"

namespace engine::detail {

void AssertFailed(const char* condition, const char* message, const char* file, int line) {
  Debug::LogAssertion(std::string("assertion failed: ") + condition + " (" + (message ? message : "") + ") at " +
                      file + ":" + std::to_string(line));
  std::fflush(nullptr);
  std::abort();
}

}  // namespace engine::detail
