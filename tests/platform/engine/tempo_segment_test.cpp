// The tempo segment shared by the engine and the program is published as one
// snapshot: a reader on another thread never gets fields of two segments.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/engine/EngineBlocks.h"

namespace {
// Segment i: tempo i, i ticks a second (16 bits), tick 3i, i / 30 ticks a
// frame and 2i ms. A torn read breaks one of these relations.
TTempoSnapshot Segment(int32_t i) {
  return {i, uint16_t(i & 0xFFFF), (i & 0xFFFF) / 30.0, 3 * i, 2.0 * i};
}
bool Consistent(const TTempoSnapshot& s) { return s == Segment(s.tempo); }

TEST(TempoSegment, PublishedAndReadWhole) {
  auto vars = std::make_unique<TTempoVars>();
  PublishTempoSegment(*vars, Segment(90));
  EXPECT_EQ(ReadTempoSegment(*vars), Segment(90));
  EXPECT_EQ(vars->Tempo.load(), 90) << "the plain fields hold the segment too";
  EXPECT_EQ(vars->SegmentTick.load(), 270);
  EXPECT_EQ(vars->SegmentSeq.load() % 2, 0u);
}

TEST(TempoSegment, AReaderOnAnotherThreadNeverSeesAMix) {
  auto vars = std::make_unique<TTempoVars>();
  PublishTempoSegment(*vars, Segment(1));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int32_t i = 2; !stop.load(std::memory_order_relaxed); ++i) PublishTempoSegment(*vars, Segment(i));
  });
  int torn = 0;
  for (int k = 0; k < 200'000; ++k)
    if (!Consistent(ReadTempoSegment(*vars))) ++torn;
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}
}  // namespace
