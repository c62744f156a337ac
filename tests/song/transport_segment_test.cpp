// While the engine plays with tempo tracking it is the tempo segment's one
// writer: the program's own cursor moves (a seek of the song model, a chase
// of the tempo) leave the segment alone until playback stops.
#include <gtest/gtest.h>

#include "TransportTestSupport.h"

namespace {
class TempoSegmentOwnerTest : public TransportTest {};

TEST_F(TempoSegmentOwnerTest, WindowSeeksDoNotWriteTheSegmentWhileTheEnginePlays) {
  OpenRecordingPort();
  FixtureParts();
  LoadFixture("loop_song.mid");  // 120 bpm, 90 bpm from tick 1920 (2 s)
  ASSERT_TRUE(StartPlayback());
  RunUntil(Now() + 2'500'000);
  ASSERT_EQ(ReadTempoSegment(*TempoVars).tempo, 90) << "the engine entered the second segment";
  SeekTempoToTick(0);
  DLLChaseTempo(0);
  EXPECT_EQ(ReadTempoSegment(*TempoVars).tempo, 90) << "a window-side write while the engine owns the segment";
  StopPlayback();
  SeekTempoToTick(0);
  TTempoSnapshot s = ReadTempoSegment(*TempoVars);
  EXPECT_EQ(s.tempo, 120) << "stopped, the program moves the cursor again";
  EXPECT_EQ(s.ticksPerSecond, 960);
  EXPECT_EQ(s.segmentTick, 0);
}
}  // namespace
