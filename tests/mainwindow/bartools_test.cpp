// The developer's bar tools over a 120 bpm song, and the queue steps.
#include <gtest/gtest.h>

#include "audio/AudioTime.h"
#include "mainwindow/BarTools.h"
#include "mainwindow/TransportCommands.h"
#include "tests/mainwindow/TransportHostFake.h"
#include "tests/song/TransportTestSupport.h"

namespace {

class BarToolsTest : public TransportTest {
protected:
  void TearDown() override {
    // MakeBars fills global bar tables, so they are emptied after each test and no bars carry over
    // into the next one.
    ResetBarArrayState();
    TransportTest::TearDown();
  }
};

TEST_F(BarToolsTest, BarsFromTheMidiFileAndAClickOnEach) {
  // The note starts at tick 11510 and lasts 10, so it ends at 11520 = 6 x 1920, exactly on the
  // barline, and the song counts six bars, not seven.
  InsertEvent(1, 0x90, 60, 100, 6 * 1920 - 10, 10, false);  // the song ends in bar 6
  UpdateSongEnd();
  RecountTracks();
  MakeBars(4, 8);
  // MakeBars has already written the expected positions; zeroing them proves that the values
  // checked below come from BarArrayFromMidiBars.
  for (TBarRecord& b : BarArray) b.SamplePosition = 0;
  // Four records: the question to grow the array to six is answered yes.
  BarArrayFromMidiBars(false);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Song has more than 4 bars in it.  Increase size of Bar Array?");
  ASSERT_EQ(BarArray.size(), 6u);
  EXPECT_EQ(BarCount, 6);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(BarArray[size_t(i - 1)].SamplePosition, (i - 1) * 88200) << "bar " << i;

  ClickTrackFromBarArray();
  ASSERT_EQ(TrackVars->TrackEventCount[kClickTrack], 6);
  int i = 0;
  for (NodeIndex n = TrackFirst[kClickTrack]; n != kNilNode; n = Node(n).next, ++i) {
    EXPECT_EQ(Node(n).Tick(), i * 1920);
    EXPECT_EQ(Node(n).word, 18);
  }
  EXPECT_EQ(CountClickTrackNotes(), 6);
  // C sharp, one semitone above C: the track now holds seven events, but the click count must stay
  // at six.
  InsertEvent(kClickTrack, 0x90, 61, 100, 100, 18, false);
  EXPECT_EQ(CountClickTrackNotes(), 6) << "only C notes count";
}

TEST_F(BarToolsTest, NoAnswerKeepsTheArrayAndPlayingDoesNothing) {
  InsertEvent(1, 0x90, 60, 100, 6 * 1920 - 10, 10, false);
  UpdateSongEnd();
  RecountTracks();
  MakeBars(4, 8);
  // The marker 7 differs from the 88200 a rebuild would write to bar 2, so an untouched array can
  // be told from a refilled one.
  for (TBarRecord& b : BarArray) b.SamplePosition = 7;
  BarArrayFromMidiBars(true);
  EXPECT_EQ(BarArray[1].SamplePosition, 7);
  EXPECT_TRUE(boxes_.boxes().empty());
  // No refuses only the growth: the four existing records are still filled, the last with 3 x
  // 88200 = 264600.
  boxes_.SetAnswer(IDNO);
  BarArrayFromMidiBars(false);
  EXPECT_EQ(BarArray.size(), 4u);
  EXPECT_EQ(BarArray[3].SamplePosition, 3 * 88200);
  ResetBarArrayState();
  ClickTrackFromBarArray();
  EXPECT_EQ(CountClickTrackNotes(), 0);
}

TEST(QueueSteps, WrapBothWays) {
  // The last two rows are the edges: a queue of one steps onto itself, and an empty queue gives 0
  // both ways.
  struct Case { int index, count, next, previous; } cases[] = {{0, 3, 1, 2}, {2, 3, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
    EXPECT_EQ(NextQueueIndex(c.index, c.count), c.next);
    EXPECT_EQ(PreviousQueueIndex(c.index, c.count), c.previous);
  }
}

}  // namespace

namespace {

TEST_F(BarToolsTest, XGSystemOnReachesEveryOpenPort) {
  OpenRecordingPort();
  EXPECT_TRUE(SendSysExToAllPorts(kXGSystemOn));
  std::vector<Sent> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].bytes, std::vector<uint8_t>(kXGSystemOn.begin(), kXGSystemOn.end()));
  // An empty message counts as not sent, even though a port is open.
  EXPECT_FALSE(SendSysExToAllPorts({}));
}

}  // namespace
