// The program's rounding rules, in one place.
//
// RoundEven rounds to the nearest integer with halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -0.5 -> 0); TruncToInt drops the fraction toward zero.
// Callers compute in long double (x87 extended precision) before rounding, so
// that products such as tick x ratio round the same way on every path.
#pragma once
#include <cfenv>
#include <cmath>
#include <cstdint>

// Nearest integer, halves to even: every round the program's rules name.
// Relies on the default rounding mode (FE_TONEAREST), which the program
// never changes. NaN gives 0; values beyond int64 give its limits.
inline int64_t RoundEven(long double x) {
  if (std::isnan(x)) return 0;
  constexpr long double kMax = 9223372036854775807.0L;
  if (x >= kMax) return INT64_MAX;
  if (x <= -kMax) return INT64_MIN;
  return std::llrint(x);
}
inline int64_t TruncToInt(long double x) { return static_cast<int64_t>(x); }

// Non-negative remainder (a mod m for m > 0), for pitch classes and the like.
inline int ModPositive(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}
