// While the engine plays with tempo tracking it is the tempo segment's one
// writer: the program's own cursor moves (a seek of the song model, a chase
// of the tempo) leave the segment alone until playback stops.
#include <gtest/gtest.h>

#include "TransportTestSupport.h"
#include "song/MusicalTime.h"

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
  // A time shown for another place (the caption's song length) reads the
  // map and leaves the segment and tempo tracking alone.
  const TTempoSnapshot playing = ReadTempoSegment(*TempoVars);
  uint8_t h = 0, m = 0, sec = 0, f = 0;
  TickToSmpte(960, h, m, sec, f);  // 1 s at 120 bpm
  EXPECT_EQ(sec, 1);
  TickToSmpte(1920 + 720, h, m, sec, f);  // 2 s, then 1 s at 90 bpm
  EXPECT_EQ(sec, 3);
  EXPECT_EQ(ReadTempoSegment(*TempoVars), playing);
  EXPECT_EQ(Switches->TempoTracking.load(), 1);
  StopPlayback();
  SeekTempoToTick(0);
  TTempoSnapshot s = ReadTempoSegment(*TempoVars);
  EXPECT_EQ(s.tempo, 120) << "stopped, the program moves the cursor again";
  EXPECT_EQ(s.ticksPerSecond, 960);
  EXPECT_EQ(s.segmentTick, 0);
}
}  // namespace
