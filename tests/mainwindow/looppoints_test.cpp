// Loop points over a 20-bar song at 120 bpm (480 ticks per quarter, one bar
// = 1,920 ticks = 2 s = 88,200 samples) with 40 s of mono 16-bit audio.
#include <gtest/gtest.h>

#include "audio/AudioTime.h"
#include "audio/WaveOutput.h"
#include "mainwindow/LoopPoints.h"
#include "tests/mainwindow/TransportHostFake.h"
#include "tests/song/TransportTestSupport.h"

namespace {

constexpr int32_t kBarTicks = 1920;
// This is also the first tick past bar 20, so a loop that runs to the end of the song stops where
// a bar 21 would begin.
constexpr int32_t kSongEnd = 20 * kBarTicks;
constexpr int64_t kAudioBytes = 40 * 88200;  // 40 s, 2 bytes a sample

// Bars count from 1: bar 1 is tick 0 and bar 20 is tick 36,480, one bar short of kSongEnd.
int32_t BarTick(int bar) { return (bar - 1) * kBarTicks; }

// ComputeLoopPoints reads the bar arrays and TimeVars and leaves its result in globals, so the
// fixture rebuilds that shared state around each test.
class LoopPointsTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    TimeVars->SongEnd = kSongEnd;
    // Twenty bars, eight to a screen page, with sections starting at bars 1, 5 and 12; the
    // expected section and page loops below rest on these numbers.
    MakeBars(20, 8, {1, 5, 12});
    // A held bar loop would otherwise carry over from an earlier test.
    Loop = LoopState{};
  }
  void TearDown() override {
    ResetBarArrayState();
    TransportTest::TearDown();
  }
  LoopInputs Inputs(int type) const {
    LoopInputs in;
    in.loopType = type;
    in.loopEnabled = true;
    in.songLengthMs = 40000;
    in.songEndTick = kSongEnd;
    in.songHasWave = true;
    in.audioDataSize = kAudioBytes;
    return in;
  }
};

TEST(BarLoopEnd, EndsAtBarBPlusNWheneverThatBarExists) {
  // The end is the bar after the last one played: bars 7 and 8 end at 9. From bar 19, two bars
  // would end at 21, which does not exist, so the answer is 0.
  struct Case { int start, bars, count, end; } cases[] = {
      {7, 2, 20, 9}, {18, 2, 20, 20}, {19, 2, 20, 0}, {19, 1, 20, 20}, {20, 1, 20, 0}, {1, 32, 20, 0}, {1, 19, 20, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bars) + " bars from bar " + std::to_string(c.start));
    EXPECT_EQ(BarLoopEndBar(c.start, c.bars, c.count), c.end);
  }
}

TEST_F(LoopPointsTest, EveryLoopKindPicksItsBars) {
  // Marks are timeline columns from 1 to 620. Mark 156 of a 40 s song is 155 * 40000 / 619 =
  // 10,016 ms, close to bar 6 at 10,000 ms, and the loop snaps to that bar.
  struct Case {
    const char* name;
    int type;
    int32_t playTick;
    int startMark, endMark, sectionCursor, shownPage;
    int32_t start, end;  // expected ticks
  } cases[] = {
      {"2 bars from bar 7", 5, BarTick(7) + 100, 1, 620, 1, -1, BarTick(7), BarTick(9)},
      {"2 bars from bar 18 of 20", 5, BarTick(18) + 5, 1, 620, 1, -1, BarTick(18), BarTick(20)},
      {"2 bars from bar 19: to the audio end", 5, BarTick(19), 1, 620, 1, -1, BarTick(19), kSongEnd},
      {"1 bar in the last bar", 4, BarTick(20) + 10, 1, 620, 1, -1, BarTick(20), kSongEnd},
      {"32 bars from bar 1", 35, 0, 1, 620, 1, -1, 0, kSongEnd},
      {"song", 3, BarTick(5), 200, 300, 1, -1, 0, kSongEnd},
      {"loop points near bars 6 and 11", 2, 0, 156, 311, 1, -1, BarTick(6), BarTick(11)},
      {"loop points, end mark at 620", 2, 0, 156, 620, 1, -1, BarTick(6), kSongEnd},
      {"second section", 1, 0, 1, 620, 2, -1, BarTick(5), BarTick(12)},
      {"last section", 1, 0, 1, 620, 3, -1, BarTick(12), kSongEnd},
      {"screen: page 1", 0, 0, 1, 620, 1, 1, BarTick(9), BarTick(17)},
      {"screen: the last page", 0, 0, 1, 620, 1, 2, BarTick(17), kSongEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh state, the second two-bar row would stay on the first row's bars and the
    // call would return false.
    Loop = LoopState{};
    LoopInputs in = Inputs(c.type);
    in.playTick = in.heardTick = c.playTick;
    in.timelineStartMark = c.startMark;
    in.timelineEndMark = c.endMark;
    in.sectionCursor = c.sectionCursor;
    in.shownPage = c.shownPage;
    ASSERT_TRUE(ComputeLoopPoints(in));
    EXPECT_EQ(LoopStartTick, c.start);
    EXPECT_EQ(LoopEndTick, c.end);
    SeekTempoToTick(c.start);
    // Two bytes a sample: bar 7 starts at 12 s, which is 529,200 samples or 1,058,400 bytes.
    EXPECT_EQ(LoopStartWaveBytes, 2 * TickToSamplePosition(c.start));
    EXPECT_EQ(LoopStartWaveBytes % 2, 0) << "a loop seek inside a frame";
    EXPECT_LE(LoopEndWaveBytes, kAudioBytes);
    // The inputs are passed by reference and their marks can be rewritten, so the song row checks
    // that its 200 and 300 survive.
    if (c.type == kLoopSong) {
      EXPECT_EQ(in.timelineStartMark, 200) << "a song loop leaves the marks alone";
      EXPECT_EQ(in.timelineEndMark, 300);
    }
  }
}

// The timeline shows a computed loop with LoopMarkAtMs; recomputing from the
// shown marks (the next mark click, Stop, Play) must leave them where they were.
TEST_F(LoopPointsTest, MarksShownFromTheLoopStayPutOverRecomputes) {
  // None of these lengths divides evenly by 619 columns, so every conversion between marks and
  // milliseconds has a fraction to round.
  for (int32_t length : {40000, 16002, 7001}) {
    for (int start = 1; start <= kTimelineLastColumn; start += 7) {
      // A loop needs a second before the song's end. At 7,001 ms the run stops at mark 533, since
      // 532 * 7001 / 619 = 6,017 lies past 6,001.
      if (int64_t(start - 1) * length / 619 > length - 1000) break;  // clamped: the mark moves on purpose
      SCOPED_TRACE("length " + std::to_string(length) + " start mark " + std::to_string(start));
      Loop = LoopState{};
      LoopInputs in = Inputs(kLoopPoints);
      in.songLengthMs = length;
      in.timelineStartMark = start;
      in.timelineEndMark = kTimelineLastColumn;
      ASSERT_TRUE(ComputeLoopPoints(in));
      // Each round feeds back the marks shown from the last one and keeps Loop as it is, so even a
      // one-column drift would show up.
      for (bool keepLength : {true, false, true}) {
        int shownStart = LoopMarkAtMs(Loop.startMs, length), shownEnd = LoopMarkAtMs(Loop.endMs, length);
        ASSERT_EQ(shownStart, start);
        in.timelineStartMark = shownStart;
        in.timelineEndMark = shownEnd;
        in.keepLength = keepLength;
        ASSERT_TRUE(ComputeLoopPoints(in));
        EXPECT_EQ(in.timelineStartMark, shownStart);
        EXPECT_EQ(in.timelineEndMark, shownEnd);
      }
    }
  }
  // An empty song has no scale to divide by and gives the first column.
  EXPECT_EQ(LoopMarkAtMs(0, 0), 1);
  EXPECT_EQ(LoopMarkAtMs(41000, 40000), kTimelineLastColumn) << "a loop past the end of a short song";
}

TEST_F(LoopPointsTest, TemporaryLoopOverridesTheType) {
  LoopInputs in = Inputs(5);
  in.temporaryLoop = true;
  // The end bar is not played: bars 3 to 5 sound, ticks 3,840 to 9,600.
  in.temporaryStartBar = 3;
  in.temporaryEndBar = 6;
  ASSERT_TRUE(ComputeLoopPoints(in));
  EXPECT_EQ(LoopStartTick, BarTick(3));
  EXPECT_EQ(LoopEndTick, BarTick(6));
}

TEST_F(LoopPointsTest, BarLoopStaysOnItsBarsUntilTheTypeChanges) {
  LoopInputs in = Inputs(5);
  in.playTick = in.heardTick = BarTick(7) + 10;
  ASSERT_TRUE(ComputeLoopPoints(in));
  // The position runs on into the loop's second bar: nothing changes.
  in.playTick = in.heardTick = BarTick(8) + 10;
  // False means that no new loop was set; the globals keep the one already playing.
  EXPECT_FALSE(ComputeLoopPoints(in));
  EXPECT_EQ(LoopStartTick, BarTick(7));
  EXPECT_EQ(LoopEndTick, BarTick(9));
  // The box's handler recomputes from the current bar.
  in.loopTypeChanging = true;
  EXPECT_TRUE(ComputeLoopPoints(in));
  EXPECT_EQ(LoopStartTick, BarTick(8));
  EXPECT_EQ(LoopEndTick, BarTick(10));
}

TEST_F(LoopPointsTest, MarksLessThanASecondApartGiveASecond) {
  LoopInputs in = Inputs(kLoopPoints);
  in.songHasWave = false;
  // The 20 bars from SetUp have to go before the single bar is made.
  ResetBarArrayState();
  MakeBars(1, 8);  // one bar: the bar choice cannot hide the marks' range
  in.timelineStartMark = 156;
  // One column is about 64 ms here, far below the one-second minimum, so the end moves to the
  // start plus 1,000 ms and the end mark is rewritten to match.
  in.timelineEndMark = 157;
  ASSERT_TRUE(ComputeLoopPoints(in));
  EXPECT_EQ(Loop.endMs - Loop.startMs, 1000);
  EXPECT_EQ(in.timelineStartMark, 156);
  EXPECT_EQ(in.timelineEndMark, 156 + 15);  // 1000 ms of 40 s over 619 columns
}

TEST_F(LoopPointsTest, SongShorterThanASecondStartsAtZero) {
  LoopInputs in = Inputs(kLoopPoints);
  in.songLengthMs = 600;
  in.songEndTick = 1152;
  // Mark 300 lies near 289 ms. Making room for a full second would put the start at 600 - 1000 =
  // -400 ms, so it has to stop at 0.
  in.timelineStartMark = 300;
  ASSERT_TRUE(ComputeLoopPoints(in));
  EXPECT_EQ(Loop.startMs, 0);
  EXPECT_GE(LoopStartTick, 0);
  EXPECT_GE(in.timelineStartMark, 1);
}

TEST_F(LoopPointsTest, NothingWithoutBarsOrSongEnd) {
  // These arbitrary values show that a refused call leaves the previous loop points untouched.
  LoopStartTick = 77;
  LoopEndTick = 88;
  LoopInputs in = Inputs(5);
  in.songEndTick = 0;
  EXPECT_FALSE(ComputeLoopPoints(in));
  // Now the bars are missing while the song end is valid again, so each condition is tried alone.
  ResetBarArrayState();
  in = Inputs(5);
  EXPECT_FALSE(ComputeLoopPoints(in));
  EXPECT_EQ(LoopStartTick, 77);
  EXPECT_EQ(LoopEndTick, 88);
}

}  // namespace
