#pragma once
// Checks of the engine's own invariants: a failure is a programmer's error,
// never bad content (content keeps its log line and fallback). Active in the
// debug and sanitize builds; in release the condition is not evaluated.

namespace engine::detail {
// Logs the failed check with its place and stack, then aborts.
[[noreturn]] void AssertFailed(const char* condition, const char* message, const char* file, int line);
}  // namespace engine::detail

// __FILE__ and __LINE__ rather than std::source_location, which the browser
// build's standard library lacks.
#ifndef NDEBUG
#define ZV_ASSERTS_ON 1
#define ZV_ASSERT(cond, msg)                                                            \
  do {                                                                                  \
    if (!(cond)) ::engine::detail::AssertFailed(#cond, (msg), __FILE__, __LINE__);      \
  } while (0)
#else
#define ZV_ASSERTS_ON 0
#define ZV_ASSERT(cond, msg) \
  do {                       \
    (void)sizeof(!(cond));   \
  } while (0)
#endif
