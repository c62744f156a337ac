// The event list window over a loaded song and the engine on the virtual
// clock: its layout in the fixed-pitch face, following playback, input
// ignored while playing, Transmit and the key that silences it, and Ins
// through both dialogs.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "song/ui/TEVENT.h"
#include "song/ui/TEVENTCHOICE.h"
#include "song/ui/TEventList.h"
#include "tests/song/TransportTestSupport.h"
#include "tests/song/ui/EventUiSupport.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Drives a real event list window with key events, button clicks and scroll bar actions, then
// checks the widgets, the row model behind them, the shared song globals and the MIDI bytes that
// reached the recording port. SetUp loads the song and switches tracks 1 to 3 on; Open then builds
// the window with hooks that lead back into the fixture. Messages the window posts collect in
// posted_, and its waits advance the virtual clock. Tests move that clock themselves with Step or
// RunUntil before they look at output or position.
class EventListWindowTest : public TransportTest {
protected:
  // Qt needs its application object before a widget is constructed, so this runs ahead of the
  // first test.
  static void SetUpTestSuite() { EnsureTestApplication(); }
  void SetUp() override {
    TransportTest::SetUp();
    OpenRecordingPort();
    LoadFixture("loop_song.mid");
    FixtureParts();
    for (int t = 1; t <= 3; ++t) {
      TrackVars->TrackPlays[t] = 1;
      TrackVars->TrackMode[t] = 2;
    }
  }
  // The hooks capture the fixture, so the window must not outlive it; each test holds it in a
  // local that dies with the test body. The wait hook gets milliseconds and the clock counts
  // microseconds: a wait of 5 becomes Step(5000).
  std::unique_ptr<TEventList> Open() {
    EventListHooks hooks{[this](uint32_t m, uintptr_t w, intptr_t l) { posted_.push_back({m, w, l}); },
                         [this](int ms) { Step(int64_t(ms) * 1000); }};
    auto w = std::make_unique<TEventList>(nullptr, hooks);
    w->show();
    return w;
  }
  // sendEvent delivers synchronously to the list widget, so the key's effects can be checked as
  // soon as this returns.
  static void Key(TEventList& w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w.List(), &press);
  }
  // Drops all but the bytes of the log, so comparisons cover content and order but not timing.
  std::vector<Bytes> SentBytes() const {
    std::vector<Bytes> v;
    for (const Sent& s : Log()) v.push_back(s.bytes);
    return v;
  }
};

TEST_F(EventListWindowTest, ListsTheSongInTheFixedPitchFace) {
  auto w = Open();
  EXPECT_EQ(w->windowTitle(), "Event List - Multiple Tracks");
  EXPECT_TRUE(QFontInfo(w->List()->font()).fixedPitch());
  EXPECT_EQ(EventListOpen, 1);
  EXPECT_EQ(EventListWindow(), w.get());
  const int cw = w->CharWidth(), ch = w->CharHeight();
  EXPECT_GE(w->ListWidth(), cw * 50);
  EXPECT_EQ(w->width(), w->ListWidth() + cw * 12 + 60);
  EXPECT_EQ(w->List()->x(), 20);
  EXPECT_EQ(w->List()->y(), ch + 8);
  EXPECT_EQ(w->ScrollBar()->x(), w->List()->geometry().right() + 3);
  EXPECT_EQ(w->ScrollBar()->minimum(), 1);
  EXPECT_EQ(w->ScrollBar()->maximum(), 30000);
  EXPECT_EQ(w->findChild<QPushButton*>("InsButton")->x(), w->ListWidth() + 60);
  EXPECT_EQ(w->findChild<QPushButton*>("InsButton")->width(), cw * 10);
  EXPECT_EQ(w->findChild<QPushButton*>("SilenceButton")->y(), 170);
  // Exactly RowCount items, the model's lines; the row count follows the height.
  ASSERT_EQ(w->List()->count(), w->Model().RowCount());
  EXPECT_EQ(w->List()->item(0)->text().toStdString(), "  1      1:01:000  1  Note         C 5  100   240");
  EXPECT_EQ(w->List()->item(1)->text().toStdString(), "  2      1:01:000  2  Note         C 3   90   960");
  // The song has 22 events, so index 22 is the line after the last of them.
  EXPECT_EQ(w->List()->item(22)->text().toStdString(), "  End of List.");
  // Ten rows of ch + 2 pixels plus 5 spare ones, too few for an eleventh row.
  w->resize(w->width(), ch + 18 + 10 * (ch + 2) + 5);
  EXPECT_EQ(w->Model().RowCount(), 10);
  EXPECT_EQ(w->List()->count(), 10);
  // A height with no room for rows still leaves two of them.
  w->resize(w->width(), 20);
  EXPECT_EQ(w->Model().RowCount(), 2);
  // Destroying the window must also clear the globals that announce it.
  w.reset();
  EXPECT_EQ(EventListOpen, 0);
  EXPECT_EQ(EventListWindow(), nullptr);
}

TEST_F(EventListWindowTest, FollowsPlaybackAndIgnoresInputMeanwhile) {
  auto w = Open();
  w->resize(w->width(), w->CharHeight() + 18 + 8 * (w->CharHeight() + 2) + 5);
  ASSERT_EQ(w->Model().RowCount(), 8);
  ASSERT_TRUE(StartPlayback());
  // -1 marks the first pass, which has no earlier top row to compare with and so cannot count as a
  // refill.
  int32_t previousFirst = -1;
  bool refilled = false;
  for (int step = 0; step < 600; ++step) {  // 6 s at a 10 ms update
    RunUntil(Now() + 10'000);
    w->FollowPlayPosition();
    const int32_t position = TimeVars->PlayPosition;
    const EventListRow& sel = w->Model().Row(w->Model().SelectedRow());
    // The end line carries no event, so there is no tick to compare.
    if (sel.event != kNilNode) {
      // The selection is the first event at or after the position.
      ASSERT_GE(Node(sel.event).Tick(), position) << step;
      // With the row above strictly before the position, the selected row is the first match, even
      // among events that share a tick. Row 0 has no row above it in the list.
      if (w->Model().SelectedRow() > 0) ASSERT_LT(Node(w->Model().Row(w->Model().SelectedRow() - 1).event).Tick(), position);
    }
    EXPECT_EQ(w->List()->currentRow(), w->Model().SelectedRow());
    refilled |= previousFirst != -1 && w->Model().Row(0).ordinal != previousFirst;
    previousFirst = w->Model().Row(0).ordinal;
  }
  EXPECT_TRUE(refilled);

  // Keys, the scroll bar and a click change nothing while it plays.
  const int first = w->Model().Row(0).ordinal, selected = w->Model().SelectedRow();
  const int bar = w->ScrollBar()->value();
  posted_.clear();
  for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Insert,
                  Qt::Key_Delete, Qt::Key_T, Qt::Key_C}) {
    Key(*w, key);
    EXPECT_EQ(w->Model().Row(0).ordinal, first) << key;
    EXPECT_EQ(w->Model().SelectedRow(), selected) << key;
  }
  for (auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepSub,
                      QAbstractSlider::SliderToMaximum}) {
    w->ScrollBar()->triggerAction(action);
    EXPECT_EQ(w->ScrollBar()->value(), bar);
    EXPECT_EQ(w->Model().Row(0).ordinal, first);
  }
  // 20000 lies inside the bar's range of 1 to 30000, so clamping cannot explain why the value
  // stays put.
  w->ScrollBar()->setSliderPosition(20000);  // a thumb drag
  EXPECT_EQ(w->Model().Row(0).ordinal, first);
  EXPECT_EQ(w->ScrollBar()->value(), bar);
  const int32_t position = TimeVars->PlayPosition;
  w->findChild<QPushButton*>("DelButton")->click();
  // The sum over the three tracks is still 22, so the Delete button removed nothing.
  EXPECT_EQ(TrackVars->TrackEventCount[1] + TrackVars->TrackEventCount[2] + TrackVars->TrackEventCount[3], 22);
  EXPECT_EQ(TimeVars->PlayPosition, position);
  EXPECT_TRUE(posted_.empty());
  StopPlayback();

  // Stopped, the same keys move again.
  Key(*w, Qt::Key_Home);
  EXPECT_EQ(w->Model().Row(0).ordinal, 1);
  EXPECT_EQ(TimeVars->PlayPosition, 0);
  Key(*w, Qt::Key_End);
  EXPECT_TRUE(w->Model().Row(w->Model().SelectedRow()).endLine);
  EXPECT_EQ(TimeVars->PlayPosition, 6240);
  w->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(w->Model().Row(0).ordinal, 1);
  w->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w->Model().Row(0).ordinal, 2);
  EXPECT_EQ(w->ScrollBar()->value(), w->Model().ScrollPosition());
}

TEST_F(EventListWindowTest, TransmitSoundsTheNoteAndTheNextKeySilencesIt) {
  auto w = Open();
  w->Model().ClickRow(0);  // C5 on track 1
  rec_->Clear();
  w->findChild<QPushButton*>("TransmitButton")->click();
  // Lets a millisecond of virtual time pass so that the engine's output reaches the log.
  Step(1000);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x90, 60, 100}}));
  Key(*w, Qt::Key_Down);
  Step(1000);
  // A note-on with velocity 0 is MIDI's note-off. Down both silences the note and moves the
  // selection from row 0 to row 1.
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 60, 0}}));
  EXPECT_EQ(w->Model().SelectedRow(), 1);
  // T on a sounding note ends it, moves on and sounds the next one.
  rec_->Clear();
  // The first T sounds row 1 (0x91, note 36). The second ends it, selects row 2 and sounds that
  // (0x99), giving three messages in that order.
  Key(*w, Qt::Key_T);
  Key(*w, Qt::Key_T);
  Step(1000);
  EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x91, 36, 90}, {0x91, 36, 0}, {0x99, 36, 110}}));
  EXPECT_EQ(w->Model().SelectedRow(), 2);
  w->Silence();
  Step(1000);
  EXPECT_EQ(SentBytes().back(), (Bytes{0x99, 36, 0}));
}

TEST_F(EventListWindowTest, InsOnTheEndLineOfAnEmptySelectionThroughTheDialogs) {
  // Drops the fixture song; with track 6 alone switched on and empty, the list holds just its end
  // line.
  ResetSongModel();
  for (int t = 1; t <= kTrackCount; ++t) TrackVars->TrackPlays[t] = 0;
  TrackVars->TrackPlays[6] = 1;
  TrackVars->CurrentTrack = 6;
  auto w = Open();
  EXPECT_EQ(w->windowTitle(), "Event List - Track 6");
  ASSERT_TRUE(w->Model().Row(0).endLine);
  std::string choiceTitle;
  // The handlers are set before the key press because the dialogs run inside it. The inner one is
  // registered before OK is clicked in the choice dialog, since that click leads on to the event
  // dialog.
  OnModal<TEVENTCHOICE>([&choiceTitle](TEVENTCHOICE& c) {
    choiceTitle = c.windowTitle().toStdString();
    OnModal<TEVENT>([](TEVENT& d) { d.findChild<QPushButton*>("OK")->click(); });
    c.findChild<QPushButton*>("OK")->click();  // note is preselected
  });
  Key(*w, Qt::Key_Insert);
  EXPECT_EQ(choiceTitle, "Event to Add");
  ASSERT_EQ(TrackVars->TrackEventCount[6], 1);
  const TEventNode& e = Node(TrackFirst[6]);
  // The new note's defaults show up in the row text below: 60 prints as C 5, so 64 is E 5,
  // followed by velocity 64 and length 10.
  EXPECT_EQ(std::make_tuple(int(e.status), int(e.Data1), int(e.Data2), int(e.word)), std::make_tuple(0x90, 64, 64, 10));
  EXPECT_EQ(w->List()->item(0)->text().toStdString(), "  6      1:01:000  1  Note         E 5   64    10");
  // The notification carries the window's own pointer as its last parameter, which identifies the
  // sender.
  EXPECT_NE(std::find(posted_.begin(), posted_.end(), PostedMessage{kMsgNotifyViews, 1, reinterpret_cast<intptr_t>(w.get())}), posted_.end());

  // Change by Enter: the velocity; Delete in the dialog removes the note.
  OnModal<TEVENT>([](TEVENT& d) {
    d.findChild<QLineEdit*>("Byte2Edit")->setText("99");
    d.findChild<QPushButton*>("OK")->click();
  });
  Key(*w, Qt::Key_Return);
  EXPECT_EQ(Node(TrackFirst[6]).Data2, 99);
  OnModal<TEVENT>([](TEVENT& d) { d.findChild<QPushButton*>("Delete")->click(); });
  // Emits the list's signal directly instead of synthesising mouse events; a double click opens
  // the same dialog as Enter.
  emit w->List()->itemDoubleClicked(w->List()->item(0));
  EXPECT_EQ(TrackVars->TrackEventCount[6], 0);
  EXPECT_TRUE(w->Model().Row(0).endLine);

  // A refresh from the main window takes a new snapshot at the play position.
  InsertEvent(6, 0xC5, 3, 0, 0, 0, false);
  w->HandleMessage(WM_EVENTLIST_REFRESH, 1, 0);
  EXPECT_EQ(w->Model().TotalEvents(), 1);
  EXPECT_EQ(w->List()->item(0)->text().toStdString(), "  6      1:01:000  6  Program        3");
}

}  // namespace
