// The event list opened from the real main window's Developer menu over a
// copy of the demo set, as a developer uses it: its keys, a click on a row
// and Del move the song and edit it, and the main window's title bar, its
// position text, its pages and its notation follow each of them.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <filesystem>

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
#include "song/ui/TEventList.h"
#include "tests/mainwindow/DemoWindow.h"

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
  // The title bar names the bar, the page shows it and the position text
  // reads the time of `tick`.
  static ::testing::AssertionResult WindowShows(int32_t tick) {
    const int bar = BarAt(tick);
    const std::string barText = "[Bar " + std::to_string(bar) + "]";
    const int seconds = int(MsAtTick(tick) / 1000);
    const std::string time = std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                             std::to_string(seconds % 60) + " / ";
    if (!QTest::qWaitFor([&] { return Title().find(barText) != std::string::npos; }, 3000))
      return ::testing::AssertionFailure() << "title " << Title() << ", not " << barText;
    if (Position().rfind(time, 0) != 0) return ::testing::AssertionFailure() << "position " << Position() << ", not " << time;
    if (ShownBar() != bar) return ::testing::AssertionFailure() << "page on bar " << ShownBar() << ", not " << bar;
    return ::testing::AssertionSuccess();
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

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

TEST_F(EventListMainWindowTest, HomeARowClickAndDelMoveTheWindowsPositionPagesAndNotation) {
  // Played a moment, the song's parts are heard: the list shows their notes.
  ChooseSong(1);
  ChooseView(W(), 0);
  W().MenuActions()->Action(MenuCommand::PlayOrStop)->trigger();
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  QTest::qWait(300);
  W().StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return SongPlaying == 0; }));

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

}  // namespace
