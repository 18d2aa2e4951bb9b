// The browser build's stand-in for floating-point std::to_chars must write
// exactly what the real one writes, or saved records and reports differ
// between the builds.
#include "web/compat/ShortestFloat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// Returns the text between the buffer's start and the returned pointer, as no terminator is
// written. The check is an EXPECT because a fatal gtest assertion cannot be used in a function
// that returns a value.
template <class T>
std::string Ours(T v) {
  char buf[64];
  auto r = zv_compat::ShortestChars(buf, buf + sizeof buf, v);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

template <class T>
std::string Std(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(ShortestFloat, MatchesTheStandardOnChosenValues) {
  for (double v : {0.0, -0.0, 1.0, -1.0, 0.1, 250.0, 177.77779, 1e20, 1e21, 1e-5, 1.5e-7, 123456789012345680.0,
                   0.016666699200868607, 5e-324, 1.7976931348623157e308, 1e100, 100.0, 1e16, 12345.678}) {
    EXPECT_EQ(Ours(v), Std(v)) << v;
  }
  // Floats need their own pass: 0.1f must come out as 0.1, whereas widened to double it would need
  // many more digits.
  for (float v : {0.0f, 0.1f, 250.0f, 177.77779f, 1e-3f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, 0.016666f, 30.0f,
                  1e7f, 1e8f, 123456.79f}) {
    EXPECT_EQ(Ours(v), Std(v)) << v;
  }
}

TEST(ShortestFloat, MatchesTheStandardOnRandomBitPatterns) {
  std::mt19937_64 rng(7);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Takes 32 bits from the middle of the same draw, so one random number serves both types.
    std::uint32_t fbits = static_cast<std::uint32_t>(bits >> 13);
    float f;
    std::memcpy(&f, &fbits, sizeof f);
    if (std::isfinite(d)) {
      ASSERT_EQ(Ours(d), Std(d)) << bits;
      ++checked;
    }
    if (std::isfinite(f)) {
      ASSERT_EQ(Ours(f), Std(f)) << fbits;
    }
  }
  // About one double pattern in 2048 is infinite or NaN, so roughly ten of the 20000 are skipped;
  // the floor guards against a loop that checks next to nothing.
  EXPECT_GT(checked, 19000);
}

TEST(ShortestFloat, SaysWhenTheBufferIsTooSmall) {
  char buf[4];
  // The text needs eight characters and the buffer has four. As with std::to_chars, the returned
  // pointer is then the buffer's end.
  auto r = zv_compat::ShortestChars(buf, buf + sizeof buf, 0.123456);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  EXPECT_EQ(r.ptr, buf + sizeof buf);
}

}  // namespace
