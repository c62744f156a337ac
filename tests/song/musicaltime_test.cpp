/*
 * These tests check the conversions between ticks and bars, beats, milliseconds, SMPTE fields and
 * note names. The fixtures append nodes to shared tempo and meter lists, and each test then
 * compares a conversion with numbers worked out by hand, mostly at 480 ticks per quarter and 120
 * bpm, which is 960 ticks per second. Several conversions walk the same lists as playback, so some
 * tests also check that the shared cursors and loaded segment values are back in place after the
 * call. Nodes must be added in ascending order, because the helpers link them at the tail.
 */
#include <gtest/gtest.h>

#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "song/MusicalTime.h"
#include "SongTestSupport.h"

namespace {
class MusicalTimeTest : public SongModelTest {
protected:
  // Bar and tick are stored as given, so the caller must pass a pair that agrees with the meters
  // before it: bar 3 after two 4/4 bars is tick 3840.
  static void AddMeter(uint16_t bar, int32_t tick, uint8_t num, uint8_t den) {
    auto* m = new TMeterNode{nullptr, MeterLast, bar, tick, num, den};
    MeterLast->next = m;
    MeterLast = m;
  }
  // The node starts with 0.0 ms. RecomputeTempoMs fills in its real time, which depends on the
  // tempos before it, so it runs after the node is linked.
  static void AddTempo(int32_t tick, int32_t bpm) {
    auto* n = new TTempoNode{nullptr, bpm, tick, 0.0};
    TempoLast->next = n;
    TempoLast = n;
    RecomputeTempoMs();
  }
};

TEST_F(MusicalTimeTest, BarBeatTickAtFourFour) {
  struct Case {
    int32_t tick;
    // A bar is 1920 ticks and a beat 480, with bars and beats counted from 1 and ticks from 0.
    // 1919 is 3 * 480 + 479, the last tick of beat 4; 9601 is 5 * 1920 + 1, so bar 6.
    int bar, beat, inBeat;
  } cases[] = {{0, 1, 1, 0}, {1919, 1, 4, 479}, {1920, 2, 1, 0}, {2400, 2, 2, 0}, {9601, 6, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    uint16_t bar;
    uint8_t beat;
    int32_t inBeat;
    TickToBarBeatTick(c.tick, bar, beat, inBeat);
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(beat, c.beat);
    EXPECT_EQ(inBeat, c.inBeat);
    int32_t back;
    BarBeatTickToTick(back, bar, beat, inBeat);
    EXPECT_EQ(back, c.tick);
  }
}

TEST_F(MusicalTimeTest, MeterChangesAndTheSharedCursor) {
  AddMeter(3, 3840, 6, 8);  // a beat of 240 ticks, 1440 per bar
  TimeVars->PlayPosition = 0;
  uint16_t bar;
  uint8_t beat;
  int32_t inBeat;
  // Bar 4 starts at 3840 + 1440. The remaining 250 ticks are one beat of 240 and 10 more.
  TickToBarBeatTick(3840 + 1440 + 250, bar, beat, inBeat);
  EXPECT_EQ(bar, 4);
  EXPECT_EQ(beat, 2);
  EXPECT_EQ(inBeat, 10);
  EXPECT_EQ(MeterVars->Numerator, 4) << "the shared cursor is back on the play position";
  EXPECT_EQ(MeterCursor, MeterFirst);
  EXPECT_EQ(TicksPerBeatAtTick(4000), 240);
  EXPECT_EQ(TicksPerBeatAtTick(3840), 240) << "the change's own tick is in the new meter";
  EXPECT_EQ(TicksPerBeatAtTick(3839), 480);
  EXPECT_EQ(TicksPerBeatAtTick(-5), 480);
  int32_t tick;
  // The fields would give tick -100, which is clamped.
  BarBeatTickToTick(tick, 1, 1, -100);
  EXPECT_EQ(tick, 0) << "never negative";
  EXPECT_EQ(TickToBeatInBar(3840 + 240 * 5), 6);
}

TEST_F(MusicalTimeTest, BeatIndexAcrossMeters) {
  AddMeter(3, 3840, 3, 4);
  int32_t bar4 = 3840 + 1440;
  // Beat indices count from 0 through all meters: two bars of four and one bar of three come
  // before bar 4, so it starts at 11.
  EXPECT_EQ(TickToBeatIndex(bar4), 11);
  EXPECT_EQ(TickToBeatIndex(bar4 + 479), 11);
  EXPECT_EQ(TickToBeatIndex(0), 0);
  // 7 is the last beat in 4/4 and 8 the first in 3/4, so the round trip is tried on both sides of
  // the change.
  for (int32_t index : {0, 7, 8, 11, 12, 40}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(TickToBeatIndex(BeatIndexToTick(index)), index);
  }
  EXPECT_EQ(BeatIndexToTick(8), 3840);
  AddMeter(5, 3840 + 1440 * 2, 4, 16);  // beats of 120 ticks
  EXPECT_EQ(TickToBeatIndex(kMaxTick), 65535) << "capped";
}

TEST_F(MusicalTimeTest, DropFrameLabels) {
  // One minute and frame 2 is label 1802; two labels were dropped, leaving 1800 frames. The
  // missing labels 0 and 1 give the same frame as label 2.
  EXPECT_EQ(SmpteFieldsToFrames(30, 2, 0, 1, 0, 2), 1800.0);
  EXPECT_EQ(SmpteFieldsToFrames(30, 2, 0, 1, 0, 0), 1800.0) << "a label that does not exist";
  EXPECT_EQ(SmpteFieldsToFrames(30, 2, 0, 1, 0, 1), 1800.0);
  // Ten minutes are 18000 labels, less 2 for each of the nine minutes that drop them.
  EXPECT_EQ(SmpteFieldsToFrames(30, 2, 0, 10, 0, 0), 17982.0) << "every tenth minute keeps its labels";
  EXPECT_EQ(SmpteFieldsToFrames(25, 1, 1, 2, 3, 4), 25.0 * 3723 + 4);
}

TEST_F(MusicalTimeTest, SmpteRoundTripsAtEveryFormat) {
  // From tick 1920 the rate is 720 ticks per second, lower than the 960 before it, so a tolerance
  // based on 960 covers both tempos.
  AddTempo(1920, 90);
  for (int format : {0, 1, 3}) {
    SMPTERec->SmpteFormat = uint8_t(format);
    SMPTERec->FrameRate = uint8_t(format == 0 ? 24 : format == 1 ? 25 : 30);
    for (int32_t tick : {0, 480, 1920, 5000, 200000}) {
      SCOPED_TRACE(testing::Message() << "format " << format << " tick " << tick);
      uint8_t h, m, s, f;
      TickToSmpte(tick, h, m, s, f);
      int32_t back = SmpteToTick(h, m, s, f);
      // One frame holds at most tick-per-second / frame-rate ticks.
      EXPECT_NEAR(back, tick, 960 / SMPTERec->FrameRate + 1);
    }
  }
}

TEST_F(MusicalTimeTest, SmpteOffsetIsCounted) {
  SMPTERec->OffsetHours = 1;
  // The offset is held twice, as hours and as a frame count, and both have to describe the same
  // hour: 3600 seconds of 30 frames.
  SMPTERec->OffsetFrames = SmpteFieldsToFrames(30, 3, 1, 0, 0, 0);
  uint8_t h, m, s, f;
  TickToSmpte(960, h, m, s, f);  // one second at 120 bpm
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(SmpteToTick(1, 0, 1, 0), 960);
  EXPECT_EQ(SmpteToTick(0, 59, 0, 0), 0) << "before the offset";
}

TEST_F(MusicalTimeTest, SmpteToTickLeavesTheSharedTempoCursor) {
  AddTempo(960, 60);
  AddTempo(1920, 240);
  // The cursor is parked at the start while the conversion below has to read as far as the last
  // node, so a cursor left behind by it would show.
  SeekTempoToTick(0);
  TTempoNode* cursor = TempoCursor;
  int32_t segmentTick = TempoVars->SegmentTick;
  EXPECT_EQ(SmpteToTick(0, 0, 5, 0), 1920 + 1920 * 2);  // 3 s to the last node, then 2 s at 1920/s
  EXPECT_EQ(TempoCursor, cursor);
  EXPECT_EQ(TempoVars->SegmentTick, segmentTick);
  EXPECT_EQ(TempoVars->Tempo, 120);
}

TEST_F(MusicalTimeTest, TickToSmpteRestoresTrackingAndCursor) {
  AddTempo(960, 60);
  TimeVars->PlayPosition = 0;
  SeekTempoToTick(0);
  uint8_t h, m, s, f;
  TickToSmpte(960 + 480, h, m, s, f);  // 1 s + 1 s at 60 bpm
  EXPECT_EQ(s, 2);
  // The conversion reads the segment at 960, yet tracking must be on and the segment at the play
  // position loaded when it returns.
  EXPECT_EQ(Switches->TempoTracking, 1);
  EXPECT_EQ(TempoVars->SegmentTick, 0);
}

TEST_F(MusicalTimeTest, NegativeFramesAreReportedAndStillStored) {
  // The sink has to exist before the call so that it collects the message boxes.
  RecordingMessageSink sink;
  uint8_t h, m, s, f;
  FramesToSmpteFields(-3.0, 3, h, m, s, f);
  ASSERT_EQ(sink.boxes().size(), 2u);
  EXPECT_EQ(sink.boxes()[0].text, "Invalid SMPTE Frames");
  EXPECT_EQ(sink.boxes()[1].text, "    -3.00");
  // The error does not stop the conversion: -3 is stored in the unsigned byte, where it wraps to
  // 253.
  EXPECT_EQ(f, uint8_t(-3));
}

// Playback is on with 500 ms of latency at normal speed, so the heard position trails the play
// position by 480 ticks at 120 bpm.
class HeardPositionTest : public MusicalTimeTest {
protected:
  void SetUp() override {
    MusicalTimeTest::SetUp();
    Switches->Playing = 1;
    Switches->SynthLatency = 500;
    TimeVars->PlaybackRatio = 1.0;
  }
};

TEST_F(HeardPositionTest, SubtractsTheLatency) {
  TimeVars->PlayPosition = 1920;  // 2000 ms at 120 bpm
  EXPECT_EQ(GetHeardPositionTick(), 1440);
  AddTempo(960, 60);              // the latency reaches back over a tempo change
  TimeVars->PlayPosition = 960 + 240;  // 1000 ms + 500 ms
  // 1500 ms less the latency is 1000 ms, exactly the tempo change at 960. Subtracting ticks at the
  // 60 bpm rate would give 1200 - 240 = 960 here too.
  EXPECT_EQ(GetHeardPositionTick(), 960);
  // When stopped, or with no latency, the play position is returned unchanged.
  Switches->Playing = 0;
  EXPECT_EQ(GetHeardPositionTick(), 1200);
  Switches->Playing = 1;
  Switches->SynthLatency = 0;
  EXPECT_EQ(GetHeardPositionTick(), 1200);
}

TEST_F(HeardPositionTest, LatencyIsRealTimeAtAnyRatio) {
  TimeVars->PlayPosition = 1920;
  TimeVars->PlaybackRatio = 2.0;  // the song runs twice as fast: 500 ms are 1000 song ms
  EXPECT_EQ(GetHeardPositionTick(), 960);
  TimeVars->PlaybackRatio = 0.5;
  // At half speed 500 ms are only 250 song ms: 2000 - 250 = 1750 ms, or 1680 ticks.
  EXPECT_EQ(GetHeardPositionTick(), 1680);
}

TEST_F(HeardPositionTest, NeverJumpsBackAfterTheStart) {
  for (int32_t start : {0, 2000}) {
    SCOPED_TRACE(start);
    // For the first 480 ticks after the start, subtracting the latency would land before it, so
    // the result is held at PlayStartTick until playback has moved far enough.
    PlayStartTick = start;
    int32_t previous = start;
    for (int32_t position = start; position < start + 3000; position += 24) {
      TimeVars->PlayPosition = position;
      int32_t heard = GetHeardPositionTick();
      EXPECT_GE(heard, previous) << "position " << position;
      EXPECT_GE(heard, start);
      EXPECT_LE(heard, position);
      previous = heard;
    }
  }
  PlayStartTick = 0;
  TimeVars->PlayPosition = 100;  // less than 500 ms into the song
  EXPECT_EQ(GetHeardPositionTick(), 0);
}

TEST_F(MusicalTimeTest, MillisecondsAndTickSpans) {
  AddTempo(960, 60);
  SeekTempoToTick(1000);
  // 960 ticks at 120 bpm take 1000 ms and the next 480 at 60 bpm another 1000.
  EXPECT_EQ(TickToMs(1440), 2000);
  EXPECT_DOUBLE_EQ(MsAtTick(1440), 2000.0);
  EXPECT_EQ(TickAtMs(2000.0), 1440);
  EXPECT_EQ(TickAtMs(-5.0), 0);
  EXPECT_EQ(TicksForMs(120, 480, 63), 60);  // 60.48
  UserSettings.ChordNoteSeparationMS = 10;
  EXPECT_EQ(ChordNoteSeparationTicks(1), 1) << "0.08 ticks: at least one";
  UserSettings.ChordTotalSeparationMS = 200;
  // 200 ms at 960 ticks per second.
  EXPECT_EQ(ChordTotalSeparationTicks(120), 192);
  EXPECT_EQ(TicksToHundredTwentieths(2), 0) << "0.5 rounds to even";
  EXPECT_EQ(TicksToHundredTwentieths(6), 2) << "1.5 rounds to even";
  // The scale is 120 units per quarter, so four ticks make one unit.
  EXPECT_EQ(TicksToHundredTwentieths(480), 120);
}

TEST_F(MusicalTimeTest, NoteNamesFollowTheKey) {
  // The octave is the note number divided by 12, and a blank fills the text up to four characters.
  EXPECT_EQ(NoteNameText(60), "C 5 ");
  EXPECT_EQ(NoteNameText(120), "C 10");
  EXPECT_EQ(NoteNameText(121), "C#10");
  EXPECT_EQ(NoteNameText(61), "C#5 ");
  EXPECT_EQ(NoteNameText(63), "Eb5 ") << "Eb in C";
  // The key decides the spelling of a black key: note 61 is C# in C but Db with one flat.
  KeySignature = -1;
  EXPECT_EQ(NoteNameText(61), "Db5 ");
  KeySignature = 2;
  EXPECT_EQ(NoteNameText(70), "A#5 ");
  EXPECT_EQ(IntToStrPadded(7, 3, '0'), "007");
  // The width is a minimum; longer numbers are not cut.
  EXPECT_EQ(IntToStrPadded(1234, 3, '0'), "1234");
}
}  // namespace

// 30-frame drop-frame labels (format 2): frames 0 and 1 are skipped at every
// minute except every tenth. At 120 bpm and 480 per quarter a frame is 32 ticks.
TEST_F(MusicalTimeTest, TickToSmpteDropFrameLabels) {
  SMPTERec->SmpteFormat = 2;
  SMPTERec->FrameRate = 30;
  const struct {
    int32_t frames;
    int h, m, s, f;
  } cases[] = {
      {1799, 0, 0, 59, 29},    // the last frame of the first minute
      {1800, 0, 1, 0, 2},      // ;00 and ;01 do not exist at minute 1
      {3597, 0, 1, 59, 29},
      {3598, 0, 2, 0, 2},      // carried into minute 2: skipped again
      {17981, 0, 9, 59, 29},
      {18000, 0, 10, 0, 18},   // minute 10 keeps its labels: 18 dropped before it
      {108000, 1, 0, 3, 18},   // an hour of frames: 108 labels dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    uint8_t h = 0, m = 0, s = 0, f = 0;
    // Multiplying by 32 puts the tick exactly on the start of a frame.
    TickToSmpte(c.frames * 32, h, m, s, f);
    EXPECT_EQ(std::vector<int>({h, m, s, f}), std::vector<int>({c.h, c.m, c.s, c.f}));
  }
}
