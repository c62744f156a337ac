// The click-track tools: testing the clicks against the bar array,
// converting them into it, shifting it, and muting the MIDI parts; every
// question answered through the message sink.
#include <gtest/gtest.h>

#include "audio/AudioTime.h"
#include "content/BarArray.h"
#include "mainwindow/BarTools.h"
#include "tests/mainwindow/TransportHostFake.h"
#include "tests/song/TransportTestSupport.h"

namespace {

// Fixture for the click-track tools. A test lays note-on events on the click track with Clicks,
// runs a tool, then compares the questions the sink recorded (Texts) and the bar positions in
// 44100 Hz sample frames (Samples). The bar array and the tools' state are globals, so they are
// reset around each test.
class ClickTrackTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    ResetBarToolsState();
    // OK is the standing answer, so a test that sets none goes through every question.
    boxes_.SetAnswer(IDOK);
  }
  void TearDown() override {
    ResetBarArrayState();
    TransportTest::TearDown();
  }
  // Clicks at these milliseconds (120 bpm, 480 ticks a quarter: 0.96 ticks a ms).
  static void Clicks(const std::vector<int>& ms) {
    for (int t : ms) InsertEvent(kClickTrack, 0x90, 60, 100, TickAtMs(t), 18, false);
    RecountTracks();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (const RecordedBox& b : boxes_.boxes()) v.push_back(b.text);
    return v;
  }
  static std::vector<int32_t> Samples() {
    std::vector<int32_t> v;
    for (const TBarRecord& b : BarArray) v.push_back(b.SamplePosition);
    return v;
  }
};

// Positions follow from time: a click at 1000 ms lands on frame 44100, one at 500 ms on 22050.
TEST_F(ClickTrackTest, FiveClicksAgainstFourBarsAskToExpandThenConvert) {
  MakeBars(4, 8);
  Clicks({0, 1000, 2000, 3000, 4000});
  // The whole array is compared as file bytes, so a cancelled conversion may change no field at
  // all, not just no position.
  const std::vector<uint8_t> before = BarArrayFileBytes();
  boxes_.SetAnswer(IDCANCEL);
  EXPECT_FALSE(ConvertClickTrackToBarArray(false));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Error: Number of Middle C Notes is 5 but the bar array only has 4 in it, Expand Size of Bar Array?"}));
  EXPECT_EQ(BarArrayFileBytes(), before);

  boxes_.Clear();
  boxes_.SetAnswer(IDOK);
  ASSERT_TRUE(ConvertClickTrackToBarArray(false));
  EXPECT_EQ(boxes_.boxes().size(), 1u) << "the count matches after expanding: no warning";
  EXPECT_EQ(Samples(), (std::vector<int32_t>{0, 44100, 88200, 132300, 176400}));
  EXPECT_EQ(BarCount, 5);
  EXPECT_EQ(ClickTrack, kClickTrack);

  // Fewer clicks than bars: the warning; the bars without a click become 0.
  FreeAllTrackEvents();
  // Three clicks for five bars: bars 4 and 5 get position 0, and a 0 after the first bar ends the
  // usable bars, so BarCount drops to 3 while the array keeps its five records.
  Clicks({0, 500, 1000});
  boxes_.Clear();
  boxes_.SetAnswer(IDCANCEL);
  const std::vector<uint8_t> five = BarArrayFileBytes();
  EXPECT_FALSE(ConvertClickTrackToBarArray(false));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Warning: Number of Middle C Notes is 3 but the Bar Array is supposed to have 5 in it!"}));
  EXPECT_EQ(BarArrayFileBytes(), five);
  boxes_.SetAnswer(IDOK);
  ASSERT_TRUE(ConvertClickTrackToBarArray(false));
  EXPECT_EQ(Samples(), (std::vector<int32_t>{0, 22050, 44100, 0, 0}));
  EXPECT_EQ(BarCount, 3);
  EXPECT_FALSE(ConvertClickTrackToBarArray(true)) << "nothing while a song plays";
}

TEST_F(ClickTrackTest, ExpandingStopsAt1310Bars) {
  MakeBars(1300, 8);
  // Note 48 counts as a click too, although the message speaks of Middle C. The clicks are placed
  // by tick, 100 apart.
  for (int i = 0; i < 1320; ++i) InsertEvent(kClickTrack, 0x90, 48, 100, i * 100, 18, false);
  RecountTracks();
  ASSERT_TRUE(ConvertClickTrackToBarArray(false));
  ASSERT_EQ(boxes_.boxes().size(), 2u) << "expand, then 1320 against 1310";
  EXPECT_NE(boxes_.boxes()[1].text.find("1320 but the Bar Array is supposed to have 1310"), std::string::npos);
  EXPECT_EQ(BarArray.size(), size_t(kMaxBars));
  // The last of the 1310 bars takes click index 1309, at tick 130900; the ten clicks after it are
  // dropped.
  EXPECT_EQ(BarArray.back().SamplePosition, TickToSamplePosition(1309 * 100));
}

// One click pattern with the questions it must raise, in order. The bar count equals the number of
// clicks, so no question about the count mixes in.
struct TempoCase {
  const char* name;
  std::vector<int> clicksMs;
  int bars;
  std::vector<std::string> questions;
  bool completed;
};

TEST_F(ClickTrackTest, TestFindsTempoJumpsAndClicksAtOneTime) {
  // The expected tempos fit four beats a bar: 240000 / 2000 ms gives 120 and 240000 / 2400 ms
  // gives 100. A single long gap is reported twice, on the way into it and on the way out. A gap
  // that differs by 299 ms passes, one that differs by 400 ms is reported.
  const TempoCase cases[] = {
      {"steady", {0, 2000, 4000, 6000}, 4, {"No Problems Found"}, true},
      {"one gap of 2400 ms",
       {0, 2000, 4000, 6400, 8400},
       5,
       {"Bar Number 3 has a tempo of 100 . Expecting tempo of 120",
        "Bar Number 4 has a tempo of 120 . Expecting tempo of 100"},
       true},
      {"299 ms is no jump", {0, 2000, 4299, 6598}, 4, {"No Problems Found"}, true},
      {"two clicks at one tick",
       {0, 2000, 2000, 4000},
       4,
       {"Bar Number 2 has two clicks at the same time."},
       true},
  };
  for (const TempoCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeAllTrackEvents();
    MakeBars(c.bars, 8);
    // A position no click here produces, so the check below proves that each bar was written.
    for (TBarRecord& b : BarArray) b.SamplePosition = 7;
    Clicks(c.clicksMs);
    boxes_.Clear();
    EXPECT_EQ(TestClickTrack(false), c.completed);
    EXPECT_EQ(Texts(), c.questions);
    for (size_t k = 0; k < c.clicksMs.size(); ++k)
      EXPECT_EQ(BarArray[k].SamplePosition, TickToSamplePosition(TickAtMs(c.clicksMs[k]))) << "accepted: bar " << k + 1;
  }
}

TEST_F(ClickTrackTest, CancelInTheTestLeavesTheBarArrayAlone) {
  MakeBars(5, 8);
  Clicks({0, 2000, 4000, 6400, 8400, 10400});
  const std::vector<uint8_t> before = BarArrayFileBytes();
  boxes_.SetAnswer(IDCANCEL);
  EXPECT_FALSE(TestClickTrack(false));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Warning: Number of Middle C Notes is 6 but the Bar Array is supposed to have 5 in it!"}));
  EXPECT_EQ(BarArrayFileBytes(), before);
  // OK to the count, Cancel at the tempo jump: still untouched.
  int asked = 0;
  // This sink says OK to the count and Cancel to the jump at the 2400 ms gap. The positions may
  // therefore be stored only after the last question. It refers to a local counter, so the
  // previous sink must be back before the test ends.
  MessageSink previous = SetMessageSink([&](WindowHandle, const std::string&, const std::string&, unsigned) { return ++asked == 1 ? IDOK : IDCANCEL; });
  EXPECT_FALSE(TestClickTrack(false));
  SetMessageSink(previous);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(BarArrayFileBytes(), before);
}

// 100 ms is 4410 frames. Bar 1 stays at 0 throughout.
TEST_F(ClickTrackTest, ShiftMovesBarsAfterTheFirstAndRecounts) {
  MakeBars(4, 8);
  BarArray[1].SamplePosition = 1000;
  ShiftBarArray(100);
  EXPECT_EQ(Samples(), (std::vector<int32_t>{0, 5410, 88200 * 2 + 4410, 88200 * 3 + 4410}));
  ShiftBarArray(-100);
  EXPECT_EQ(Samples(), (std::vector<int32_t>{0, 1000, 88200 * 2, 88200 * 3}));
  // 1000 - 4410 would be negative, so bar 2 stops at 0; the bars behind it still move by the full
  // amount.
  ShiftBarArray(-100);
  EXPECT_EQ(Samples(), (std::vector<int32_t>{0, 0, 88200 * 2 - 4410, 88200 * 3 - 4410}));
  EXPECT_EQ(BarCount, 1) << "bar 2 at 0 ends the usable bars";
  // 500 ms is 22050 frames.
  ShiftBarArray(-5000);  // clamped to -500 ms
  EXPECT_EQ(BarArray[2].SamplePosition, 88200 * 2 - 4410 - 22050);
}

TEST_F(ClickTrackTest, MuteMidiMusicTracksFlipsPartsOneToTen) {
  // Set by hand so that a toggle reaching past part 10 would show up.
  TrackVars->TrackMode[11] = 2;
  ToggleMuteMIDIMusicTracks();
  EXPECT_EQ(MuteMIDIMusicTracks, 1);
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(TrackSettings.PartMute[p], 1);
    EXPECT_EQ(TrackVars->TrackMode[p], 1);
  }
  EXPECT_EQ(TrackVars->TrackMode[11], 2) << "the click track keeps playing";
  ToggleMuteMIDIMusicTracks();
  for (int p = 1; p <= 10; ++p) {
    EXPECT_EQ(TrackSettings.PartMute[p], 0);
    EXPECT_EQ(TrackVars->TrackMode[p], 2);
  }
}

// Each refusal must come before host.play is called, which the counter proves.
TEST_F(ClickTrackTest, RecordingIsRefusedInCombinedModes) {
  int played = 0;
  ClickRecordHost host;
  host.play = [&] { ++played; };
  for (int type : {2, 3}) {
    PlayMediaType = uint8_t(type);
    boxes_.Clear();
    EXPECT_FALSE(RecordClickTrack(host));
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(kStrCombinedRecord));
  }
  PlayMediaType = 0;
  host.songPlaying = true;
  EXPECT_FALSE(RecordClickTrack(host));
  EXPECT_EQ(played, 0);
  host.songPlaying = false;
  host.videoSong = true;
  host.videoLengthMs = 3000;
  ASSERT_TRUE(RecordClickTrack(host));
  EXPECT_EQ(played, 1);
  EXPECT_EQ(TrackVars->RecordTrack, kClickTrack);
  EXPECT_EQ(Switches->Recording, 1);
  // The end tick comes from the video's length: 3000 ms at 0.96 ticks a ms is 2880.
  EXPECT_EQ(TimeVars->AudioEndTick, 2880);
  // The recording switch is global and would otherwise stay on for later tests.
  Switches->Recording = 0;
}

}  // namespace
