// The transport controls inside the real main window over a copy of the demo
// content set, offscreen: the page scroll bar, page moves at the last page,
// and the loop button on a song without a bar array. One window per process,
// built with two parts only (the page display and the transport): neither
// needs the views, the panes' links, the menus or the timeline's part.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "audio/AudioTime.h"
#include "content/BarArray.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioPages.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TPageView.h"
#include "shared/StringTable.h"
#include "song/Transport.h"
#include "tests/mainwindow/DemoWindow.h"

namespace fs = std::filesystem;

namespace {

class TransportWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_transport_window");
    OpenDemoWindow(root_, window_, [] {
      InstallPageDisplay();
      InstallTransportControls();
    });
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  void TearDown() override {
    window_->StopButtonClick();
    QTest::qWait(20);
  }
  static TKeyfolio& W() { return *window_; }
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // Loads song `song` through the song box (it may start playing), then stops.
  static bool LoadSong(int song) {
    W().SongComboChange(W().SongCombo()->findData(song));
    if (!WaitFor([song] { return CurrentSong == song && !SongLoading; })) return false;
    W().StopButtonClick();
    return WaitFor([] { return !SongPlaying; });
  }
  static int Count(const std::string& text) {
    std::ifstream log(root_ / "log");
    std::string line;
    int n = 0;
    while (std::getline(log, line)) n += line.find(text) != std::string::npos;
    return n;
  }
  static int ShownBar() {
    TPageView* view = W().PageView();
    return view ? view->State().currentBar : -1;
  }
  static int64_t BarStart(int bar) { return BarArray[size_t(bar - 1)].SamplePosition; }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

TEST_F(TransportWindowTest, ThumbDragMovesNothingUntilReleaseAndPageDownStaysOnTheLastPage) {
  // Only the two parts: no page-button host (the views), no menus.
  EXPECT_EQ(W().ButtonHost(), nullptr);
  EXPECT_EQ(W().MenuActions(), nullptr);
  ASSERT_TRUE(LoadSong(1));
  ASSERT_EQ(BarCount, 8);  // four bars a page: bars 5..8 are the last page
  QScrollBar* bar = W().PageScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->maximum(), 8);
  const int32_t before = TimeVars->PlayPosition;

  bar->setSliderDown(true);
  bar->setSliderPosition(6);
  QTest::qWait(50);
  EXPECT_EQ(TimeVars->PlayPosition, before) << "the drag moved the song";
  bar->setSliderDown(false);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
  ASSERT_TRUE(WaitFor([] { return AudioSamplePosition == BarStart(6); })) << AudioSamplePosition;
  ASSERT_TRUE(WaitFor([] { return ShownBar() == 6; })) << ShownBar();

  // Page up to page 0, page down to bar 5, page down again: the last page stays.
  ASSERT_TRUE(W().RunMenuCommand(MenuCommand::PageUp));
  ASSERT_TRUE(WaitFor([] { return ShownBar() == 1; })) << ShownBar();
  W().RunMenuCommand(MenuCommand::PageDown);
  ASSERT_TRUE(WaitFor([] { return ShownBar() == 5; })) << ShownBar();
  W().RunMenuCommand(MenuCommand::PageDown);
  QTest::qWait(100);
  EXPECT_EQ(AudioSamplePosition, BarStart(5));
  EXPECT_EQ(ShownBar(), 5);
}

TEST_F(TransportWindowTest, LoopWithoutBarArrayShowsItsMessageOnceAndStopShowsNothing) {
  ASSERT_TRUE(LoadSong(2));  // Twinkle has no bar array
  ASSERT_EQ(BarCount, 0);
  const std::string text = LoadStringById(817);
  const int before = Count(text);
  ASSERT_TRUE(W().RunMenuCommand(MenuCommand::ToggleLoop));
  EXPECT_EQ(Count(text), before + 1);
  EXPECT_EQ(LoopEnabled, 0);
  W().PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  TemporarySettingsActive = 1;  // as a page button leaves it: the stop undoes the loop too
  W().StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !SongPlaying; }));
  EXPECT_EQ(Count(text), before + 1) << "the stop showed the loop message again";
  EXPECT_EQ(TemporarySettingsActive, 0);
}

TEST_F(TransportWindowTest, PlayTypeBoxNamesTheWaysOfPlayingTheSong) {
  // Texts the table lacked show as "1" in the box.
  struct Case {
    int song;
    QStringList items;
  } cases[] = {{6, {"Video", "MIDI", "Vi/MIDI", "Vi/SMIDI"}}, {1, {"Audio", "MIDI", "Au/MIDI", "Au/SMIDI"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    ASSERT_TRUE(LoadSong(c.song));
    QStringList items;
    for (int i = 0; i < W().PlayTypeCombo()->count(); ++i) items << W().PlayTypeCombo()->itemText(i);
    EXPECT_EQ(items, c.items);
  }
}

}  // namespace
