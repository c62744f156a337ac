/*
 * Checks that time read from the clock does not run backwards, and that a VirtualClock takes over
 * while in scope and hands back real time when destroyed.
 */
#include <gtest/gtest.h>

#include "platform/ui/Clock.h"

TEST(Clock, RealClockIsMonotonic) {
  int64_t a = NowUs();
  int64_t b = NowUs();
  EXPECT_LE(a, b);
  EXPECT_FALSE(VirtualClockActive());
}

TEST(Clock, VirtualClockReplacesAndRestores) {
  int64_t before = NowMs();
  {
    VirtualClock clock(5'000'000'000'000);  // far past 2^32 ms: no wrap
    EXPECT_TRUE(VirtualClockActive());
    EXPECT_EQ(NowMs(), 5'000'000'000);
    clock.AdvanceMs(250);
    EXPECT_EQ(NowMs(), 5'000'000'250);
    clock.AdvanceUs(999);
    // NowMs drops the fraction: 999 us more is not yet a millisecond.
    EXPECT_EQ(NowMs(), 5'000'000'250);
    EXPECT_EQ(NowUs(), 5'000'000'250'999);
  }
  EXPECT_FALSE(VirtualClockActive());
  EXPECT_GE(NowMs(), before);
}
