#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "content/ChordStrum.h"
#include "content/PageButtons.h"
#include "tests/content/FakePageButtonHost.h"
#include "tests/song/TransportTestSupport.h"

using ::testing::ElementsAreArray;

namespace {

// The strum on the recording port as output port 1, the virtual clock moved
// a millisecond per polling round.
class StrumTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    UserSettings.GuitarTuning = kStandardGuitarTuning;
    TrackSettings.ForcedGuitarChannel = 0;  // the guitar fans out: string s on channel 10 + s
    strum_.tick = [this] { Step(1000); };
    start_ = Now();
  }

  // (ms after the start, bytes) of every message sent; one more engine tick
  // first, so that what the strum queued last goes out.
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> Sent() {
    Step(1000);
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> out;
    for (const RecordedMidi& m : rec_->Log()) out.push_back({(m.dueUs - start_) / 1000, m.bytes});
    return out;
  }
  void Restart() {
    rec_->Clear();
    start_ = Now();
  }

  static TButtonRecord Strum(bool guitar, int program, std::array<int16_t, 6> strings6to1, int speed) {
    TButtonRecord r;
    r.Type = 8;
    r.Data = {4, int16_t(guitar ? 1 : 0), int16_t(program)};
    for (int i = 0; i < 6; ++i) r.Data[static_cast<size_t>(3 + i)] = strings6to1[static_cast<size_t>(i)];
    r.Data[9] = int16_t(speed);
    return r;
  }

  FakeStrumHost strum_;
  int64_t start_ = 0;
};

using Timeline = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;

// E major (frets 0 2 2 1 0 0 from string 6) on the six string channels
// 16..11: note-ons at u(1), u(10), u(26), u(41), u(54), u(67), velocities 60..85,
// note-offs at u(917), u(918) x 3, u(915), u(916); u(x) = round(x * 25 / 6) at
// speed 100 and twice that at 50.
TEST_F(StrumTest, GuitarStrumScheduleAtFullAndHalfSpeed) {
  struct Case {
    int speed;
    Timeline expected;
  } cases[] = {
      {100,
       {{4, {0x9F, 40, 60}},   {42, {0x9E, 47, 65}},  {108, {0x9D, 52, 70}},  {171, {0x9C, 56, 76}},
        {225, {0x9B, 59, 81}}, {279, {0x9A, 64, 85}}, {3812, {0x9B, 59, 0}}, {3817, {0x9A, 64, 0}},
        {3821, {0x9F, 40, 0}}, {3825, {0x9E, 47, 0}}, {3825, {0x9D, 52, 0}}, {3825, {0x9C, 56, 0}}}},
      {50,
       {{8, {0x9F, 40, 60}},   {84, {0x9E, 47, 65}},  {216, {0x9D, 52, 70}},  {342, {0x9C, 56, 76}},
        {450, {0x9B, 59, 81}}, {558, {0x9A, 64, 85}}, {7624, {0x9B, 59, 0}}, {7634, {0x9A, 64, 0}},
        {7642, {0x9F, 40, 0}}, {7650, {0x9E, 47, 0}}, {7650, {0x9D, 52, 0}}, {7650, {0x9C, 56, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Restart();
    RunChordStrum(Strum(true, 0, {0, 2, 2, 1, 0, 0}, c.speed), strum_);
    int64_t took = Now() - start_;
    EXPECT_THAT(Sent(), ElementsAreArray(c.expected));
    EXPECT_GE(took, c.expected.back().first * 1000);  // the loop ends once all is released
    EXPECT_LT(took, (c.expected.back().first + 5) * 1000);
  }
}

TEST_F(StrumTest, OneOpenStringAndTheGuitarWindow) {
  RunChordStrum(Strum(true, 0, {-1, -1, -1, -1, -1, 0}, 0), strum_);  // speed 0 means 100
  EXPECT_THAT(Sent(), ElementsAreArray(Timeline{{279, {0x9A, 64, 85}}, {3817, {0x9A, 64, 0}}}));
  EXPECT_THAT(strum_.calls, ElementsAreArray({"guitar 11 64 on", "guitar 11 64 off"}));
}

TEST_F(StrumTest, NoteModeAndClampedValues) {
  struct Case {
    const char* name;
    TButtonRecord record;
    int part;
    Timeline expected;
  } cases[] = {
      // all at once on the current part's channel (part 2 = channel 2), ending at u(918)
      {"notes", Strum(false, 0, {60, 64, 67, -1, -1, -1}, 100), 2,
       {{0, {0x91, 60, 60}}, {0, {0x91, 64, 65}}, {0, {0x91, 67, 70}},
        {3825, {0x91, 60, 0}}, {3825, {0x91, 64, 0}}, {3825, {0x91, 67, 0}}}},
      // notes above 127 and frets above 24 are limited; a speed of 1 % becomes 50 %
      {"clamped", Strum(false, 0, {300, -1, -1, -1, -1, -1}, 1), 1, {{0, {0x90, 127, 60}}, {7650, {0x90, 127, 0}}}},
      {"fret", Strum(true, 0, {99, -1, -1, -1, -1, -1}, -40), 1, {{8, {0x9F, 40 + 24, 60}}, {7642, {0x9F, 64, 0}}}},
  };
  FixtureParts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    strum_.currentPart = c.part;
    RunChordStrum(c.record, strum_);
    EXPECT_THAT(Sent(), ElementsAreArray(c.expected));
  }
}

TEST_F(StrumTest, ProgramIsSentBeforeAndTheRememberedPatchAfter) {
  FixtureParts();
  TrackSettings.PartChannel[GuitarTrackNumber] = 5;
  TrackSettings.ForcedGuitarChannel = 1;  // the guitar on its own channel: one channel for every string
  TrackSettings.PartPatch[GuitarTrackNumber] = 27;
  TrackSettings.PartBankMSB[GuitarTrackNumber] = 3;
  TrackVars->TrackPatch[GuitarTrackNumber] = 255;
  strum_.playing = true;
  RunChordStrum(Strum(true, 25, {-1, -1, -1, -1, -1, 0}, 100), strum_);
  EXPECT_THAT(Sent(), ElementsAreArray(Timeline{{0, {0xB4, 0, 0}},
                                                {0, {0xB4, 32, 0}},
                                                {0, {0xC4, 24}},
                                                {279, {0x94, 64, 85}},
                                                {3817, {0x94, 64, 0}},
                                                {3825, {0xB4, 0, 3}},
                                                {3825, {0xB4, 32, 0}},
                                                {3825, {0xC4, 27}}}));
  EXPECT_EQ(strum_.calls.front(), "stop");  // a playing song stops first
  EXPECT_EQ(TrackVars->TrackPatch[GuitarTrackNumber], 27);

  NoPatchChanges = 1;
  Restart();
  RunChordStrum(Strum(true, 25, {-1, -1, -1, -1, -1, 0}, 100), strum_);
  EXPECT_THAT(Sent(), ElementsAreArray(Timeline{{279, {0x94, 64, 85}}, {3817, {0x94, 64, 0}}}));
  EXPECT_EQ(TrackVars->TrackPatch[GuitarTrackNumber], 255);
}

TEST_F(StrumTest, PageButtonRunsTheStrum) {
  FakePageButtonHost host;
  host.strum.tick = [this] { Step(1000); };
  RunPageButton(Strum(true, 0, {-1, -1, -1, -1, -1, 0}, 100), host);
  EXPECT_THAT(Sent(), ElementsAreArray(Timeline{{279, {0x9A, 64, 85}}, {3817, {0x9A, 64, 0}}}));
}

}  // namespace
