// The event list opened from the real main window's Developer menu over a
// copy of the demo set, as a developer uses it: its keys, a click on a row
// and Del move the song and edit it, and the main window's title bar, its
// position text, its pages and its notation follow each of them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <filesystem>
#include <vector>

#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/TPageView.h"
#include "notation/ui/TStaffWindow.h"
#include "platform/engine/EngineBlocks.h"
#include "song/EventList.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "content/BarArray.h"
#include "song/ui/TEVENT.h"
#include "song/ui/TEVENTCHOICE.h"
#include "song/ui/TEventList.h"
#include "tests/mainwindow/DemoWindow.h"
#include "tests/song/ui/EventUiSupport.h"

namespace fs = std::filesystem;

namespace {

class EventListMainWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_eventlist_window");
    OpenDemoWindow(root_, window_);
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  void SetUp() override {
    DeveloperMode = 1;
    W().MenuActions()->SetDeveloperMode(true);
  }
  void TearDown() override {
    if (TEventList* list = EventListWindow()) list->close();
    QTest::qWait(10);
    W().StopButtonClick();
  }
  static TKeyfolio& W() { return *window_; }
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  static void ChooseSong(int song) {
    W().SongComboChange(W().SongCombo()->findData(song));
    ASSERT_TRUE(WaitFor([&] { return CurrentSong == song && !SongRoadBusy(); }));
    W().StopButtonClick();
    ASSERT_TRUE(WaitFor([] { return SongPlaying == 0; }));
  }
  // Played a moment, the song's parts are heard: the list shows their notes.
  static void PlaySongOneAMoment() {
    ChooseSong(1);
    ChooseView(W(), 0);
    W().MenuActions()->Action(MenuCommand::PlayOrStop)->trigger();
    ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
    QTest::qWait(300);
    W().StopButtonClick();
    ASSERT_TRUE(WaitFor([] { return SongPlaying == 0; }));
  }
  static std::string Title() { return W().windowTitle().toStdString(); }
  static std::string Position() { return W().PositionText()->text().toStdString(); }
  static int ShownBar() {
    TPageView* view = W().PageView();
    return view ? view->State().currentBar : -1;
  }
  static int BarAt(int32_t tick) {
    uint16_t bar = 0;
    uint8_t beat = 0;
    int32_t inBeat = 0;
    TickToBarBeatTick(tick, bar, beat, inBeat);
    return bar;
  }
  // The bar of the song's audio that sounds at `tick`: the bar the page shows.
  // It is the title's bar only while the tempo map fits the audio (Edit Click
  // Track, which opens the list, sets it to 120 bpm).
  static int PageBarAt(int32_t tick) {
    const double sample = MsAtTick(tick) * 44.1;
    int bar = 1;
    while (bar < BarCount && BarArray[size_t(bar)].SamplePosition <= sample) ++bar;
    return bar;
  }
  // The title bar names the bar, the page shows its bar of the audio and the
  // position text reads the time of `tick`.
  static ::testing::AssertionResult WindowShows(int32_t tick) {
    const int bar = BarAt(tick);
    const std::string barText = "[Bar " + std::to_string(bar) + "]";
    const int seconds = int(MsAtTick(tick) / 1000);
    const std::string time = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                             std::to_string(seconds % 60) + " / ";
    const int pageBar = PageBarAt(tick);
    auto shows = [&] {
      return Title().find(barText) != std::string::npos && Position().rfind(time, 0) == 0 && ShownBar() == pageBar;
    };
    if (QTest::qWaitFor(shows, 3000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title " << Title() << ", position " << Position() << ", page on bar "
                                         << ShownBar() << "; not " << barText << ", " << time << ", bar " << pageBar;
  }
  // Opened from the Developer menu, as the developer does.
  static TEventList* OpenList() {
    QAction* edit = W().findChild<QAction*>("MenuEditClickTrack");
    if (!edit) return nullptr;
    edit->trigger();
    return EventListWindow();
  }
  static void ClickRow(TEventList* list, int row) {
    QListWidget* rows = list->List();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(row)).center());
  }
  // The first row of the list's page for which `pick` holds, or -1.
  static int FindRow(TEventList* list, const std::function<bool(int row)>& pick) {
    for (int row = 0; row < list->Model().RowCount() && list->Model().Row(row).event != kNilNode; ++row)
      if (pick(row)) return row;
    return -1;
  }
  static int RowBar(TEventList* list, int row) {
    const EventListRow& r = list->Model().Row(row);
    return r.event == kNilNode ? -1 : BarAt(Node(r.event).Tick());
  }
  static bool IsNoteOf(TEventList* list, int row, int track) {
    const EventListRow& r = list->Model().Row(row);
    return r.event != kNilNode && r.track == track && (Node(r.event).status & 0xF0) == 0x90 && Node(r.event).Data2 != 0;
  }
  // The scroll bar's thumb pressed, dragged to `fraction` of the bar's height and let go.
  static void DragThumb(QScrollBar* bar, double fraction) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QPoint from = thumb.center();
    const QPoint to(from.x(), int(bar->height() * fraction));
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(bar, from + (to - from) * step / 4);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
  }
  // The notation's line holds the tick and draws the play cursor on it.
  static ::testing::AssertionResult NotationShows(TStaffWindow* staff, int32_t tick) {
    auto on = [&] {
      const TLineState& line = staff->Line();
      return line.ScreenFirstTick <= tick && tick <= line.ScreenFirstTick + line.ScreenTickSpan && staff->CursorX() > 0;
    };
    if (QTest::qWaitFor(on, 3000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the notation's line starts at tick " << staff->Line().ScreenFirstTick
                                         << " spanning " << staff->Line().ScreenTickSpan << ", cursor at "
                                         << staff->CursorX() << ", not at tick " << tick;
  }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

TEST_F(EventListMainWindowTest, HomeARowClickAndDelMoveTheWindowsPositionPagesAndNotation) {
  PlaySongOneAMoment();
  TEventList* list = OpenList();
  ASSERT_NE(list, nullptr);
  QListWidget* rows = list->List();

  // End: the last event, on the last page.
  QTest::keyClick(rows, Qt::Key_End);
  ASSERT_GT(TimeVars->PlayPosition, 0);
  EXPECT_TRUE(WindowShows(TimeVars->PlayPosition));
  ASSERT_GT(ShownBar(), 4) << "the last page";

  // Home: the song's start, on the first page.
  QTest::keyClick(rows, Qt::Key_Home);
  EXPECT_EQ(TimeVars->PlayPosition, 0);
  EXPECT_TRUE(WindowShows(0));

  // A click on a row of the third bar.
  int row = -1;
  while (++row < list->Model().RowCount() && list->Model().Row(row).event != kNilNode)
    if (BarAt(Node(list->Model().Row(row).event).Tick()) == 3) break;
  ASSERT_LT(row, list->Model().RowCount()) << "no event of bar 3 in the first rows";
  const int32_t tick = Node(list->Model().Row(row).event).Tick();
  ClickRow(list, row);
  EXPECT_EQ(TimeVars->PlayPosition, tick);
  EXPECT_TRUE(WindowShows(tick));

  // The MIDI notation in the pages' place follows the list too.
  QAction* notation = W().NewToolBar()->Action(ToolbarRole::MidiNotation);
  ASSERT_NE(notation, nullptr);
  notation->trigger();
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_NE(staff, nullptr);
  ASSERT_TRUE(WaitFor([&] { return staff->isVisible(); }));
  QTest::keyClick(rows, Qt::Key_Home);
  ASSERT_TRUE(WaitFor([&] { return staff->Line().FirstBar == 1; })) << staff->Line().FirstBar;
  ASSERT_TRUE(WindowShows(0));

  // A note of the notation's track, clicked and deleted: the notation is
  // drawn again without it and the window stands at the row's event.
  row = -1;
  while (++row < list->Model().RowCount() && list->Model().Row(row).event != kNilNode) {
    const TEventNode& n = Node(list->Model().Row(row).event);
    if (list->Model().Row(row).track == staff->ShownTrack() && (n.status & 0xF0) == 0x90 && n.Tick() > 0) break;
  }
  ASSERT_LT(row, list->Model().RowCount()) << "no note of track " << staff->ShownTrack();
  ClickRow(list, row);
  ASSERT_TRUE(WaitFor([&] { return staff->CursorX() > 0; }));
  QTest::qWait(50);
  const QImage before = staff->Backing().copy();
  const int renders = staff->FullRenders();
  const int32_t events = TrackVars->TrackEventCount[staff->ShownTrack()];
  QTest::keyClick(rows, Qt::Key_Delete);
  EXPECT_EQ(TrackVars->TrackEventCount[staff->ShownTrack()], events - 1);
  EXPECT_TRUE(WaitFor([&] { return staff->FullRenders() > renders; })) << "the notation was not drawn again";
  EXPECT_TRUE(WaitFor([&] { return staff->Backing() != before; })) << "the deleted note still shows";
  const EventListRow& selected = list->Model().Row(list->Model().SelectedRow());
  ASSERT_NE(selected.event, kNilNode);
  EXPECT_EQ(TimeVars->PlayPosition, Node(selected.event).Tick()) << "the position is the selected row's event";
  EXPECT_TRUE(WindowShows(TimeVars->PlayPosition));
  notation->trigger();
}

// Each other way of moving through the list and of editing it, one by one:
// after each the main window stands where the list put the play position, and
// after an edit its notation is drawn again with the change.
TEST_F(EventListMainWindowTest, ArrowsPagesTheThumbInsAndChangeEachMoveOrRedrawTheMainWindow) {
  PlaySongOneAMoment();
  // The window moved near the end by its own command: from there only the
  // list's messages can bring it to where each case puts the list.
  while (BarAt(TimeVars->PlayPosition) < 7) {
    const int bar = BarAt(TimeVars->PlayPosition);
    W().MenuActions()->Action(MenuCommand::AdvanceOneBar)->trigger();
    ASSERT_TRUE(WaitFor([bar] { return BarAt(TimeVars->PlayPosition) > bar; }));
  }
  W().StopButtonClick();  // the bar command plays on from the new bar
  ASSERT_TRUE(WaitFor([] { return SongPlaying == 0; }));
  ASSERT_TRUE(WindowShows(TimeVars->PlayPosition));
  TEventList* list = OpenList();
  ASSERT_NE(list, nullptr);
  QListWidget* rows = list->List();
  QAction* notation = W().NewToolBar()->Action(ToolbarRole::MidiNotation);
  ASSERT_NE(notation, nullptr);
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  const bool shown = staff && staff->isVisible();  // a failed test before may have left it up
  if (!shown) notation->trigger();
  staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_NE(staff, nullptr);
  ASSERT_TRUE(WaitFor([&] { return staff->isVisible(); }));
  const int track = staff->ShownTrack();
  auto key = [rows](int k) { return [rows, k] { QTest::keyClick(rows, Qt::Key(k)); }; };
  // A note of the notation's track from bar 2 on, clicked on its row.
  auto clickNote = [&] {
    QTest::keyClick(rows, Qt::Key_Home);
    const int row = FindRow(list, [&](int r) { return IsNoteOf(list, r, track) && RowBar(list, r) >= 2; });
    ASSERT_GE(row, 0) << "no note of track " << track << " on the first page";
    ClickRow(list, row);
  };
  // The event dialog of Ins and Change: `edit` fills it, then OK.
  auto editDialog = [](std::function<void(TEVENT&)> edit) {
    OnModal<TEVENT>([edit](TEVENT& d) {
      edit(d);
      d.findChild<QPushButton*>("OK")->click();
    });
  };
  auto field = [](TEVENT& d, const char* name) { return d.findChild<QLineEdit*>(name); };
  auto selectedEvent = [list] { return Node(list->Model().Row(list->Model().SelectedRow()).event); };

  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<void()> act;
    bool moves;             // the play position goes to another bar
    bool edits;             // the notation's track changed where it is shown
    bool firstRow = false;  // the position is the first row's event, not the selected one's
  };
  const std::vector<Case> cases = {
      {"Down on the last event of bar 2",
       [&] {
         QTest::keyClick(rows, Qt::Key_Home);
         const int row = FindRow(list, [&](int r) { return RowBar(list, r) == 2 && RowBar(list, r + 1) == 3; });
         ASSERT_GE(row, 0);
         ClickRow(list, row);
       },
       key(Qt::Key_Down), true, false},
      {"Up on the first event of bar 3",
       [&] {
         QTest::keyClick(rows, Qt::Key_Home);
         const int row = FindRow(list, [&](int r) { return r > 0 && RowBar(list, r - 1) == 2 && RowBar(list, r) == 3; });
         ASSERT_GE(row, 0);
         ClickRow(list, row);
       },
       key(Qt::Key_Up), true, false},
      {"Page Down from the start", key(Qt::Key_Home), key(Qt::Key_PageDown), true, false},
      {"Page Up from the third page",
       [&] {
         QTest::keyClick(rows, Qt::Key_Home);
         QTest::keyClick(rows, Qt::Key_PageDown);
         QTest::keyClick(rows, Qt::Key_PageDown);
       },
       key(Qt::Key_PageUp), true, false},
      {"the thumb dragged to the middle", key(Qt::Key_Home), [&] {
         DragThumb(list->ScrollBar(), 0.5);
         // Dragged, not paged: the list stands near its middle.
         EXPECT_NEAR(list->ScrollBar()->value(), EventListModel::kScrollMax / 2, EventListModel::kScrollMax / 8);
       },
       true, false,
       true},
      {"Ins: a note a fifth above a note of the notation's track", clickNote,
       [&] {
         const int data1 = selectedEvent().Data1;
         OnModal<TEVENTCHOICE>([=](TEVENTCHOICE& c) {
           editDialog([=](TEVENT& d) { field(d, "Byte1Edit")->setText(QString::number(data1 + 7)); });
           c.findChild<QPushButton*>("OK")->click();  // a note is preselected
         });
         QTest::keyClick(rows, Qt::Key_Insert);
       },
       false, true},
      {"Ins: a note two bars on", clickNote,
       [&] {
         const int bar = BarAt(selectedEvent().Tick());
         OnModal<TEVENTCHOICE>([=](TEVENTCHOICE& c) {
           editDialog([=](TEVENT& d) { field(d, "BarEdit")->setText(QString::number(bar + 2)); });
           c.findChild<QPushButton*>("OK")->click();
         });
         QTest::keyClick(rows, Qt::Key_Insert);
       },
       true, true},
      {"Change: a note of the notation's track a fourth down", clickNote,
       [&] {
         const int data1 = selectedEvent().Data1;
         editDialog([=](TEVENT& d) { field(d, "Byte1Edit")->setText(QString::number(data1 - 5)); });
         QTest::keyClick(rows, Qt::Key_Return);
       },
       false, true},
      {"Change: a note moved three bars on", clickNote,
       [&] {
         const int bar = BarAt(selectedEvent().Tick());
         editDialog([=](TEVENT& d) { field(d, "BarEdit")->setText(QString::number(bar + 3)); });
         QTest::keyClick(rows, Qt::Key_Return);
       },
       true, true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The developer's keys go to the list: it is the active window. A desktop's
    // window manager gives the activation back to it when a dialog closes; the
    // offscreen platform hands it to the main window, whose Return would go to
    // the song's start.
    list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    c.setUp();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WindowShows(TimeVars->PlayPosition)) << "before";
    EXPECT_TRUE(NotationShows(staff, TimeVars->PlayPosition)) << "before";
    QTest::qWait(50);
    const int barBefore = BarAt(TimeVars->PlayPosition);  // the title shows it
    const QImage before = staff->Backing().copy();
    const int renders = staff->FullRenders();
    const uint32_t changes = SongChangeCount;
    c.act();
    if (HasFatalFailure()) return;

    const EventListRow& r = list->Model().Row(c.firstRow ? 0 : list->Model().SelectedRow());
    ASSERT_NE(r.event, kNilNode);
    const int32_t tick = TimeVars->PlayPosition;
    EXPECT_EQ(tick, Node(r.event).Tick()) << "the play position is not the list's event";
    if (c.moves) EXPECT_NE(BarAt(tick), barBefore) << "the case does not leave the title's bar";
    if (c.edits) {
      EXPECT_NE(SongChangeCount, changes);
      EXPECT_TRUE(WaitFor([&] { return staff->FullRenders() > renders; })) << "the notation was not drawn again";
      if (!c.moves) EXPECT_TRUE(WaitFor([&] { return staff->Backing() != before; })) << "the notation shows no change";
    }
    EXPECT_TRUE(WindowShows(tick));
    EXPECT_TRUE(NotationShows(staff, tick));
  }
  if (!shown) notation->trigger();
}

}  // namespace
