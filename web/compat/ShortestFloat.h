#pragma once
// Shortest text that reads back as the same float or double, in the form
// std::to_chars gives without a format (fixed or scientific, whichever is
// shorter; fixed on a tie). For a libc++ without floating-point charconv.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace zv_compat {

template <class T>
inline std::to_chars_result ShortestChars(char* first, char* last, T value) {
  char sci[40];
  if (value != value || value - value != value - value) {  // NaN or infinite
    const char* text = value != value ? "nan" : (value < 0 ? "-inf" : "inf");
    std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, text, n);
    return {first + n, std::errc()};
  }
  const int maxDigits = sizeof(T) == sizeof(float) ? 9 : 17;
  for (int p = 1; p <= maxDigits; ++p) {
    std::snprintf(sci, sizeof sci, "%.*e", p - 1, static_cast<double>(value));
    T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(sci, nullptr)) : static_cast<T>(std::strtod(sci, nullptr));
    if (back == value) break;
  }
  // sci is "[-]d[.ddd]e±XX": split into sign, digits and exponent.
  std::string s(sci);
  bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  std::size_t e = s.find('e');
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string digits = s.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string fixed;
  if (digits == "0") {
    fixed = "0";
  } else if (exponent + 1 >= static_cast<int>(digits.size())) {
    // A whole number: the standard writes its exact digits, not zeros.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value < 0 ? -value : value));
    fixed = whole;
  } else if (exponent >= 0) {
    fixed = digits;
    fixed.insert(static_cast<std::size_t>(exponent + 1), ".");
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  std::string scientific = digits.substr(0, 1);
  if (digits.size() > 1) scientific += "." + digits.substr(1);
  char ex[16];
  std::snprintf(ex, sizeof ex, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  scientific += ex;
  std::string out = (negative ? "-" : "") + (scientific.size() < fixed.size() ? scientific : fixed);
  if (static_cast<std::size_t>(last - first) < out.size()) return {last, std::errc::value_too_large};
  std::memcpy(first, out.data(), out.size());
  return {first + out.size(), std::errc()};
}

}  // namespace zv_compat
