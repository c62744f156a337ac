// A loaded song played through the transport on the virtual clock: the
// recording port's log is exactly the set-up, then the notes at the times of
// the tempo map, the loop of bars 2-3 twice, and the silencing at the stop;
// with transposition, a muted part and a soloed part.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TransportTestSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;

// loop_song.mid's tempo map, written out: 120 bpm (960 ticks/s) to tick
// 1920, 90 bpm (720) to 5280, then 150 bpm (1200). The 3/4 bar 3 makes bar
// 4 begin at 5280.
double SongUs(int64_t tick) {
  if (tick <= 1920) return tick * 1e6 / 960;
  if (tick <= 5280) return 2e6 + (tick - 1920) * 1e6 / 720;
  return 2e6 + 3360 * 1e6 / 720 + (tick - 5280) * 1e6 / 1200;
}

struct SongMsg {
  int32_t tick;
  int track;
  Bytes bytes;
};

// Every message of bars 1 to 3 in the engine's order at a tick: note-offs,
// then the tracks' events, lower track first.
const std::vector<SongMsg> kBars1To3 = {
    {0, 1, {0x90, 60, 100}},    {0, 2, {0x91, 36, 90}},     {0, 3, {0x99, 36, 110}},  {120, 3, {0x89, 36, 0}},
    {240, 1, {0x80, 60, 0}},    {480, 1, {0x90, 62, 100}},  {720, 1, {0x80, 62, 0}},  {960, 2, {0x81, 36, 0}},
    {960, 1, {0x90, 64, 100}},  {1200, 1, {0x80, 64, 0}},   {1440, 1, {0x90, 65, 100}}, {1680, 1, {0x80, 65, 0}},
    {1920, 1, {0x90, 67, 100}}, {1920, 2, {0x91, 38, 90}},  {1920, 3, {0x99, 36, 110}}, {2040, 3, {0x89, 36, 0}},
    {2160, 1, {0x80, 67, 0}},   {2400, 1, {0x90, 69, 100}}, {2640, 1, {0x80, 69, 0}}, {2880, 2, {0x81, 38, 0}},
    {2880, 1, {0x90, 71, 100}}, {3120, 1, {0x80, 71, 0}},   {3360, 1, {0x90, 72, 100}}, {3600, 1, {0x80, 72, 0}},
    {3840, 1, {0x90, 74, 100}}, {3840, 2, {0x91, 40, 90}},  {3840, 3, {0x99, 36, 110}}, {3960, 3, {0x89, 36, 0}},
    {4080, 1, {0x80, 74, 0}},   {4320, 1, {0x90, 76, 100}}, {4560, 1, {0x80, 76, 0}}, {4800, 2, {0x81, 40, 0}},
    {4800, 1, {0x90, 77, 100}}, {5040, 1, {0x80, 77, 0}},
};

// The set-up StartPlayback sends before the song: fine tuning 0 on every
// channel but 10, then parts 1 (channel 1), 2 (channel 2) and 3 (channel 10).
std::vector<Bytes> SetUpMessages() {
  std::vector<Bytes> v;
  for (int ch = 0; ch < 16; ++ch) {
    if (ch == 9) continue;
    uint8_t cc = uint8_t(0xB0 | ch);
    v.insert(v.end(), {{cc, 101, 0}, {cc, 100, 1}, {cc, 6, 64}, {cc, 38, 0}});
  }
  v.insert(v.end(), {{0xB0, 0, 0}, {0xB0, 32, 0}, {0xC0, 0}, {0xB0, 10, 64}, {0xB0, 93, 0}, {0xB0, 91, 40},
                     {0xB0, 7, 100}});
  v.insert(v.end(), {{0xB1, 0, 0}, {0xB1, 32, 0}, {0xC1, 33}, {0xB1, 10, 64}, {0xB1, 93, 0}, {0xB1, 91, 40},
                     {0xB1, 7, 100}});
  v.insert(v.end(), {{0xC9, 0}, {0xB9, 10, 64}, {0xB9, 93, 0}, {0xB9, 91, 40}, {0xB9, 7, 100}});
  return v;
}

struct PlayCase {
  const char* name;
  std::function<void()> apply;       // before StartPlayback
  std::function<bool(int track)> heard;
  int transpose;                     // added to tracks 1 and 2 (not the drums)
};

class TransportPlaybackTest : public TransportTest, public ::testing::WithParamInterface<PlayCase> {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    LoadFixture("loop_song.mid");
    FixtureParts();
  }
};

TEST_P(TransportPlaybackTest, PlaysSetUpThenTheNotesAndLoopsBars2To3Twice) {
  const PlayCase& c = GetParam();
  // The loop of bars 2-3, from the meter map (bar 3 is 3/4).
  BarBeatTickToTick(LoopStartTick, 2, 1, 0);
  BarBeatTickToTick(LoopEndTick, 4, 1, 0);
  ASSERT_EQ(LoopStartTick, 1920);
  ASSERT_EQ(LoopEndTick, 5280);
  LoopEnabled = 1;
  c.apply();

  ASSERT_TRUE(StartPlayback());
  const int64_t loopEnd1 = kStartUs + std::llround(SongUs(5280));
  const int64_t loopLen = std::llround(SongUs(5280) - SongUs(1920));
  const int64_t stopUs = loopEnd1 + loopLen - 1000;  // just before the second return
  RunUntil(stopUs);
  StopPlayback();
  ASSERT_TRUE(WaitForBufferToEmpty(100));

  std::vector<Sent> expected;
  for (const Bytes& b : SetUpMessages()) expected.push_back({kStartUs, b});
  auto add = [&](const SongMsg& s, int64_t due) {
    if (!c.heard(s.track)) return;
    Bytes b = s.bytes;
    if (s.track != 3) b[1] = uint8_t(b[1] + c.transpose);
    expected.push_back({due, b});
  };
  for (const SongMsg& s : kBars1To3) add(s, kStartUs + std::llround(SongUs(s.tick)));
  for (const SongMsg& s : kBars1To3)
    if (s.tick >= 1920) add(s, loopEnd1 + std::llround(SongUs(s.tick) - SongUs(1920)));
  for (uint8_t cc : {1, 64})
    for (int ch = 0; ch < 16; ++ch) expected.push_back({stopUs, {uint8_t(0xB0 | ch), cc, 0}});
  for (int ch = 0; ch < 16; ++ch) expected.push_back({stopUs, {uint8_t(0xE0 | ch), 0, 0x40}});

  std::vector<Sent> log = Log();
  EXPECT_EQ(log, expected) << "got\n" << ShowSent(log) << "expected\n" << ShowSent(expected);
  for (const RecordedMidi& m : rec_->Log()) {
    EXPECT_GE(m.sentUs - m.dueUs, 0) << m.Hex();
    EXPECT_LT(m.sentUs - m.dueUs, 1000) << m.Hex();  // on time within one 1 ms step
  }
  EXPECT_EQ(PlayStartTick, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportPlaybackTest,
    ::testing::Values(
        PlayCase{"Plain", [] {}, [](int) { return true; }, 0},
        PlayCase{"TransposedUp2",
                 [] { TrackVars->TrackTranspose[1] = TrackVars->TrackTranspose[2] = 2; },
                 [](int) { return true; }, 2},
        PlayCase{"Part2Muted", [] { TrackSettings.PartMute[2] = 1; }, [](int t) { return t != 2; }, 0},
        PlayCase{"Part3Soloed",
                 [] {
                   Switches->SoloSwitch = 1;
                   TrackVars->CurrentTrack = 3;
                 },
                 [](int t) { return t == 3; }, 0}),
    [](const ::testing::TestParamInfo<PlayCase>& i) { return std::string(i.param.name); });
}  // namespace
