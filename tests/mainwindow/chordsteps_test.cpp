// Chord and note steps through a small track, with the stepped events read
// back from the recording port.
//
// Track 1 (480 ticks per quarter; window 30/120 of a quarter: note gap 120
// ticks, chord span 180 ticks):
//   0 C4  10 E4  20 G4            first chord
//   200 controller 7 = 90         between the chords
//   480 C5  490 G5 + invisible-note mark  500 E5   second chord (G5 not in it)
//   960 C3                         a one-note chord
//   1440 D3
#include <gtest/gtest.h>

#include "mainwindow/ChordSteps.h"
#include "tests/song/TransportTestSupport.h"

namespace {

// 30/120 of a quarter note, which is 120 ticks at 480 per quarter.
constexpr int kWindow = 30;

// Runs the steps on the real transport. The StepHost callbacks count position messages and stops,
// and Stepped turns what reached the recording port into short strings that the tests compare.
class ChordStepsTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    FixtureParts();
    chords_ = ChordStepState{};
    host_.chords = &chords_;
    TrackVars->TrackMode[1] = 2;
    InsertEvent(1, 0x90, 60, 100, 0, 100, false);
    InsertEvent(1, 0x90, 64, 100, 10, 100, false);
    InsertEvent(1, 0x90, 67, 100, 20, 100, false);
    InsertEvent(1, 0xB0, 7, 90, 200, 0, false);
    InsertEvent(1, 0xB0, 85, 34, 490, 0, false);  // before the note: a new event goes first at its tick
    // Inserted after its controller 85, the note lands ahead of it at tick 490, so the mark
    // follows the note it hides.
    InsertEvent(1, 0x90, 79, 100, 490, 100, false);
    // Inserted after the events at 490 but placed before them, since the track is kept in tick
    // order.
    InsertEvent(1, 0x90, 72, 100, 480, 100, false);
    InsertEvent(1, 0x90, 76, 100, 500, 100, false);
    InsertEvent(1, 0x90, 48, 100, 960, 100, false);
    InsertEvent(1, 0x90, 50, 100, 1440, 100, false);
    // These follow the inserts because the song end and the event counts describe the finished
    // track, and the seek puts the cursor on its first event.
    UpdateSongEnd();
    RecountTracks();
    SeekAllTracks(0);
    host_.positionChanged = [this] { ++positionPosts_; };
    // The stop is counted and also carried out, so a test can check that playback has really
    // ended.
    host_.stopSong = [this] { ++stops_; StopPlayback(); };
  }

  // What a step sent: note-ons as "n60", controllers as "c7=90".
  std::vector<std::string> Stepped() {
    // Lets the clock run on so that events a step has scheduled reach the port before the log is
    // read.
    RunUntil(Now() + 20'000);
    std::vector<std::string> out;
    for (const Sent& m : Log()) {
      // Skips messages of other lengths, which also keeps the reads of bytes 1 and 2 in range.
      if (m.bytes.size() != 3) continue;
      int kind = m.bytes[0] & 0xF0;
      // A note-on with velocity 0 is a note-off in MIDI, so it is not listed.
      if (kind == 0x90 && m.bytes[2]) out.push_back("n" + std::to_string(m.bytes[1]));
      if (kind == 0xB0 && (m.bytes[1] == 7 || m.bytes[1] == 85))
        out.push_back("c" + std::to_string(m.bytes[1]) + "=" + std::to_string(m.bytes[2]));
    }
    // Emptying the log makes each call report only what was sent since the last one; tests also
    // call Stepped just to discard earlier output.
    rec_->Clear();
    return out;
  }
  int CursorNote() const { return Node(TrackCursor[1]).Data1; }

  StepHost host_;
  ChordStepState chords_;
  int positionPosts_ = 0;
  int stops_ = 0;
};

using V = std::vector<std::string>;

TEST_F(ChordStepsTest, ForwardStepsPlayOneChordEachAndSkipTheInvisibleNote) {
  // Each step ends on the last note of its chord, and the play position is that note's tick. The
  // first takes 0, 10 and 20 and stops there because the next note is 460 ticks on, far over the
  // gap of 120. The second also sends the controller at 200 that it passes on the way.
  struct Step { V sent; int cursorNote; int32_t position; } steps[] = {
      {{"n60", "n64", "n67"}, 67, 20},
      {{"c7=90", "n72", "c85=34", "n76"}, 76, 500},
      {{"n48"}, 48, 960},
      {{"n50"}, 50, 1440},
  };
  rec_->Clear();
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    ChordStepForward(host_, 1, kWindow);
    EXPECT_EQ(Stepped(), s.sent);
    EXPECT_EQ(CursorNote(), s.cursorNote);
    EXPECT_EQ(TimeVars->PlayPosition, s.position);
  }
  EXPECT_EQ(positionPosts_, 4);
  EXPECT_EQ(stops_, 0);
}

TEST_F(ChordStepsTest, BackStepPlaysThePreviousChordAndStopsAtTheFirstEvent) {
  for (int i = 0; i < 3; ++i) ChordStepForward(host_, 1, kWindow);  // on C3 at 960
  Stepped();
  EXPECT_TRUE(ChordStepBack(host_, 1, kWindow, false));
  // The walk goes backwards from 960, so the chord comes out in reverse and the cursor rests on
  // its earliest note, at 480. Controller 7 at 200 lies before that note and is not sent.
  EXPECT_EQ(Stepped(), (V{"n76", "c85=34", "n72"}));
  EXPECT_EQ(CursorNote(), 72);
  EXPECT_EQ(TimeVars->PlayPosition, 480);
  // Quiet: found, nothing sent, no position message.
  int posts = positionPosts_;
  EXPECT_TRUE(ChordStepBack(host_, 1, kWindow, true));
  EXPECT_EQ(Stepped(), V{});
  EXPECT_EQ(positionPosts_, posts);
  // On the first event a back step does nothing and reports false.
  SeekAllTracks(0);
  ASSERT_EQ(TrackCursor[1], TrackFirst[1]);
  EXPECT_FALSE(ChordStepBack(host_, 1, kWindow, false));
  EXPECT_EQ(Stepped(), V{});
}

TEST_F(ChordStepsTest, NoteStepsSendEverythingUpToTheNextNote) {
  rec_->Clear();
  NoteStep(host_, 1, true);
  EXPECT_EQ(Stepped(), V{"n60"});
  // These two steps play E4 and G4, which leaves controller 7 between the cursor and the next
  // note.
  for (int i = 0; i < 2; ++i) NoteStep(host_, 1, true);
  Stepped();
  NoteStep(host_, 1, true);
  EXPECT_EQ(Stepped(), (V{"c7=90", "n72"}));
  NoteStep(host_, 1, false);
  // Going back from C5 at 480 passes the controller at 200 again before it reaches G4 at tick 20.
  EXPECT_EQ(Stepped(), (V{"c7=90", "n67"}));
  EXPECT_EQ(TimeVars->PlayPosition, 20);
}

TEST_F(ChordStepsTest, StepWhilePlayingStopsFirstAndEmptyTrackDoesNothing) {
  ASSERT_TRUE(StartPlayback());
  RunUntil(Now() + 100'000);
  // Rewinds while the song still plays, so that the step after the stop begins at the first chord,
  // whose last note is at tick 20.
  SeekAllTracks(0);
  ChordStepForward(host_, 1, kWindow);
  EXPECT_EQ(stops_, 1);
  EXPECT_FALSE(Switches->Playing);
  EXPECT_EQ(chords_.forwardChordTick, 20) << "the chord state starts afresh after the stop";
  Stepped();
  int posts = positionPosts_;
  // Track 5 holds no events, so neither direction sends anything or posts a position.
  ChordStepForward(host_, 5, kWindow);
  EXPECT_FALSE(ChordStepBack(host_, 5, kWindow, false));
  EXPECT_EQ(Stepped(), V{});
  EXPECT_EQ(positionPosts_, posts);
}

TEST(ChordGaps, WindowInHundredTwentiethsOfAQuarter) {
  TTempoVars tempo{};
  TTempoVars* saved = TempoVars;
  // ChordStepGaps reads the resolution through this global pointer. It has to be put back at the
  // end, or it would point to a local variable that is gone.
  TempoVars = &tempo;
  TempoVars->Resolution = 480;
  ChordGaps g = ChordStepGaps(30);
  EXPECT_EQ(g.noteGap, 120);
  // The span is one and a half windows: 45 x 480 / 120 = 180.
  EXPECT_EQ(g.chordSpan, 180);
  TempoVars->Resolution = 96;
  // The gap is 5 x 96 / 120 = 4; the span comes to 6.4 and is cut to 6.
  g = ChordStepGaps(5);  // round(7.5) = 8 -> 8 x 96 / 120
  EXPECT_EQ(g.noteGap, 4);
  EXPECT_EQ(g.chordSpan, 6);
  TempoVars = saved;
}

}  // namespace

#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "platform/ui/Messages.h"

namespace {

TEST_F(ChordStepsTest, MainWindowMessagesReachTheSteps) {
  ResetMainWindowState();
  posted_.clear();
  TrackVars->CurrentTrack = 1;
  EventPump pump;
  MainTransportState transport(pump);
  // The window travels in the upper half of lParam, above bit 16; bit 0 is the quiet flag, set for
  // the back step below.
  EXPECT_TRUE(HandleTransportMessage(transport, WM_CHORD_FORWARD, 1, intptr_t(kWindow) << 16));
  EXPECT_EQ(Stepped(), (V{"n60", "n64", "n67"}));
  EXPECT_TRUE(HandleTransportMessage(transport, WM_STEP_FORWARD, 0, 0));
  EXPECT_EQ(Stepped(), (V{"c7=90", "n72"}));
  EXPECT_TRUE(HandleTransportMessage(transport, WM_CHORD_BACK, 1, (intptr_t(kWindow) << 16) | 1));
  EXPECT_EQ(Stepped(), V{}) << "a quiet back step";
  int positionPosts = 0;
  for (const PostedMessage& m : posted_) positionPosts += m.msg == WM_POSITION_CHANGED && m.lParam == -1;
  // The chord step and the note step post one each; the quiet back step adds none.
  EXPECT_EQ(positionPosts, 2);
  int32_t at = TimeVars->PlayPosition;
  EXPECT_TRUE(HandleTransportMessage(transport, WM_SYNC_POSITION, 0, 0));
  EXPECT_EQ(TimeVars->PlayPosition, at) << "no jump pending";
  // False tells the caller that the message is not one of the transport's.
  EXPECT_FALSE(HandleTransportMessage(transport, WM_CLOSE, 0, 0));
}

}  // namespace
