// The recording port's log of a fixture song on the virtual clock equals the
// expected timeline exactly: tempo changes, ratio, mute, solo, transposition,
// channel and velocity settings, loops, count-in, chase and the song end.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace {
// The fixture's tempo map, written out: 120 bpm (960 ticks/s) to tick 1920,
// 90 bpm (720) to 3840, then 150 bpm (1200).
double SongUs(int64_t tick) {
  if (tick <= 1920) return tick * 1e6 / 960;
  if (tick <= 3840) return 2e6 + (tick - 1920) * 1e6 / 720;
  return 2e6 + 1920 * 1e6 / 720 + (tick - 3840) * 1e6 / 1200;
}

// Track 1, channel 1: program 5, notes 60 (0..480), 62 (480..960), 64 (1920..2880), volume 100 at 2400.
// Track 2, channel 2: note 48 (0..1920), note 50 (3840..4080), a bend at 3840.
// Track 3: a lyric at 0 (never sent). Song end 4080.
void BuildFixture(SongBuilder& s) {
  s.Tempo(0, 120);
  s.Tempo(1920, 90);
  s.Tempo(3840, 150);
  s.Event(1, 0, 0xC0, 5, 0);
  s.Note(1, 0, 0, 60, 100, 480);
  s.Note(1, 480, 0, 62, 100, 480);
  s.Note(1, 1920, 0, 64, 100, 960);
  s.Event(1, 2400, 0xB0, 7, 100);
  s.Note(2, 0, 1, 48, 90, 1920);
  s.Note(2, 3840, 1, 50, 80, 240);
  s.Event(2, 3840, 0xE1, 0, 0x50);
  s.Event(3, 0, 127, 0, 0, 1);
  s.Commit();
  TimeVars->SongEnd = 4080;
}

struct Step {
  int64_t tick;
  std::vector<uint8_t> bytes;
};

std::vector<Msg> Expect(const std::vector<Step>& steps, double ratio, int64_t originUs = 1'000'000) {
  std::vector<Msg> out;
  for (const Step& s : steps) out.push_back({originUs + std::llround(SongUs(s.tick) / ratio), s.bytes});
  return out;
}

const std::vector<Step> kPlain = {
    {0, {0xC0, 5}},          {0, {0x90, 60, 100}},  {0, {0x91, 48, 90}},   {480, {0x80, 60, 0}},
    {480, {0x90, 62, 100}},  {960, {0x80, 62, 0}},  {1920, {0x81, 48, 0}}, {1920, {0x90, 64, 100}},
    {2400, {0xB0, 7, 100}},  {2880, {0x80, 64, 0}}, {3840, {0x91, 50, 80}}, {3840, {0xE1, 0, 0x50}},
    {4080, {0x81, 50, 0}},
};

class TimelineTest : public EngineTest {
protected:
  void Play(int64_t forUs, int64_t stepUs) {
    ASSERT_TRUE(BeginPlay(0));
    RunFor(forUs, stepUs);
  }
};

struct RatioCase {
  double ratio;
  int64_t stepUs;
};

class TimelineRatioTest : public TimelineTest, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(TimelineRatioTest, PlaysEveryEventAtItsExactTimeAndReportsTheEndOnce) {
  const RatioCase c = GetParam();
  SongBuilder s;
  BuildFixture(s);
  TimeVars->PlaybackRatio = c.ratio;
  Play(int64_t(6e6 / c.ratio), c.stepUs);
  EXPECT_EQ(Log(c.stepUs), Expect(kPlain, c.ratio)) << Show(Log(c.stepUs));

  auto ring = Drain();
  auto ends = OfKind(ring, kRingSongEnd);
  ASSERT_EQ(ends.size(), 1u);
  // Heard when the last note ends (latency 0), in whole ms rounded up.
  int64_t endUs = kStartUs + std::llround(SongUs(4080) / c.ratio);
  EXPECT_EQ(ends[0].due, (endUs + 999) / 1000);
  // Tempo at start and at each segment change.
  auto tempos = OfKind(ring, kRingTempo);
  ASSERT_EQ(tempos.size(), 3u);
  EXPECT_EQ(tempos[0].value, 120u);
  EXPECT_EQ(tempos[1].value, 90u);
  EXPECT_EQ(tempos[2].value, 150u);
  EXPECT_EQ(tempos[1].due, (kStartUs + std::llround(2e6 / c.ratio) + 999) / 1000);
  EXPECT_EQ(TempoVars->Tempo.load(), 150);
  EXPECT_EQ(TempoVars->TicksPerSecond.load(), 1200);
}

INSTANTIATE_TEST_SUITE_P(Ratios, TimelineRatioTest,
                         ::testing::Values(RatioCase{1.0, 1000}, RatioCase{0.5, 1000}, RatioCase{2.0, 1000},
                                           RatioCase{1.0, 37'000}, RatioCase{2.0, 50'000}));

struct SettingCase {
  const char* name;
  void (*apply)();
  std::vector<Step> expected;
};

class TimelineSettingsTest : public TimelineTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(TimelineSettingsTest, TrackSettingsShapeWhatIsSent) {
  SongBuilder s;
  BuildFixture(s);
  GetParam().apply();
  Play(6'000'000, 1000);
  EXPECT_EQ(Log(), Expect(GetParam().expected, 1.0)) << Show(Log());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineSettingsTest,
    ::testing::Values(
        SettingCase{"MutedTrackSendsNothing", [] { TrackVars->TrackMode[2] = 1; },
                    {{0, {0xC0, 5}},
                     {0, {0x90, 60, 100}},
                     {480, {0x80, 60, 0}},
                     {480, {0x90, 62, 100}},
                     {960, {0x80, 62, 0}},
                     {1920, {0x90, 64, 100}},
                     {2400, {0xB0, 7, 100}},
                     {2880, {0x80, 64, 0}}}},
        SettingCase{"SoloPlaysOnlyTheCurrentTrack",
                    [] {
                      Switches->SoloSwitch = 1;
                      TrackVars->CurrentTrack = 2;
                    },
                    {{0, {0x91, 48, 90}}, {1920, {0x81, 48, 0}}, {3840, {0x91, 50, 80}}, {3840, {0xE1, 0, 0x50}},
                     {4080, {0x81, 50, 0}}}},
        SettingCase{"TranspositionDropsNotesOutOfRange",
                    [] {
                      TrackVars->TrackTranspose[1] = 64;  // 60+64=124, 62+64=126, 64+64=128 dropped
                      TrackVars->TrackTranspose[2] = -49;  // 48-49 dropped, 50-49=1
                    },
                    {{0, {0xC0, 5}},
                     {0, {0x90, 124, 100}},
                     {480, {0x80, 124, 0}},
                     {480, {0x90, 126, 100}},
                     {960, {0x80, 126, 0}},
                     {2400, {0xB0, 7, 100}},
                     {3840, {0x91, 1, 80}},
                     {3840, {0xE1, 0, 0x50}},
                     {4080, {0x81, 1, 0}}}},
        SettingCase{"ChannelOverrideAndVelocityBoostClamp",
                    [] {
                      TrackVars->TrackChannel[1] = 16;   // channel 16; track 2 keeps its own (0)
                      TrackVars->TrackVelocity[1] = 60;  // 100+60 clamps to 127
                      TrackVars->TrackVelocity[2] = -100;  // 90-100 and 80-100 clamp to 1
                    },
                    {{0, {0xCF, 5}},
                     {0, {0x9F, 60, 127}},
                     {0, {0x91, 48, 1}},
                     {480, {0x8F, 60, 0}},
                     {480, {0x9F, 62, 127}},
                     {960, {0x8F, 62, 0}},
                     {1920, {0x81, 48, 0}},
                     {1920, {0x9F, 64, 127}},
                     {2400, {0xBF, 7, 100}},
                     {2880, {0x8F, 64, 0}},
                     {3840, {0x91, 50, 1}},
                     {3840, {0xE1, 0, 0x50}},
                     {4080, {0x81, 50, 0}}}},
        SettingCase{"OffTrackAndSilentOverride",
                    [] {
                      TrackVars->TrackMode[1] = 0;
                      TrackVars->TrackVelocityOverride[2] = 1;  // notes silent, the bend still goes
                    },
                    {{3840, {0xE1, 0, 0x50}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimelineTest, MutedAndSilentNotesAreStillReportedButOffTracksAreNot) {
  SongBuilder s;
  BuildFixture(s);
  TrackVars->TrackMode[1] = 0;
  TrackVars->TrackMode[2] = 1;
  Play(6'000'000, 1000);
  EXPECT_TRUE(Log().empty());
  auto notes = OfKind(Drain(), kRingSongNote);
  ASSERT_EQ(notes.size(), 4u);  // track 2: two notes, on and off
  for (const auto& e : notes) EXPECT_EQ(e.word & 0xFF, 2);
  EXPECT_EQ(notes[0].Handle(), Events().HandleOf(s.NodeOf(2, 0)));
  EXPECT_EQ(notes[1].word, 0x102);  // the note-off of the first note
}

TEST_F(TimelineTest, LoopJumpsAtTheExactLoopEndWithNoteOffsFirstAndChasesTheStart) {
  SongBuilder s;
  BuildFixture(s);
  SetLoopPoints(true, 480, 1920);
  // A coarse tick: the overshoot past each loop end must be carried.
  Play(4'900'000, 45'000);
  const int64_t pass = 1'500'000;  // 1440 ticks at 960 ticks per second
  std::vector<Msg> expected = Expect({{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {0, {0x91, 48, 90}},
                                      {480, {0x80, 60, 0}}, {480, {0x90, 62, 100}}, {960, {0x80, 62, 0}}},
                                     1.0);
  for (int k = 1; k <= 2; ++k) {
    int64_t jump = kStartUs + 2'000'000 + (k - 1) * pass;
    if (k == 1) expected.push_back({jump, {0x81, 48, 0}});  // still sounding at the jump: ended first
    expected.push_back({jump, {0xC0, 5}});                  // the state at the loop start
    expected.push_back({jump, {0x90, 62, 100}});
    expected.push_back({jump + 500'000, {0x80, 62, 0}});
  }
  // The third jump would be at 6 s, after the run.
  EXPECT_EQ(Log(45'000), expected) << Show(Log(45'000));
  auto ring = Drain();
  EXPECT_TRUE(OfKind(ring, kRingSongEnd).empty());
  int jumps = 0;
  for (const auto& e : OfKind(ring, kRingPosition))
    if (e.due != 0) ++jumps;  // the periodic reports are due at once
  EXPECT_EQ(jumps, 2);
}

TEST_F(TimelineTest, CountInClicksOneBarOfTheMeterInForceThenTheSongStarts) {
  SongBuilder s;
  s.Meter(0, 1, 3, 4);
  s.Note(1, 0, 0, 60, 100, 240);
  s.Commit();
  TimeVars->SongEnd = 240;
  Switches->CountIn = 1;
  TimeVars->PlaybackRatio = 2.0;  // beats of 250 ms
  ASSERT_TRUE(BeginPlay(0));
  EXPECT_TRUE(InCountDown());
  RunFor(740'000);
  EXPECT_TRUE(InCountDown());
  RunFor(20'000);
  EXPECT_FALSE(InCountDown());
  RunFor(500'000);
  std::vector<Msg> expected = {
      {kStartUs, {0x99, 76, 127}},          {kStartUs + 125'000, {0x89, 76, 0}},
      {kStartUs + 250'000, {0x99, 77, 100}}, {kStartUs + 375'000, {0x89, 77, 0}},
      {kStartUs + 500'000, {0x99, 77, 100}}, {kStartUs + 625'000, {0x89, 77, 0}},
      {kStartUs + 750'000, {0x90, 60, 100}}, {kStartUs + 875'000, {0x80, 60, 0}},
  };
  EXPECT_EQ(Log(), expected) << Show(Log());
  EXPECT_EQ(OfKind(Drain(), kRingSongEnd).size(), 1u);
}

TEST_F(TimelineTest, ChaseJumpsForwardWithoutBurstingTheSkippedNotes) {
  SongBuilder s;
  BuildFixture(s);
  ASSERT_TRUE(BeginPlay(0));
  RunFor(300'000);  // inside note 60 and note 48
  const int64_t chaseAt = Now();
  TTimeVars* tv = TimeVars;
  DLLChaseTime(2400, tv);
  CalcSongStart(2400);
  EngineAdvance(Now());  // the tick right after the requests
  // While playing, the tick that applies the chase writes the position (its one writer).
  EXPECT_EQ(TimeVars->PlayPosition.load(), 2400);
  RunFor(3'000'000);
  std::vector<Msg> expected = Expect({{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {0, {0x91, 48, 90}}}, 1.0);
  // At the chase: the sounding notes end, the state before 2400 is sent
  // (program 5), then playback goes on from 2400 on the new anchor. The
  // notes 62 and 64 between are skipped.
  expected.push_back({chaseAt, {0x80, 60, 0}});
  expected.push_back({chaseAt, {0x81, 48, 0}});
  expected.push_back({chaseAt, {0xC0, 5}});
  const double base = SongUs(2400);
  for (const Step& st : std::vector<Step>{{2400, {0xB0, 7, 100}}, {3840, {0x91, 50, 80}}, {3840, {0xE1, 0, 0x50}},
                                          {4080, {0x81, 50, 0}}})
    expected.push_back({chaseAt + std::llround(SongUs(st.tick) - base), st.bytes});
  EXPECT_EQ(Log(), expected) << Show(Log());
  EXPECT_EQ(OfKind(Drain(), kRingSongEnd).size(), 1u);
}

TEST_F(TimelineTest, StartInTheMiddleChasesTheStateAndSendsTrackPatches) {
  SongBuilder s;
  BuildFixture(s);
  TrackVars->TrackPatch[2] = 33;  // sent at play start on the track's channel
  TimeVars->PlayPosition = 2400;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(3'000'000);
  const double base = SongUs(2400);
  std::vector<Msg> expected = {{kStartUs, {0xC1, 33}}, {kStartUs, {0xC0, 5}}};
  for (const Step& st : std::vector<Step>{{2400, {0xB0, 7, 100}}, {3840, {0x91, 50, 80}}, {3840, {0xE1, 0, 0x50}},
                                          {4080, {0x81, 50, 0}}})
    expected.push_back({kStartUs + std::llround(SongUs(st.tick) - base), st.bytes});
  EXPECT_EQ(Log(), expected) << Show(Log());
}

TEST_F(TimelineTest, ARetriggeredNoteEndsTheEarlierOneFirst) {
  SongBuilder s;
  s.Note(1, 0, 0, 60, 100, 960);
  s.Note(2, 480, 0, 60, 90, 240);  // the same key on the same channel while it sounds
  s.Commit();
  TimeVars->SongEnd = 960;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(2'000'000);
  std::vector<Msg> expected = {{kStartUs, {0x90, 60, 100}},
                               {kStartUs + 500'000, {0x80, 60, 0}},
                               {kStartUs + 500'000, {0x90, 60, 90}},
                               {kStartUs + 750'000, {0x80, 60, 0}}};
  EXPECT_EQ(Log(), expected) << Show(Log());
}
}  // namespace
