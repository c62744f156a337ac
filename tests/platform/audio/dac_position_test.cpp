// The ALSA output's position logic: the frame at the DAC from the frames
// written and the device's delay, the extrapolation from the last snapshot,
// and a snapshot read on another thread never mixing two snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/audio/DacPosition.h"

namespace {
TEST(DacPosition, FrameAtTheDacFromWrittenAndDelay) {
  struct Case {
    int64_t written, delay, previous, frame;
  };
  const Case cases[] = {
      {1000, 200, 0, 800},    // written - delay
      {1000, 1500, 0, 0},     // a delay longer than what was written: the start
      {1000, -50, 0, 1000},   // a negative delay: never past what was written
      {1000, 200, 900, 900},  // the buffer refilled: the position does not go back
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written << " " << c.delay << " " << c.previous);
    EXPECT_EQ(DacPosition::DacFrame(c.written, c.delay, c.previous), c.frame);
  }
}

TEST(DacPosition, ExtrapolatesWhileAdvancingAndFreezesOtherwise) {
  DacPosition p;
  p.Reset(5'000'000);
  EXPECT_EQ(p.FrameAtTime(6'000'000), 0) << "not advancing before the first write";
  p.Publish(1'000'000, 44'100, true);
  EXPECT_EQ(p.Position(), 44'100);
  EXPECT_EQ(p.FrameAtTime(1'500'000), 44'100 + 22'050);
  EXPECT_EQ(p.FrameAtTime(990'000), 44'100 - 441) << "before the snapshot: back along the same line";
  p.SetAdvancing(false);  // paused or starved: frozen at the snapshot's frame
  EXPECT_EQ(p.FrameAtTime(9'000'000), 44'100);
  p.SetAdvancing(true);
  EXPECT_EQ(p.FrameAtTime(1'010'000), 44'100 + 441) << "the pair survives a pause";
}

// Snapshot i is (i x 10 ms, i x 441 frames): every consistent pair
// extrapolates to frame 0 at time 0; a time of one snapshot with the frame
// of another would not.
TEST(DacPosition, AReaderNeverSeesHalfASnapshot) {
  DacPosition p;
  p.Reset(0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int64_t i = 1; !stop.load(std::memory_order_relaxed); ++i) p.Publish(i * 10'000, i * 441, true);
  });
  int64_t torn = 0;
  for (int k = 0; k < 200'000; ++k)
    if (p.FrameAtTime(0) != 0) ++torn;
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}
}  // namespace
