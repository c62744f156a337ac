// The play queue order and the exit procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "TransportTestSupport.h"

namespace {
class TransportQueueTest : public TransportTest {};

TEST_F(TransportQueueTest, ShuffleTakesTheRthFreePositionForEachPick) {
  // The filler 99 and the index 3 differ from the expected results, so the test sees that both are
  // really written, even with shuffling off.
  std::vector<uint16_t> order(5, 99);
  uint16_t index = 3;
  RandomPlayback = 0;
  ShuffleSongOrder(order, index);
  EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(index, 0);

  RandomPlayback = 1;
  struct Case {
    std::vector<uint32_t> picks;  // r for each step, from random(count - i)
    std::vector<uint16_t> order;
  };
  // Third case: from 0 1 2 3 4, pick 2 takes 2; from 0 1 3 4, pick 2 takes 3; from 0 1 4, pick 0
  // takes 0; from 1 4, pick 1 takes 4; 1 is left.
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
      {{4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}},
      {{2, 2, 0, 1, 0}, {2, 3, 0, 4, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> asked;
    size_t k = 0;
    SetShuffleRandom([&](uint32_t n) {
      asked.push_back(n);
      return c.picks[k++];
    });
    index = 2;
    ShuffleSongOrder(order, index);
    EXPECT_EQ(order, c.order);
    // The bound shrinks with the free places, and the last step still draws, with a bound of 1.
    EXPECT_EQ(asked, (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(index, 0);
  }
}

TEST_F(TransportQueueTest, ShuffleOfALongQueueIsAPermutation) {
  // More songs than the 401 places the old taken table had.
  RandomPlayback = 1;
  SetShuffleRandom(nullptr);
  std::vector<uint16_t> order(1000);
  uint16_t index = 7;
  ShuffleSongOrder(order, index);
  // Sorting a copy proves the permutation: it equals 0 to 999 only if no number is missing or
  // repeated.
  std::vector<uint16_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint16_t> all(1000);
  std::iota(all.begin(), all.end(), uint16_t(0));
  EXPECT_EQ(sorted, all);
  EXPECT_NE(order, all) << "one chance in 1000! to fail";
  // An empty queue is accepted too, and the index is 0 afterwards.
  std::vector<uint16_t> none;
  ShuffleSongOrder(none, index);
  EXPECT_EQ(index, 0);
}

// Globals, because ExitProc holds a plain function pointer, which cannot capture a test's locals.
int gPreviousRuns = 0;
bool gBlocksFreedBeforePrevious = false;
void PreviousExitProc() {
  ++gPreviousRuns;
  // Sampled inside the call, since after RunExitProc returns the order of freeing and chaining
  // could no longer be told.
  gBlocksFreedBeforePrevious = TrackVars == nullptr && PortVars == nullptr && CircBuf == nullptr;
}

TEST_F(TransportQueueTest, ExitProcedureStopsClosesFreesThenRunsThePrevious) {
  OpenRecordingPort();
  ASSERT_TRUE(StartIdleClock());
  ASSERT_NE(TimeVars->ClockRunning, 0);
  // Must be set before the install, which remembers the current ExitProc as the one to run
  // afterwards.
  ExitProc = &PreviousExitProc;
  InstallTransportExitProc();
  InstallTransportExitProc();  // twice: still chained once
  EXPECT_NE(ExitProc, &PreviousExitProc);
  gPreviousRuns = 0;
  RunExitProc();
  EXPECT_EQ(gPreviousRuns, 1);
  EXPECT_TRUE(gBlocksFreedBeforePrevious);
  EXPECT_EQ(MidiEngine::Instance().OutputPortObject(1), nullptr) << "port 1 is closed";
  EXPECT_EQ(ExitProc, nullptr);
  RunExitProc();  // nothing left to run
  EXPECT_EQ(gPreviousRuns, 1);
}
}  // namespace
