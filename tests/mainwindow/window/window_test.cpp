// The real main window over a copy of the demo content set, offscreen: the
// links of the demo's pages, the song box and its queues, the views. One
// window for the whole program (the window and the program environment are
// made once per process).
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <QSpinBox>
#include <QAbstractSpinBox>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/AudioTime.h"
#include "content/BarArray.h"
#include "content/ContentDefinition.h"
#include "content/PageButtons.h"
#include "content/RecordText.h"
#include "content/SongLibrary.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/Histories.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/SongSelection.h"
#include "mainwindow/SystemMixer.h"
#include "mainwindow/ui/THTMLDlg.h"
#include "tests/shared/ui/PrintDialogAnswer.h"
#include "tests/shared/ui/QtTestSupport.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMenuBar>
#include "mainwindow/ui/ContentBrowser.h"
#include "mainwindow/ui/MainMenuActions.h"
#include "mainwindow/ui/MainWindowMenus.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioPages.h"
#include "mainwindow/ui/TKeyfolioTimeline.h"
#include "mainwindow/ui/TKeyfolioToolbar.h"
#include "mainwindow/ui/TPageView.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "mainwindow/Timeline.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/RecordingPort.h"
#include "platform/media/MediaPlayer.h"
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoWidget>
#include <QTimer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include "shared/ui/PrinterChoice.h"
#include "shared/ui/TXQForm.h"
#include <QElapsedTimer>
#include "mainwindow/ui/TKeyfolioViews.h"
#include "mainwindow/ui/TKeyfolioInstruments.h"
#include "instruments/ui/TGuitarWindow.h"
#include "instruments/ui/TKeyboards.h"
#include <set>
#include "notation/ui/TStaffWindow.h"
#include "notation/NotationLayout.h"
#include "tests/mainwindow/DemoWindow.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include <QAbstractButton>
#include <QTextBlock>
#include <algorithm>
#include <sstream>
#include "shared/SettingsPaths.h"
#include "instruments/GuitarModel.h"
#include "instruments/ui/TGUITARSETTINGS.h"
#include "song/MidiDevices.h"
#include "shared/SettingsText.h"
#include "shared/StringTable.h"
#include "song/ChordCodes.h"
#include "mainwindow/ProgramEnvironment.h"
#include "song/EventList.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace fs = std::filesystem;

namespace {

// List 1 (every song) in the song box, as the user picks it in the lists box.
void ShowListOne(TKeyfolio& w) {
  w.ListsCombo()->setCurrentIndex(0);
  emit w.ListsCombo()->activated(0);
}

class WindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_window_test");
    OpenDemoWindow(root_, window_, InstallMainWindowParts, {}, [](TKeyfolio& w) {
      firstShown_.preferredType = PreferredPlayMediaType;
      firstShown_.strip = InstrumentsKeyboard() && InstrumentsKeyboard()->isVisible();
      firstShown_.timeline = w.Timeline() && w.Timeline()->isVisible();
    });
    startPlayType_ = PreferredPlayMediaType;
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  // Each test starts as the window started: its play type and list 1.
  void TearDown() override {
    window_->Pump().SetDisplayUpdating(false);
    window_->StopButtonClick();
    PreferredPlayMediaType = startPlayType_;
    ShowListOne(*window_);
    QTest::qWait(20);
  }
  static TKeyfolio& W() { return *window_; }
  static ContentBrowser* Chapter() { return qobject_cast<ContentBrowser*>(W().ChapterPane()); }
  static ContentBrowser* Contents() { return qobject_cast<ContentBrowser*>(W().ContentsPane()); }
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  static QString PageOf(QTextBrowser* pane) { return pane->source().fileName(); }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
  static inline uint8_t startPlayType_ = 0;
  // What the tool bar showed as the window first showed, before its first song.
  struct FirstShown {
    int preferredType;
    bool strip, timeline;
  };
  static inline FirstShown firstShown_{-1, false, false};
};

TEST_F(WindowTest, DemoLinksLoadPanesAndSongsAndRunTheirCommands) {
  ASSERT_TRUE(Chapter() && Contents());
  // The start page is the page history's first: Previous Page after the
  // first link goes back to it, Next Page forward again.
  const THistoryClass& pages = W().PageHistory();
  ASSERT_EQ(pages.Current(), 1);
  const QString start = QString::fromStdString(pages.Slot(1));
  EXPECT_EQ(start, "Contents.htm");
  // A chapter link shows its page in the contents pane.
  emit Chapter()->linkClickedRaw("Commands.htm");
  EXPECT_EQ(PageOf(Contents()), "Commands.htm");
  EXPECT_TRUE(Contents()->toPlainText().contains("Links that run commands"));
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::PrevPage, false);
  EXPECT_EQ(PageOf(Contents()), start) << "Previous Page stayed where it was";
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::NextPage, false);
  EXPECT_EQ(PageOf(Contents()), "Commands.htm");

  // Both panes, the chorus anchor, then a loop-song button for song 7.
  emit Contents()->linkClickedRaw("%Chapters.htm,Song007.htm#chorus,=5=7=1=5=8");
  EXPECT_EQ(PageOf(Chapter()), "Chapters.htm");
  EXPECT_EQ(PageOf(Contents()), "Song007.htm");
  EXPECT_EQ(Contents()->source().fragment(), "chorus");
  const THistoryClass& history = W().PageHistory();
  ASSERT_GT(history.Current(), 0);
  EXPECT_EQ(history.Slot(history.Current()), "Song007.htm#chorus");
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 7 && SongPlaying; })) << "song " << CurrentSong;
  EXPECT_EQ(LoopEnabled, 1);
  EXPECT_EQ(TemporarySettingsActive, 1);
  EXPECT_EQ(W().SongCombo()->currentData().toInt(), 7);

  // A contents page that names a song loads it (stopping song 7), then "=8=3=1" presses Play.
  emit Contents()->linkClickedRaw("%,Song001.htm,=8=3=1");
  EXPECT_EQ(PageOf(Contents()), "Song001.htm");
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && SongPlaying; })) << "song " << CurrentSong;
  EXPECT_EQ(TemporarySettingsActive, 0) << "a new song undoes the button's loop and tempo";

  // Outside the content: refused with a message, the pane keeps its page; a
  // program outside the data and program folders is refused before any question.
  emit Chapter()->linkClickedRaw("..\\..\\x.htm");
  EXPECT_EQ(PageOf(Contents()), "Song001.htm");
  emit Contents()->linkClickedRaw("=6=0=0=0=0=0=0=0=0=0=0=0=0=/bin/sh");
  std::ifstream log(root_ / "log");
  std::string all((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(all.find(LoadStringById(9902)), std::string::npos);
  EXPECT_NE(all.find(LoadStringById(kStrNameLeavesFolders)), std::string::npos) << all;
  EXPECT_EQ(all.find(LoadStringById(kStrConfirmPrograms).substr(0, 20)), std::string::npos) << all;
}

TEST_F(WindowTest, SongBoxIsSortedAndNextPreviousWrapOverIt) {
  // List 1 holds songs 1..7 sorted by title: box index is the queue position.
  ShowListOne(W());
  QComboBox* box = W().SongCombo();
  ASSERT_EQ(box->count(), 7);
  std::vector<int> shown;
  for (int i = 0; i < box->count(); ++i) shown.push_back(box->itemData(i).toInt());
  EXPECT_EQ(std::vector<uint16_t>(shown.begin(), shown.end()), SongBoxSongs(W()));
  EXPECT_FALSE(std::is_sorted(shown.begin(), shown.end())) << "the demo's titles do not follow song numbers";

  // A song chosen in the box sits in its list's queue: next from the last wraps to the first.
  // The box plays only a song other than the one loaded.
  if (CurrentSong == shown.back()) {
    W().SongComboChange(0);
    ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown.front() && !SongLoading; }));
  }
  W().SongComboChange(box->count() - 1);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown.back() && SongPlaying; }));
  W().RunMenuCommand(MenuCommand::PlayNextSong);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown.front() && SongPlaying; }));
  EXPECT_EQ(box->currentIndex(), 0);

  W().RunMenuCommand(MenuCommand::PlayAll);
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  int first = CurrentSong;
  W().RunMenuCommand(MenuCommand::PlayPreviousSong);
  ASSERT_TRUE(WaitFor([&] { return SongPlaying && CurrentSong != first; }));
  EXPECT_EQ(PlayQueueIndex, PlayQueueCount - 1) << "previous from the first entry wraps to the last";
  W().RunMenuCommand(MenuCommand::PlayNextSong);
  ASSERT_TRUE(WaitFor([&] { return SongPlaying && CurrentSong == first; }));
  EXPECT_EQ(PlayQueueIndex, 0);

  // The song history goes back through the songs chosen one by one.
  W().SongComboChange(0);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown[0] && SongPlaying; }));
  W().SongComboChange(1);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown[1] && SongPlaying; }));
  W().RunMenuCommand(MenuCommand::PlayPrevSongHistory);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown[0] && SongPlaying; }));
  W().RunMenuCommand(MenuCommand::PlayNextSongHistory);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == shown[1] && SongPlaying; }));
}

// The song history holds the songs play all loads, not only those chosen
// one by one: after Play Song # 2 and Play All with two Next Songs, Back goes
// through the songs play all played, then to song 2. A lesson button (LoopSong) queues list 1
// from its song: Next Song goes on to the list's next song.
TEST_F(WindowTest, TheSongHistoryHoldsThePlayAllSongsAndALessonQueuesTheList) {
  ASSERT_TRUE(UsingSongHistory);
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("MemoID217")->setText("2");
    Click(d, "OKButton");
  });
  RunMainWindowCommand(W(), MenuCommand::PlaySongNumber);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 2 && SongPlaying; }));
  W().StopButtonClick();
  W().RunMenuCommand(MenuCommand::PlayAll);
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  std::vector<int> played{CurrentSong};
  for (int i = 0; i < 2; ++i) {
    const int was = CurrentSong;
    W().RunMenuCommand(MenuCommand::PlayNextSong);
    ASSERT_TRUE(WaitFor([was] { return SongPlaying && CurrentSong != was; }));
    played.push_back(CurrentSong);
  }
  W().StopButtonClick();
  for (int back : {1, 0}) {
    W().RunMenuCommand(MenuCommand::PlayPrevSongHistory);
    const int want = played[size_t(back)];
    EXPECT_TRUE(WaitFor([want] { return CurrentSong == want && SongPlaying; }))
        << "Back went to song " << CurrentSong << ", not " << want;
    W().StopButtonClick();
  }
  W().RunMenuCommand(MenuCommand::PlayPrevSongHistory);
  EXPECT_TRUE(WaitFor([] { return CurrentSong == 2 && SongPlaying; })) << "then to Play Song # 2";
  W().StopButtonClick();

  LoopSongRequest lesson;
  lesson.song = 2;
  lesson.firstBar = 1;
  lesson.endBar = 2;
  QueueSongForButton(W(), lesson);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 2 && SongPlaying; }));
  const std::vector<uint16_t> box = SongBoxSongs(W());
  const auto at = std::find(box.begin(), box.end(), 2);
  ASSERT_NE(at, box.end());
  const int next = at + 1 == box.end() ? box.front() : *(at + 1);
  EXPECT_EQ(PlayQueueCount, int(box.size()));
  W().RunMenuCommand(MenuCommand::PlayNextSong);
  EXPECT_TRUE(WaitFor([next] { return CurrentSong == next && SongPlaying; })) << "Next Song replayed song " << CurrentSong;
  W().StopButtonClick();
  W().RunMenuCommand(MenuCommand::PlayPrevSongHistory);
  EXPECT_TRUE(WaitFor([] { return CurrentSong == 2 && SongPlaying; })) << "the lesson's song is in the history";
}

// Yankee Doodle's page in the contents pane moves to the section the song is
// in (AUTOSCROLLHTMLPAGESWITHSECTIONS=7): stepping a section (Alt+=) and
// playing into the next one bring that section's heading to the pane's top.
TEST_F(WindowTest, TheContentsPaneFollowsTheSectionsOfTheSong) {
  ASSERT_EQ(Options.AutoScrollTextPages, 1);
  ShowListOne(W());
  W().SongComboChange(W().SongCombo()->findData(7));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 7 && SongPlaying; }));
  W().StopButtonClick();
  ASSERT_EQ(PageOf(Contents()), "Song007.htm");
  ASSERT_EQ(SectionCount, 3);
  QScrollBar* scroll = Contents()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0) << "the page fits the pane: nothing to scroll";
  // The section's heading at the pane's top, or (the page's end reached) in view.
  auto atSection = [&](int section) {
    const QTextCursor heading = Contents()->document()->find(QString::number(section) + ". The");
    if (heading.isNull()) return false;
    const QRect r = Contents()->cursorRect(heading);
    const bool top = r.top() >= 0 && r.top() < r.height() * 2;
    return top || (scroll->value() == scroll->maximum() && Contents()->viewport()->rect().contains(r));
  };
  auto* sections = W().findChild<QComboBox*>("BarSectionCombo");
  ASSERT_TRUE(sections);
  int last = -1;
  for (int section : {1, 2, 3}) {
    SCOPED_TRACE(section);
    if (section == 1) {
      sections->setCurrentIndex(0);
      emit sections->activated(0);
    } else {
      W().RunMenuCommand(MenuCommand::AdvanceOneSection);  // Alt+=
    }
    QTest::qWait(50);
    EXPECT_EQ(sections->currentIndex(), section - 1);
    EXPECT_TRUE(atSection(section)) << "the pane at " << scroll->value() << " of " << scroll->maximum();
    EXPECT_GT(scroll->value(), last);
    last = scroll->value();
  }
  // Played from the last bar of the first section into the second.
  sections->setCurrentIndex(0);
  emit sections->activated(0);
  QTest::qWait(50);
  for (int bar = SectionBars[0]; bar < SectionBars[1] - 1; ++bar) W().RunMenuCommand(MenuCommand::AdvanceOneBar);
  QTest::qWait(50);
  ASSERT_EQ(sections->currentIndex(), 0);
  ASSERT_TRUE(atSection(1));
  const int32_t from = GetHeardPositionTick();
  W().PlayButtonClick();
  EXPECT_TRUE(WaitFor([&] { return sections->currentIndex() == 1 && atSection(2); }))
      << "from tick " << from << ": box " << sections->currentIndex() << ", pane at " << scroll->value();
  W().StopButtonClick();
}

TEST_F(WindowTest, FavouritesBoxMarksTheSongAndFavouritesPlayOnlyThem) {
  auto* fav = W().findChild<QCheckBox*>("FavoritesCheckbox");
  ASSERT_TRUE(fav);
  QComboBox* box = W().SongCombo();
  W().RunMenuCommand(MenuCommand::NewFavorites);
  W().SongComboChange(2);
  int song = box->itemData(2).toInt();
  QString title = box->itemText(2);
  ASSERT_TRUE(title.startsWith("  "));
  fav->click();
  EXPECT_EQ(box->currentIndex(), 2) << "the refill keeps the selection";
  EXPECT_EQ(box->itemText(2), "* " + title.mid(2));
  EXPECT_EQ(FavoriteFlags[size_t(song)], 1);

  W().StopButtonClick();
  W().RunMenuCommand(MenuCommand::PlayFavorites);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == song && SongPlaying; }));
  EXPECT_EQ(PlayQueueCount, 1);
  EXPECT_EQ(PlayAllMode, 1);

  fav->click();
  EXPECT_EQ(box->itemText(2), title);
  W().RunMenuCommand(MenuCommand::NewFavorites);
  EXPECT_FALSE(fav->isChecked());
}

TEST_F(WindowTest, ViewsAndToolBarToggle) {
  QWidget* text = W().findChild<QWidget*>("TextView");
  QWidget* pages = W().findChild<QWidget*>("PageArea");
  ASSERT_TRUE(text && pages);
  W().RunMenuCommand(MenuCommand::NotationWindow);
  EXPECT_EQ(ViewModeOf(W()), 0);
  EXPECT_FALSE(text->isVisible());
  EXPECT_TRUE(pages->isVisible());
  W().RunMenuCommand(MenuCommand::ToggleNotationContent);
  EXPECT_EQ(ViewModeOf(W()), 1);
  EXPECT_TRUE(text->isVisible());
  EXPECT_FALSE(pages->isVisible());
  // The chapter pane keeps CHAPTERFRAMESIZE at the left (once the layout settled).
  QTest::qWait(20);
  auto* split = qobject_cast<QSplitter*>(text);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->widget(0), W().ChapterPane());
  EXPECT_NEAR(split->sizes()[0], ChapterFrameSize, 2);

  QAction* hide = W().MenuActions()->Action(MenuCommand::HideToolBar);
  ASSERT_TRUE(hide);
  QWidget* bar = W().NewToolBar() ? static_cast<QWidget*>(W().NewToolBar()) : W().ControlRowWidget();
  W().RunMenuCommand(MenuCommand::HideToolBar);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(hide->text().toStdString(), LoadStringById(781));
  W().RunMenuCommand(MenuCommand::HideToolBar);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(hide->text().toStdString(), LoadStringById(780));
}

TEST_F(WindowTest, CaptionNamesTheSongAndItsLength) {
  W().SongComboChange(0);
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  std::string title = ContentText(SongTitleTable[size_t(CurrentSong)].Title);
  ASSERT_TRUE(WaitFor([&] { return W().windowTitle().contains(QString::fromStdString("'" + title + "'")); }))
      << W().windowTitle().toStdString();
  EXPECT_TRUE(W().windowTitle().contains(QString::fromStdString(LoadStringById(251))));
}

// ---- layout, pages and the timeline ----

// Loads song n afresh without playing it (the song box's queue of one;
// another song first, so that its displays start over).
void LoadOnly(int song) {
  for (int s : {song == 4 ? 7 : 4, song}) {
    FillPlayQueue({uint16_t(s)}, true, 0);
    ASSERT_TRUE(LoadQueuedSong());
    ASSERT_EQ(CurrentSong, s);
  }
}

// A click where the window shows the timeline (`at` in the timeline's own
// pixels), given to the window as the user's pointer gives it: it reaches the
// timeline only when the timeline shows there.
void ClickTimeline(TKeyfolio& w, QPoint at) {
  TTimelinePanel* timeline = w.Timeline();
  ASSERT_TRUE(timeline);
  EXPECT_TRUE(timeline->isVisible()) << "the play type hides the timeline";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, timeline->mapTo(&w, at));
}

// Loads song n (it has audio and MIDI) in play type `type`, as the user's
// last choice in the play-type box is given to every song loaded.
void LoadInPlayType(int song, uint8_t type) {
  PreferredPlayMediaType = type;
  LoadOnly(song);
  ASSERT_FALSE(SongWaveFileName.empty()) << "song " << song << " has no audio";
  ASSERT_EQ(PlayMediaType, type);
}

// A loop-song link's loop is one of the temporary settings: it holds through
// its own play start, a loop recompute and a load of the song, and Stop or
// Play undo it like any other.
TEST_F(WindowTest, APageButtonLoopHoldsUntilStopOrPlayUndoesIt) {
  auto barTick = [](int bar) { return SamplePositionToTick(BarArray[size_t(bar - 1)].SamplePosition, false); };
  auto expectButtonLoop = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(TemporarySettingsActive, 1);
    EXPECT_EQ(LoopEnabled, 1);
    EXPECT_EQ(LoopStartTick, barTick(3));
    EXPECT_EQ(LoopEndTick, barTick(5));
  };
  for (bool undoByPlay : {false, true}) {
    SCOPED_TRACE(undoByPlay ? "Play" : "Stop");
    emit Contents()->linkClickedRaw("=5=7=1=3=2");  // song 7, bars 3 and 4 looped
    ASSERT_TRUE(WaitFor([] { return CurrentSong == 7 && SongPlaying; })) << "song " << CurrentSong;
    ASSERT_GE(BarArray.size(), 6u);
    expectButtonLoop("playing");
    EXPECT_GE(GetHeardPositionTick(), barTick(3));
    W().Transport().host.RecomputeLoopPoints(false);
    expectButtonLoop("recomputed");
    ::StopCurrentSong();
    ASSERT_TRUE(LoadQueuedSong());
    W().Transport().host.RecomputeLoopPoints(false);
    expectButtonLoop("loaded again");
    if (undoByPlay) W().NewToolBar()->Action(ToolbarRole::Play)->trigger();
    else W().NewToolBar()->Action(ToolbarRole::Stop)->trigger();
    EXPECT_EQ(TemporarySettingsActive, 0);
    EXPECT_EQ(LoopEnabled, 0);
    EXPECT_FALSE(W().Transport().temporaryLoop.on);
    EXPECT_EQ(SongPlaying, undoByPlay ? 1 : 0);
    W().StopButtonClick();
  }
}

TEST_F(WindowTest, ALoadedSongShowsItsFirstPageBeforeItPlays) {
  ChooseView(W(), 0);
  auto* view = W().findChild<TPageView*>();
  ASSERT_TRUE(view);
  LoadOnly(7);
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_FALSE(view->BlackPage());
  EXPECT_EQ(view->State().shownPage, 0);
  EXPECT_EQ(view->State().currentBar, 1);
  // The timeline took the song's length; the Play action is up.
  ASSERT_TRUE(W().Timeline());
  EXPECT_EQ(W().Timeline()->SongLength(), SongLengthMs);
  EXPECT_GT(SongLengthMs, 0);
  EXPECT_FALSE(W().PlayPressed());
}

TEST_F(WindowTest, PlayAndStopActionsRunTheSongAndShowItsState) {
  LoadOnly(7);
  QAction* play = W().NewToolBar()->Action(ToolbarRole::Play);
  play->trigger();
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  EXPECT_TRUE(play->isChecked());
  // Play again while playing keeps it pressed (the click toggled it).
  play->trigger();
  EXPECT_TRUE(play->isChecked());
  W().NewToolBar()->Action(ToolbarRole::Stop)->trigger();
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_FALSE(play->isChecked());
}

// The keyboard strip and the timeline take turns in one place of the tool
// bar: Audio and Au/MIDI show the timeline, MIDI and Au/SMIDI the strip.
// They swap at every choice in the play-type box, at Shift+F4 and F4, and at
// a song change; the place, the rows and the panes under them stay put, and
// the window keeps to its 800 x 600 screen.
// Before the first song is loaded (a first start's questions stand over the
// window then), the tool bar shows what the play type the box reads shows.
TEST_F(WindowTest, BeforeTheFirstSongTheToolBarShowsWhatThePlayTypeShows) {
  ASSERT_EQ(firstShown_.preferredType, 2) << "the demo window starts in Au/MIDI";
  EXPECT_TRUE(firstShown_.timeline);
  EXPECT_FALSE(firstShown_.strip);
}

TEST_F(WindowTest, TheStripAndTheTimelineTakeTurnsInTheToolBar) {
  auto* strip = qobject_cast<TPIANO*>(InstrumentsKeyboard());
  ASSERT_TRUE(strip) << "the offscreen screen is 800 x 600: the strip";
  TTimelinePanel* timeline = W().Timeline();
  QWidget* place = W().TimelinePlace();
  QWidget* top = W().findChild<QWidget*>("TopArea");
  QComboBox* type = W().PlayTypeCombo();
  ASSERT_TRUE(timeline && place && top);
  const uint8_t preferred = PreferredPlayMediaType;
  LoadInPlayType(1, 2);
  if (HasFatalFailure()) return;
  ASSERT_EQ(type->count(), 4);
  auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(&W(), QPoint()), w->size()); };
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QRect placeAt = rectIn(place), panes = rectIn(W().PaneSplitter());
  auto expectShown = [&](bool stripShown, const std::string& when) {
    SCOPED_TRACE(when);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(strip->isVisible(), stripShown);
    EXPECT_EQ(timeline->isVisible(), !stripShown);
    QWidget* shown = stripShown ? static_cast<QWidget*>(strip) : timeline;
    EXPECT_TRUE(top->isAncestorOf(shown)) << "not in the tool bar";
    const QRect at = rectIn(shown);
    EXPECT_TRUE(placeAt.contains(at));
    EXPECT_LE((at.center() - placeAt.center()).manhattanLength(), 1) << "not centred in the timeline's place";
    EXPECT_EQ(rectIn(place), placeAt) << "the place moved";
    EXPECT_EQ(rectIn(W().PaneSplitter()), panes) << "the panes moved";
    EXPECT_LT(placeAt.bottom(), panes.top());
    const QRect screen = W().screen()->geometry();
    EXPECT_TRUE(screen.contains(W().frameGeometry())) << W().frameGeometry().width() << "x" << W().frameGeometry().height();
    EXPECT_LE(W().centralWidget()->geometry().bottom(), W().height() - 1);
  };
  expectShown(false, "Au/MIDI at the load");

  // The play-type box.
  for (int i : {1, 0, 3, 2}) {
    type->setCurrentIndex(i);
    emit type->activated(i);
    ASSERT_EQ(PlayMediaType, i);
    expectShown(i == 1 || i == 3, "box: " + type->itemText(i).toStdString());
  }
  // Shift+F4 steps through the four types, F4 goes between Au/SMIDI and MIDI.
  W().activateWindow();
  ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == &W(); }));
  QWidget* keys = QApplication::focusWidget();
  ASSERT_TRUE(keys && keys->window() == &W());
  for (int want : {3, 0, 1, 2}) {
    QTest::keyClick(keys, Qt::Key_F4, Qt::ShiftModifier);
    ASSERT_EQ(PlayMediaType, want);
    expectShown(want == 1 || want == 3, "Shift+F4 to " + type->itemText(want).toStdString());
  }
  for (int want : {3, 1}) {
    QTest::keyClick(keys, Qt::Key_F4);
    ASSERT_EQ(PlayMediaType, want);
    expectShown(true, "F4 to " + type->itemText(want).toStdString());
  }

  // A song change: a MIDI-only song shows the strip, a song with audio the
  // type last chosen.
  ShowListOne(W());
  type->setCurrentIndex(2);
  emit type->activated(2);
  for (const auto& [song, stripShown] : {std::pair{7, true}, std::pair{1, false}}) {
    W().SongComboChange(W().SongCombo()->findData(song));
    ASSERT_TRUE(WaitFor([song] { return CurrentSong == song && !SongLoading; }));
    W().StopButtonClick();
    expectShown(stripShown, "song " + std::to_string(song));
  }
  PreferredPlayMediaType = preferred;
}

TEST_F(WindowTest, TimelineClicksPlayFromThePlaceAndMoveTheMarks) {
  const uint8_t preferred = PreferredPlayMediaType;
  for (const uint8_t type : {uint8_t(2), uint8_t(0)}) {  // Au/MIDI, Audio: the types that show the timeline
    SCOPED_TRACE(int(type));
    LoadInPlayType(1, type);
    if (HasFatalFailure()) break;
    TTimelinePanel* timeline = W().Timeline();
    const int h = timeline->height();
    ClickTimeline(W(), QPoint(kTimelineOffset + 310, h / 2));
    ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
    const double heard = MsAtTick(GetHeardPositionTick());
    EXPECT_GE(heard, SongLengthMs * 0.45);
    EXPECT_LT(heard, SongLengthMs * 0.75);
    W().StopButtonClick();
    // Above and below the track: the loop marks.
    ClickTimeline(W(), QPoint(kTimelineOffset + 100, 2));
    ClickTimeline(W(), QPoint(kTimelineOffset + 400, h - 2));
    EXPECT_EQ(timeline->State().startMark, 101);
    EXPECT_EQ(timeline->State().endMark, 401);
    // The start mark again: it stays where clicked and the loop keeps its length.
    ClickTimeline(W(), QPoint(kTimelineOffset + 200, 2));
    EXPECT_EQ(timeline->State().startMark, 201);
    EXPECT_EQ(timeline->State().endMark, 501);
    EXPECT_EQ(SongPlaying, 0);
    // Shown by the pump's next update and a Stop, the marks do not creep.
    QTest::qWait(50);
    W().StopButtonClick();
    QTest::qWait(50);
    EXPECT_EQ(timeline->State().startMark, 201);
    EXPECT_EQ(timeline->State().endMark, 501);
  }
  PreferredPlayMediaType = preferred;
}

// A command asked for while the window updates its displays waits in the
// pump and runs at the next position update instead of the displays, when a
// song plays; the song and list boxes take nothing while busy; and with no
// song playing a busy command is dropped.
TEST_F(WindowTest, BusyCommandsWaitInThePumpForTheNextPositionUpdate) {
  QComboBox* box = W().SongCombo();
  ASSERT_GE(box->count(), 3);
  const int first = box->itemData(0).toInt(), second = box->itemData(1).toInt();
  // The box plays a song only when it is not the one loaded.
  if (CurrentSong == first) LoadOnly(second);
  W().SongComboChange(0);
  ASSERT_TRUE(WaitFor([&] { return CurrentSong == first && SongPlaying; }));
  EventPump& pump = W().Pump();

  W().Pump().SetDisplayUpdating(true);
  W().SongComboChange(2);
  EXPECT_EQ(box->currentIndex(), 0) << "the song box goes back to the loaded song";
  emit W().ListsCombo()->activated(0);
  EXPECT_FALSE(pump.HasDeferred());
  // Next song.
  W().RunMenuCommand(MenuCommand::PlayNextSong);
  EXPECT_TRUE(pump.HasDeferred());
  EXPECT_EQ(CurrentSong, first);
  W().Pump().SetDisplayUpdating(false);
  pump.PositionChanged(0);
  EXPECT_FALSE(pump.HasDeferred());
  ASSERT_EQ(CurrentSong, second);
  EXPECT_EQ(SongPlaying, 1);
  // Back in the song history.
  W().Pump().SetDisplayUpdating(true);
  W().RunMenuCommand(MenuCommand::PlayPrevSongHistory);
  EXPECT_EQ(CurrentSong, second);
  W().Pump().SetDisplayUpdating(false);
  pump.PositionChanged(0);
  EXPECT_EQ(CurrentSong, first);

  // The timeline (Au/MIDI shows it): the click is replayed and plays from the place.
  const uint8_t preferred = PreferredPlayMediaType;
  LoadInPlayType(1, 2);
  PreferredPlayMediaType = preferred;
  W().PlayButtonClick();
  ASSERT_EQ(SongPlaying, 1);
  TTimelinePanel* timeline = W().Timeline();
  W().Pump().SetDisplayUpdating(true);
  ClickTimeline(W(), QPoint(kTimelineOffset + 310, timeline->height() / 2));
  EXPECT_TRUE(pump.HasDeferred());
  EXPECT_LT(MsAtTick(GetHeardPositionTick()), SongLengthMs * 0.45);
  W().Pump().SetDisplayUpdating(false);
  pump.PositionChanged(0);
  EXPECT_GE(MsAtTick(GetHeardPositionTick()), SongLengthMs * 0.45);
  EXPECT_EQ(SongPlaying, 1);

  // The section box: the jump to the third section (bar 13) waits.
  W().StopButtonClick();
  LoadOnly(7);
  auto* sections = W().findChild<QComboBox*>("BarSectionCombo");
  ASSERT_TRUE(sections);
  ASSERT_GE(sections->count(), 3);
  const int32_t bar13 = SamplePositionToTick(BarArray[12].SamplePosition, false);
  W().StopButtonClick();
  MoveSongPositionToSample(0);
  W().PlayButtonClick();
  W().Pump().SetDisplayUpdating(true);
  emit sections->activated(2);
  EXPECT_TRUE(pump.HasDeferred());
  EXPECT_LT(TimeVars->PlayPosition.load(), bar13);
  W().Pump().SetDisplayUpdating(false);
  pump.PositionChanged(0);
  EXPECT_GE(TimeVars->PlayPosition.load(), bar13);
  EXPECT_EQ(SongPlaying, 1);

  // Nothing playing: dropped.
  W().StopButtonClick();
  W().Pump().SetDisplayUpdating(true);
  W().RunMenuCommand(MenuCommand::PlayNextSong);
  emit sections->activated(1);
  EXPECT_FALSE(pump.HasDeferred());
  W().Pump().SetDisplayUpdating(false);
  EXPECT_EQ(CurrentSong, 7);
  EXPECT_EQ(SongPlaying, 0);
}

// The engine's timing thread and the window both write the tempo segment,
// never at once: while the song plays, is clicked to another place on the
// timeline while playing and stops, 200 times, a reader on a third thread
// only ever sees whole segments of the song's tempo map.
TEST_F(WindowTest, TempoSegmentReadsAreWholeThroughPlayClickAndStop) {
  const uint8_t preferred = PreferredPlayMediaType;
  LoadInPlayType(1, 2);  // Au/MIDI: the timeline shows; the MIDI follows the bars' tempo map
  PreferredPlayMediaType = preferred;
  if (HasFatalFailure()) return;
  struct Node {
    int32_t tick, tempo;
    double ms;
  };
  std::vector<Node> nodes;
  for (const TTempoNode* n = TempoFirst; n; n = n->next) nodes.push_back({n->tick, n->Tempo, n->ms});
  ASSERT_GE(nodes.size(), 2u) << "one tempo per bar";
  const int32_t resolution = TempoVars->Resolution;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const TTempoSnapshot s = ReadTempoSegment(*TempoVars);
      const bool whole = std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) {
        return n.tick == s.segmentTick && n.tempo == s.tempo && std::abs(n.ms - s.segmentMs) < 1.0 &&
               s.ticksPerSecond == TicksPerSecondFor(n.tempo, resolution);
      });
      if (!whole) ++torn;
      ++reads;
      std::this_thread::yield();
    }
  });
  TTimelinePanel* timeline = W().Timeline();
  const int h = timeline->height(), span = std::max(1, timeline->width() - 2 * kTimelineOffset - 40);
  int played = 0, clickedWhilePlaying = 0;
  for (int i = 0; i < 200; ++i) {
    W().PlayButtonClick();
    played += SongPlaying != 0;
    QCoreApplication::processEvents();
    if (SongPlaying) ++clickedWhilePlaying;
    ClickTimeline(W(), QPoint(kTimelineOffset + 20 + (i * 37) % span, h / 2));
    QCoreApplication::processEvents();
    W().StopButtonClick();
  }
  done = true;
  reader.join();
  EXPECT_EQ(played, 200);
  EXPECT_EQ(clickedWhilePlaying, 200);
  EXPECT_GT(reads.load(), 200);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

// A timeline click while the song plays chases it to the new place on the
// engine's own thread: every note sounding at the click ends before the
// chase, and from the chase on the port gets exactly what a start from that
// place gets when the click comes with the song stopped (the parts'
// programs and controllers as they stand there, then the notes from there).
TEST_F(WindowTest, ATimelineClickWhilePlayingChasesTheSongToTheNewPlace) {
  // Old Hundredth in Au/MIDI, where the timeline shows: four voices, each
  // part with its own program.
  const uint8_t preferred = PreferredPlayMediaType;
  LoadInPlayType(4, 2);
  PreferredPlayMediaType = preferred;
  if (HasFatalFailure()) return;
  struct PortSwap {
    int was = PortVars->OutputDevice[1].load();
    std::shared_ptr<RecordingPort> rec;
    PortSwap() {
      int device = -1;
      rec = MidiDevices().RecordingDevice(&device);
      PortVars->OutputDevice[1] = device;
      EXPECT_TRUE(OpenMidiOut(1));
    }
    ~PortSwap() {
      PortVars->OutputDevice[1] = was;
      OpenMidiOut(1);
    }
  } port;
  TTimelinePanel* timeline = W().Timeline();
  const int h = timeline->height();
  const QPoint target(kTimelineOffset + 300, h / 2), earlier(kTimelineOffset + 120, h / 2);
  auto isNoteOn = [](const RecordedMidi& m) { return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2]; };
  auto isProgram = [](const RecordedMidi& m) { return !m.bytes.empty() && (m.bytes[0] & 0xF0) == 0xC0; };
  auto noteOnsFrom = [&](size_t from) {
    auto log = port.rec->Log();
    return from > log.size() ? 0 : int(std::count_if(log.begin() + long(from), log.end(), isNoteOn));
  };
  // From the first program change at or after `from` (the chase) up to the
  // fourth note-on after it.
  auto chased = [&](const std::vector<RecordedMidi>& log, size_t from) {
    std::vector<std::string> out;
    auto it = std::find_if(log.begin() + long(std::min(from, log.size())), log.end(), isProgram);
    for (int notes = 0; it != log.end() && notes < 4; ++it) {
      out.push_back(it->Hex());
      notes += isNoteOn(*it);
    }
    return out;
  };

  // Stopped: the click starts the song there.
  ClickTimeline(W(), target);
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  ASSERT_TRUE(WaitFor([&] { return noteOnsFrom(0) >= 4; }));
  W().StopButtonClick();
  const std::vector<std::string> fromStopped = chased(port.rec->Log(), 0);
  ASSERT_GE(std::count_if(fromStopped.begin(), fromStopped.end(), [](const std::string& m) { return m[0] == '9'; }), 4);
  ASSERT_TRUE(std::any_of(fromStopped.begin(), fromStopped.end(), [](const std::string& m) { return m[0] == 'C'; }));

  // Playing from earlier: the same click while notes sound.
  port.rec->Clear();
  ClickTimeline(W(), earlier);
  ASSERT_TRUE(WaitFor([&] { return SongPlaying && noteOnsFrom(0) >= 3; }));
  const size_t beforeClick = port.rec->Size();
  ClickTimeline(W(), target);
  ASSERT_EQ(SongPlaying, 1);
  ASSERT_TRUE(WaitFor([&] { return noteOnsFrom(beforeClick) >= 5; }));
  const double heard = MsAtTick(GetHeardPositionTick());
  W().StopButtonClick();
  const std::vector<RecordedMidi> log = port.rec->Log();
  EXPECT_EQ(chased(log, beforeClick), fromStopped);
  EXPECT_GE(heard, MsAtTick(TickAtMs(double(TimelineClickMs(target.x(), kTimelineOffset, SongLengthMs)))));

  // Nothing sounds on into the chase.
  const auto chase = std::find_if(log.begin() + long(beforeClick), log.end(), isProgram);
  std::set<std::pair<int, int>> sounding;
  for (auto it = log.begin(); it != chase; ++it) {
    if (it->bytes.size() < 3) continue;
    const int kind = it->bytes[0] & 0xF0, ch = it->bytes[0] & 0x0F;
    if (kind == 0x90 && it->bytes[2]) sounding.insert({ch, it->bytes[1]});
    else if (kind == 0x80 || kind == 0x90) sounding.erase({ch, it->bytes[1]});
    else if (kind == 0xB0 && (it->bytes[1] == 120 || it->bytes[1] == 123))
      std::erase_if(sounding, [ch](const auto& n) { return n.first == ch; });
  }
  EXPECT_TRUE(sounding.empty()) << sounding.size() << " notes still sounding at the chase";
}

TEST_F(WindowTest, ABarClickMovesThereAndItsDoubleClickPlaysFromThere) {
  ChooseView(W(), 0);
  LoadOnly(7);
  auto* view = W().findChild<TPageView*>();
  ASSERT_TRUE(view);
  ASSERT_GE(BarArray.size(), 3u);
  const QPoint inBar3 = view->BarFrameRect(3).center();
  ASSERT_FALSE(view->BarFrameRect(3).isEmpty());
  QTest::mouseClick(view, Qt::LeftButton, {}, inBar3);
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_EQ(view->State().currentBar, 3);
  EXPECT_EQ(AudioSamplePosition, BarArray[2].SamplePosition);
  QTest::mouseDClick(view, Qt::LeftButton, {}, inBar3);
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  EXPECT_GE(TimeVars->PlayPosition.load(), SamplePositionToTick(BarArray[2].SamplePosition, false));
}

}  // namespace

namespace {

TEST_F(WindowTest, SystemMixerStartsByArgumentListOnce) {
  fs::path script = root_ / "mixer.sh";
  fs::path out = root_ / "mixer.args";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >>'" << out.string() << "'\nsleep 5\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  std::string saved = SystemMixerCommand;
  // A missing program, or none, is named in a message and starts nothing.
  SystemMixerCommand = "kf-no-such-mixer";
  EXPECT_FALSE(StartSystemMixer());
  SystemMixerCommand = "";
  EXPECT_FALSE(StartSystemMixer());
  {
    std::ifstream log(root_ / "log");
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(all.find("kf-no-such-mixer"), std::string::npos) << all;
  }
  SystemMixerCommand = "'" + script.string() + "' --tab 3 '$(touch x);y'";
  EXPECT_TRUE(StartSystemMixer());
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
  EXPECT_TRUE(StartSystemMixer()) << "still running: not started again";
  QTest::qWait(200);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "--tab\n3\n$(touch x);y\n") << "one start, the words as they were, no shell";
  SystemMixerCommand = saved;
}

}  // namespace

namespace {

TEST_F(WindowTest, PlaySongNumberPlaysThatSongAloneFromListOne) {
  W().ListsCombo()->setCurrentIndex(2);  // list 3: songs 3, 5, 6, 7
  FillSongBoxOf(W(), false);
  ASSERT_EQ(W().SongCombo()->findData(2), -1);
  WhenModal([](QWidget* d) {
    d->findChild<QLineEdit*>("MemoID217")->setText("2");
    Click(d, "OKButton");
  });
  RunMainWindowCommand(W(), MenuCommand::PlaySongNumber);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 2 && SongPlaying; }));
  EXPECT_EQ(W().ListsCombo()->currentIndex(), 0);
  EXPECT_EQ(W().SongCombo()->currentData().toInt(), 2);
  EXPECT_EQ(PlayQueueCount, 1);
  const TSongHistoryClass& history = SongHistory(W());
  EXPECT_EQ(history.Slot(history.Current()).song, 2);
  RunMainWindowCommand(W(), MenuCommand::PlayNextSong);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 2 && SongPlaying; })) << "one song: next replays it";
}

TEST_F(WindowTest, F1OpensTheMainWindowHelpPage) {
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  // A song chosen in the box gives the keys back to the window.
  W().SongCombo()->setFocus();
  ASSERT_TRUE(WaitFor([] { return W().SongCombo()->hasFocus(); }));
  W().SongComboChange(1);
  EXPECT_FALSE(W().SongCombo()->hasFocus());
  QTest::keyClick(&W(), Qt::Key_F1);
  ASSERT_TRUE(WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }));
  EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Choose a list and a song, then press Play"))
      << HTMLPageWindow()->Viewer()->toPlainText().toStdString();
  HTMLPageWindow()->close();

  // F1 inside an open menu: the menu help page.
  ASSERT_FALSE(W().menuBar()->actions().isEmpty());
  QMenu* file = W().menuBar()->actions().first()->menu();
  ASSERT_TRUE(file);
  file->popup(QPoint(10, 10));
  ASSERT_TRUE(WaitFor([&] { return file->isVisible(); }));
  QTest::keyClick(file, Qt::Key_F1);
  ASSERT_TRUE(WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }));
  EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("The File menu holds the options"))
      << HTMLPageWindow()->Viewer()->toPlainText().toStdString();
  EXPECT_FALSE(file->isVisible());
  HTMLPageWindow()->close();
}

}  // namespace

namespace {

TEST_F(WindowTest, MemoAndPictureFollowTheLoadedSong) {
  auto* memo = W().findChild<QPlainTextEdit*>("MemoWindow");
  auto* picture = W().findChild<QLabel*>("BMPPaintBox");
  ASSERT_TRUE(memo && picture);
  std::vector<QImage> shown;
  for (int song : {1, 4}) {  // song 4 has no picture of its own: the default one
    SCOPED_TRACE(song);
    int index = W().SongCombo()->findData(song);
    ASSERT_GE(index, 0);
    W().SongComboChange(index);
    ASSERT_TRUE(WaitFor([&] { return CurrentSong == song; }));
    QString expected = QString::fromStdString(ContentText(FormatSongMemo(song))).replace("\r\n", "\n");
    ASSERT_TRUE(WaitFor([&] { return memo->toPlainText() == expected; })) << memo->toPlainText().toStdString();
    EXPECT_FALSE(picture->pixmap().isNull());
    shown.push_back(picture->pixmap().toImage());
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0], shown[1]) << "song 1 shows its own picture, not the default one";
}

}  // namespace

namespace {

TEST_F(WindowTest, CoveringTheTaskBarKeepsTheWindowOnTopOnlyWhileActive) {
  UserSettings.IgnoreTaskBar = 1;
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  ASSERT_TRUE(W().windowHandle());
  EXPECT_TRUE(W().windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(W().windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  UserSettings.IgnoreTaskBar = 0;
}

}  // namespace

namespace {

TEST_F(WindowTest, ToolBarHelpAboutAndMenuButtons) {
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::Help, false);
  ASSERT_TRUE(WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }));
  EXPECT_TRUE(HTMLPageWindow()->Viewer()->toPlainText().contains("Choose a list and a song, then press Play"));
  HTMLPageWindow()->close();

  std::string caption;
  WhenModal([&](QWidget* d) {
    caption = d->windowTitle().toStdString();
    d->close();
  });
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::About, false);
  EXPECT_EQ(caption.rfind("About ", 0), 0u) << caption;

  QMenu* file = W().menuBar()->actions().first()->menu();
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::Menu, false);
  ASSERT_TRUE(WaitFor([&] { return file->isVisible(); }));
  file->close();
}

}  // namespace

namespace {

TEST_F(WindowTest, F8CyclesTheVideoModeOfAVideoSongOnly) {
  UserSettings.CurrentVideoMode = 2;
  W().SongComboChange(W().SongCombo()->findData(1));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1; }));
  W().StopButtonClick();
  RunMainWindowCommand(W(), MenuCommand::ToggleVideoMode);
  EXPECT_EQ(UserSettings.CurrentVideoMode, 2) << "a song without video changes nothing";

  W().SongComboChange(W().SongCombo()->findData(6));  // the demo's video song
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 6 && !SongRoadBusy(); }));
  W().StopButtonClick();
  if (!LoadedSongIsVideo) GTEST_SKIP() << "no video playback here";
  for (int expected : {3, 0, 1}) {
    RunMainWindowCommand(W(), MenuCommand::ToggleVideoMode);
    EXPECT_EQ(UserSettings.CurrentVideoMode, expected);
  }
}

// A video song's load returns before its video has opened (no event runs
// inside it); until the video answers, a Play or a second load is refused;
// then the song is shown (its length, its video) and a queued play starts.
TEST_F(WindowTest, AVideoSongLoadReturnsAtOnceAndIsShownWhenItsVideoOpened) {
  W().SongComboChange(W().SongCombo()->findData(1));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && !SongRoadBusy(); }));
  W().StopButtonClick();
  if (!MediaPlayer::VideoAvailable()) GTEST_SKIP() << "no video playback here";
  static int shown = 0;
  static bool hooked = false;
  if (!hooked) W().AddSongShownListener([] { ++shown; });
  hooked = true;
  shown = 0;

  FillPlayQueue({6}, true, 0);
  bool eventRan = false;
  QTimer::singleShot(0, &W(), [&eventRan] { eventRan = true; });
  ASSERT_TRUE(LoadQueuedSong());
  EXPECT_FALSE(eventRan) << "the load pumped the window's events";
  EXPECT_EQ(CurrentSong, 6);
  ASSERT_TRUE(SongLoadWaitsForVideo());
  EXPECT_TRUE(SongRoadBusy());
  EXPECT_EQ(shown, 0) << "shown before its video opened";
  PlayCurrentSong(false, true);
  EXPECT_EQ(SongPlaying, 0) << "a Play while the video opens is refused";
  FillPlayQueue({1}, true, 0);
  EXPECT_FALSE(LoadQueuedSong()) << "a second load while the video opens is refused";

  ASSERT_TRUE(WaitFor([] { return !SongRoadBusy(); }));
  EXPECT_TRUE(eventRan);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(CurrentSong, 6);
  ASSERT_NE(W().Songs().Media(), nullptr);
  EXPECT_TRUE(W().Songs().Media()->HasFile());
  EXPECT_TRUE(LoadedSongIsVideo);
  EXPECT_GT(W().Songs().Media()->LengthMs(), 0);
  EXPECT_EQ(TimeVars->AudioEndTick, TickAtMs(double(W().Songs().Media()->LengthMs())))
      << "the media's end comes from the opened video";
  EXPECT_GT(SongLengthMs, 0);

  // A choice in the song box: the play waits for the video, then starts.
  W().SongComboChange(W().SongCombo()->findData(1));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && !SongRoadBusy(); }));
  W().StopButtonClick();
  W().SongComboChange(W().SongCombo()->findData(6));
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_TRUE(SongRoadBusy());
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  EXPECT_EQ(CurrentSong, 6);
  EXPECT_TRUE(W().PlayPressed());
  W().StopButtonClick();
}

// Clicks made while a video song's video opens wait in the pump and run once
// the load has ended; a later click replaces an earlier one, a Stop drops it.
TEST_F(WindowTest, ClicksDuringAVideoOpenRunWhenTheLoadEnds) {
  W().SongComboChange(W().SongCombo()->findData(1));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && !SongRoadBusy(); }));
  W().StopButtonClick();
  if (!MediaPlayer::VideoAvailable()) GTEST_SKIP() << "no video playback here";
  enum Click { ChooseSong1, Play, NextSong, Stop };
  struct Case {
    const char* name;
    std::vector<Click> clicks;
    int song;
    bool playing;
  } cases[] = {
      {"a song-box choice loads and plays that song", {ChooseSong1}, 1, true},
      {"a Play plays the video song", {Play}, 6, true},
      {"a song step plays the queue's song", {NextSong}, 6, true},
      {"the later click replaces the earlier", {ChooseSong1, Play}, 6, true},
      {"a Stop drops the waiting click", {Play, Stop}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    W().StopButtonClick();
    FillPlayQueue({1}, true, 0);  // the video opens again only for a new song
    ASSERT_TRUE(LoadQueuedSong());
    FillPlayQueue({6}, true, 0);
    ASSERT_TRUE(LoadQueuedSong());
    ASSERT_TRUE(SongLoadWaitsForVideo());
    for (Click click : c.clicks) {
      switch (click) {
        case ChooseSong1: W().SongComboChange(W().SongCombo()->findData(1)); break;
        case Play: W().PlayButtonClick(); break;
        case NextSong: RunMainWindowCommand(W(), MenuCommand::PlayNextSong); break;
        case Stop: W().StopButtonClick(); break;
      }
    }
    EXPECT_EQ(SongPlaying, 0) << "ran before the video answered";
    EXPECT_EQ(CurrentSong, 6);
    EXPECT_EQ(W().SongCombo()->currentData().toInt(), 6) << "the box shows the loaded song meanwhile";
    ASSERT_TRUE(WaitFor([] { return !SongRoadBusy(); }));
    QTest::qWait(50);
    EXPECT_EQ(CurrentSong, c.song);
    EXPECT_EQ(SongPlaying != 0, c.playing);
    EXPECT_EQ(W().PlayPressed(), c.playing);
    EXPECT_EQ(W().SongCombo()->currentData().toInt(), c.song);
    EXPECT_FALSE(W().Pump().HasDeferred());
  }
  W().StopButtonClick();
}

// A video that does not open ends its load all the same: its message is
// shown and the song stays, as MIDI.
TEST_F(WindowTest, AVideoThatDoesNotOpenEndsTheLoadAsMidi) {
  W().SongComboChange(W().SongCombo()->findData(1));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && !SongRoadBusy(); }));
  W().StopButtonClick();
  if (!MediaPlayer::VideoAvailable()) GTEST_SKIP() << "no video playback here";
  const fs::path video = root_ / "demo" / "KD006.AVI";
  const fs::path kept = root_ / "KD006.AVI.kept";
  fs::rename(video, kept);
  std::ofstream(video, std::ios::binary) << std::string(4096, 'x');

  FillPlayQueue({6}, true, 0);
  EXPECT_TRUE(LoadQueuedSong());
  EXPECT_TRUE(WaitFor([] { return !SongRoadBusy(); }));
  fs::remove(video);
  fs::rename(kept, video);
  EXPECT_EQ(CurrentSong, 6);
  EXPECT_TRUE(SongWaveFileName.empty());
  EXPECT_FALSE(SongMidiFileName.empty());
  EXPECT_EQ(PlayMediaType, 1) << "the song plays as MIDI";
  EXPECT_GT(SongLengthMs, 0);
  std::ifstream log(root_ / "log");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(LoadStringById(28).empty());
  EXPECT_NE(all.find(LoadStringById(28)), std::string::npos) << all;
  W().PlayButtonClick();
  EXPECT_NE(SongPlaying, 0) << "the road is free again";
  W().StopButtonClick();
}

// What a video load makes goes at the next song: its player, its sound
// output and the open's helpers; the picture's widget is made once and kept.
TEST_F(WindowTest, AVideoLoadLeavesNothingBehindAtTheNextSong) {
  if (!MediaPlayer::VideoAvailable()) GTEST_SKIP() << "no video playback here";
  auto inWindowAndMedia = [](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    qsizetype n = W().findChildren<T*>().size();
    if (MediaPlayer* media = W().Songs().Media()) n += media->findChildren<T*>().size();
    return n;
  };
  W().SongComboChange(W().SongCombo()->findData(7));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 7 && !SongRoadBusy(); }));
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(load);
    W().SongComboChange(W().SongCombo()->findData(6));
    ASSERT_TRUE(WaitFor([] { return CurrentSong == 6 && !SongRoadBusy() && SongPlaying != 0; }));
    ASSERT_TRUE(LoadedSongIsVideo);
    EXPECT_EQ(inWindowAndMedia((QMediaPlayer*)nullptr), 1);
    EXPECT_EQ(inWindowAndMedia((QAudioOutput*)nullptr), 1);
    QTest::qWait(300);
    W().SongComboChange(W().SongCombo()->findData(7));
    ASSERT_TRUE(WaitFor([] { return CurrentSong == 7 && !SongRoadBusy(); }));
    QTest::qWait(20);  // what was deleted later
    EXPECT_EQ(inWindowAndMedia((QMediaPlayer*)nullptr), 0) << "the video's player stayed";
    EXPECT_EQ(inWindowAndMedia((QAudioOutput*)nullptr), 0) << "the video's sound output stayed";
    EXPECT_TRUE(W().Songs().Media()->children().isEmpty()) << "an open's helper stayed";
    EXPECT_EQ(W().findChildren<QVideoWidget*>().size(), 1);
    W().StopButtonClick();
  }
}

}  // namespace

#include "content/ui/TBarEditWindow.h"
#include "song/SongModel.h"

namespace {

// The developer's tools: hidden with their keys dead outside developer mode;
// in it, the bar editor takes the keys that would fight its grid while it is
// active and gives them back when it closes.
TEST_F(WindowTest, DeveloperToolsOnlyInDeveloperModeAndTheEditorBorrowsKeys) {
  ASSERT_EQ(DeveloperMode, 0);
  QMenu* developer = W().findChild<QMenu*>("MenuDeveloper");
  ASSERT_NE(developer, nullptr);
  EXPECT_FALSE(developer->menuAction()->isVisible());
  const int32_t tempo = TempoFirst->Tempo, recordTrack = TrackVars->RecordTrack;
  W().activateWindow();
  QTest::keyClick(&W(), Qt::Key_B);
  QTest::keyClick(&W(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Switches->Recording, 0);
  EXPECT_EQ(TrackVars->RecordTrack, recordTrack);
  EXPECT_EQ(TempoFirst->Tempo, tempo);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  DeveloperMode = 1;
  W().MenuActions()->SetDeveloperMode(true);
  QAction* edit = W().findChild<QAction*>("MenuEditBarArray");
  ASSERT_NE(edit, nullptr);
  edit->trigger();
  TBarEditWindow* editor = OpenBarEditWindow();
  ASSERT_NE(editor, nullptr);
  QAction* half = W().MenuActions()->Action(MenuCommand::HalfSpeed);
  QAction* back = W().MenuActions()->Action(MenuCommand::ReturnToStart);
  const QList<QKeySequence> returnKeys = back->shortcuts();
  const bool halfEnabled = half->isEnabled();
  QApplication::setActiveWindow(editor);
  ASSERT_TRUE(WaitFor([&] { return editor->isActiveWindow(); }));
  EXPECT_FALSE(half->isEnabled());
  EXPECT_FALSE(W().MenuActions()->Action(MenuCommand::PageDown)->isEnabled());
  EXPECT_EQ(back->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
  editor->close();
  EXPECT_EQ(half->isEnabled(), halfEnabled);
  EXPECT_EQ(back->shortcuts(), returnKeys) << "Return and keypad Enter both come back";
  DeveloperMode = 0;
  W().MenuActions()->SetDeveloperMode(false);
  QTest::qWait(10);
}

}  // namespace

namespace {

// The keyboard and the fretboard follow the demo's guitar song: the guitar
// part made the current track lights both while it plays, and stopping
// clears them.
TEST_F(WindowTest, KeyboardAndFretboardLightTheGuitarSong) {
  KeyboardView* keyboard = InstrumentsKeyboard();
  TGuitarWindow* guitar = InstrumentsGuitar();
  ASSERT_TRUE(keyboard && guitar);
  QWidget* holder = W().findChild<QWidget*>("GuitarHolder");
  ASSERT_TRUE(holder);
  W().RunMenuCommand(MenuCommand::NotationWindow);
  ShowListOne(W());
  const int index = W().SongCombo()->findData(3);
  ASSERT_GE(index, 0);
  W().SongComboChange(index);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 3; }));
  ASSERT_TRUE(WaitFor([&] { return GuitarWindowActive == 1 && holder->isVisible(); }));
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(tracks && tracks->count() >= 3);
  tracks->setCurrentIndex(2);
  emit tracks->activated(2);
  ASSERT_EQ(TrackVars->CurrentTrack, 3);
  // The offscreen screen is 800 x 600: the strip.
  auto* strip = qobject_cast<TPIANO*>(keyboard);
  ASSERT_TRUE(strip);
  EXPECT_TRUE(strip->isVisible()) << "a MIDI song: the strip shows in the tool bar";
  auto litKeys = [&] {
    std::set<int> keys;
    for (int n = 0; n < 128; ++n)
      if (strip->Model().Colour(n) != 0) keys.insert(n);
    return keys;
  };
  W().PlayButtonClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !litKeys().empty() && !guitar->Model().LitPositions().empty(); }, 10000))
      << "no note of the guitar part was shown";
  // The fretboard shows what the keyboard shows: every lit position sounds a lit key's pitch class.
  std::set<int> pitchClasses;
  for (int n : litKeys()) pitchClasses.insert(n % 12);
  for (FretPos p : guitar->Model().LitPositions())
    EXPECT_TRUE(pitchClasses.count((guitar->Model().Open(p.string) + p.fret) % 12)) << p.string << "/" << p.fret;
  W().StopButtonClick();
  EXPECT_TRUE(guitar->Model().LitPositions().empty());
  EXPECT_TRUE(litKeys().empty()) << "stop leaves keys lit";
  tracks->setCurrentIndex(0);
  emit tracks->activated(0);
  W().RunMenuCommand(MenuCommand::ContentWindow);
  EXPECT_FALSE(holder->isVisible());
}

}  // namespace

namespace {

// The bar the caption shows ("Bar N"), 0 when none.
int CaptionBar(const QString& title) {
  const QString bar = QString::fromStdString(LoadStringById(251)) + " ";
  const int at = title.indexOf(bar);
  if (at < 0) return 0;
  int n = 0;
  for (int i = at + int(bar.size()); i < title.size() && title[i].isDigit(); ++i) n = n * 10 + title[i].digitValue();
  return n;
}

// Seconds of the timeline's position text ("m:ss / m:ss").
int ShownSeconds(const QString& text) {
  const QStringList parts = text.split(" / ").value(0).split(':');
  return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
}

// A modal box gives the keys back to the main window when it closes, with
// no window manager to hand them out: the About box closed by Esc, then
// Space plays.
TEST_F(WindowTest, KeysComeBackToTheMainWindowAfterAModalBox) {
  W().activateWindow();
  ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == &W(); }));
  QPointer<QWidget> box;
  bool closed = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (closed || !QApplication::activeModalWidget()) return;
    box = QApplication::activeModalWidget();
    closed = true;
    QTest::keyClick(box, Qt::Key_Escape);
  });
  closer.start(20);
  W().MenuActions()->Action(MenuCommand::About)->trigger();
  ASSERT_TRUE(WaitFor([&] { return closed && !QApplication::activeModalWidget(); })) << "no About box";
  closer.stop();
  ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == &W(); }))
      << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
  QWidget* keys = QApplication::focusWidget();
  ASSERT_TRUE(keys && keys->window() == &W());
  QTest::keyClick(keys, Qt::Key_Space);
  EXPECT_TRUE(WaitFor([] { return SongPlaying != 0; })) << "Space did not play";
  W().StopButtonClick();
}

// Frere Jacques: its wave lasts 6.2 s, its MIDI to the last note's end
// 5.7 s. The timeline's length is the longer of what plays.
TEST_F(WindowTest, TimelineLengthIsTheLongerOfWhatPlays) {
  ShowListOne(W());
  const int index = W().SongCombo()->findData(5);
  ASSERT_GE(index, 0);
  W().SongComboChange(index);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 5 && !SongLoading; }));
  QComboBox* type = W().PlayTypeCombo();
  const struct {
    int text;
    const char* length;
  } cases[] = {{389, "0:06"}, {387, "0:05"}, {392, "0:06"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(LoadStringById(c.text));
    const int i = type->findText(QString::fromStdString(LoadStringById(c.text)));
    ASSERT_GE(i, 0);
    type->setCurrentIndex(i);
    emit type->activated(i);
    W().PlayButtonClick();
    ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
    QTest::qWait(100);
    EXPECT_EQ(W().PositionText()->text().split(" / ").value(1).toStdString(), c.length);
    W().StopButtonClick();
  }
}

// Greensleeves (in A minor) as MIDI alone: the tempo goes up twice and the
// key box still shows the key the music sounds in.
TEST_F(WindowTest, MidiTempoStepsLeaveTheKeyBoxAlone) {
  const int index = W().SongCombo()->findData(3);
  ASSERT_GE(index, 0);
  W().SongComboChange(index);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 3 && !SongLoading; }));
  QComboBox* type = W().PlayTypeCombo();
  const int midi = type->findText(QString::fromStdString(LoadStringById(387)));
  ASSERT_GE(midi, 0);
  type->setCurrentIndex(midi);
  emit type->activated(midi);
  ASSERT_EQ(PlayMediaType, 1);
  auto* key = W().findChild<QAbstractSpinBox*>("SemiToneEdit");
  auto* tempo = W().findChild<QAbstractSpinBox*>("TempoSpin");
  ASSERT_TRUE(key && tempo);
  EXPECT_EQ(key->text().toStdString(), "Am");
  for (int i = 0; i < 2; ++i) W().RunMenuCommand(MenuCommand::IncreaseTempo);
  QTest::qWait(20);
  EXPECT_EQ(tempo->text().toStdString(), "106");
  EXPECT_EQ(key->text().toStdString(), "Am") << "the sound stays in A minor";
  EXPECT_EQ(PitchSemitones, 0);
  EXPECT_EQ(SemitoneShift, 0);
  for (int i = 0; i < 2; ++i) W().RunMenuCommand(MenuCommand::DecreaseTempo);
  QTest::qWait(20);
  EXPECT_EQ(tempo->text().toStdString(), "96");
  EXPECT_EQ(key->text().toStdString(), "Am");
}

// Ode to Joy in the Audio play type, then the practise link that loops bars
// 5 to 8 at 75 %: when the wave wraps, the caption, the timeline and the
// page frame wrap with it.
TEST_F(WindowTest, AudioLoopKeepsTheShownPositionInTheLoop) {
  const int index = W().SongCombo()->findData(1);
  ASSERT_GE(index, 0);
  W().SongComboChange(index);
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && !SongLoading; }));
  QComboBox* type = W().PlayTypeCombo();
  type->setCurrentIndex(0);
  emit type->activated(0);
  ASSERT_EQ(PlayMediaType, 0);
  emit Contents()->linkClickedRaw("=5=1=1=5=4=0=75=1");
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && SongPlaying && Switches->Playing; }));
  ASSERT_EQ(PlayMediaType, 0);
  ASSERT_EQ(LoopEnabled, 1);
  const int loopFrom = int(MsAtTick(LoopStartTick) / 1000 / PlaybackRatio);
  const int loopTo = int(MsAtTick(LoopEndTick) / 1000 / PlaybackRatio) + 1;
  auto* view = W().findChild<TPageView*>();
  ASSERT_TRUE(view);
  std::set<int> bars;
  bool wrapped = false;
  int last = 0;
  QElapsedTimer clock;
  clock.start();
  // One pass of the four bars and the wave's ring-out at 75 % is about 9 s.
  while (clock.elapsed() < 11000 && SongPlaying) {
    QTest::qWait(250);
    const int bar = CaptionBar(W().windowTitle());
    if (bar == 0) continue;
    EXPECT_TRUE(bar >= 5 && bar <= 8) << "caption bar " << bar << " at " << clock.elapsed() << " ms";
    if (bar < last) wrapped = true;
    last = bar;
    bars.insert(bar);
    const int shown = ShownSeconds(W().PositionText()->text());
    EXPECT_TRUE(shown >= loopFrom - 1 && shown <= loopTo)
        << W().PositionText()->text().toStdString() << " outside " << loopFrom << ".." << loopTo;
    const int framed = view->State().currentBar;
    EXPECT_TRUE(framed <= 8) << "page frame on bar " << framed;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(wrapped) << "the shown bar never went back to the loop's start";
  EXPECT_EQ(bars, (std::set<int>{5, 6, 7, 8}));
  W().StopButtonClick();
}

}  // namespace


namespace {

// The fretboard of the guitar song with the guitar part as the current track,
// stopped at the start, every position shown ("All").
void ShowGuitarSongFretboard(TKeyfolio& w, TGuitarWindow*& guitar) {
  guitar = InstrumentsGuitar();
  ASSERT_TRUE(guitar);
  QWidget* holder = w.findChild<QWidget*>("GuitarHolder");
  ASSERT_TRUE(holder);
  w.RunMenuCommand(MenuCommand::NotationWindow);
  ShowListOne(w);
  const int index = w.SongCombo()->findData(3);
  ASSERT_GE(index, 0);
  w.SongComboChange(index);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentSong == 3 && GuitarWindowActive == 1 && holder->isVisible(); }, 5000));
  auto* tracks = w.findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(tracks && tracks->count() >= 3);
  tracks->setCurrentIndex(2);
  emit tracks->activated(2);
  ASSERT_EQ(TrackVars->CurrentTrack, 3);
  w.StopButtonClick();
  TimeVars->PlayPosition = 0;
  SeekAllTracks(0);
  QTest::qWait(100);  // the track change's own messages
  const BoardRect all = guitar->Layout().allCell;
  QTest::mouseClick(guitar, Qt::LeftButton, Qt::NoModifier, QPoint((all.left + all.right) / 2, (all.top + all.bottom) / 2));
  ASSERT_EQ(guitar->Model().IndexFingerFret, -1);
  QTest::qWait(100);
}

// The pitch classes lit on the fretboard.
std::set<int> LitPitchClasses(TGuitarWindow& g) {
  std::set<int> pcs;
  for (FretPos p : g.Model().LitPositions()) pcs.insert((g.Model().Open(p.string) + p.fret) % 12);
  return pcs;
}

// The note-ons of a track.
std::vector<const TEventNode*> TrackNoteOns(int track) {
  std::vector<const TEventNode*> notes;
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Node(n).next)
    if ((Node(n).status & 0xF0) == 0x90 && Node(n).Data2 > 0) notes.push_back(&Node(n));
  return notes;
}

// Black fretboard and MIDI Thru chosen in the guitar options come back at
// the next start: OK writes them to the settings file, and the next run's
// fretboard, read from that file, is black.
TEST_F(WindowTest, GuitarOptionsSurviveARestart) {
  TGuitarWindow* guitar = nullptr;
  ShowGuitarSongFretboard(W(), guitar);
  if (HasFatalFailure()) return;
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (answered || !box) return;
    auto* black = box->findChild<QAbstractButton*>("Black");
    auto* thru = box->findChild<QAbstractButton*>("MIDIThru");
    auto* inlays = box->findChild<QAbstractButton*>("UseInlaysCheck");
    auto* ok = box->findChild<QAbstractButton*>("OK");
    if (!black || !thru || !inlays || !ok) return;
    answered = true;
    black->click();
    if (!thru->isChecked()) thru->click();
    if (inlays->isChecked()) inlays->click();
    ok->click();
  });
  answer.start(20);
  W().MenuActions()->Action(MenuCommand::GuitarOptions)->trigger();
  ASSERT_TRUE(WaitFor([&] { return answered && !QApplication::activeModalWidget(); }));
  answer.stop();
  std::ifstream file(fs::path(SettingsFolder) / (SongFilePrefix + "_ZBP.INI"), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("GuitarBlackFretboard=1\r\n"), std::string::npos);
  EXPECT_NE(text.str().find("GuitarMidiThru=1\r\n"), std::string::npos);
  EXPECT_NE(text.str().find("GuitarUseInlays=0\r\n"), std::string::npos);

  // The next start: start values, then the file.
  ResetUserSettings();
  ResetGuitarLook();
  const SettingsPaths paths{SettingsFolder, ProgramFolder, DataFolder, SongFilePrefix};
  DeviceSettingsPorts ports(ProgramMidiDevices());
  ASSERT_TRUE(ReadSettingsFile(paths, &ports, {Switches, TrackVars}));
  TGuitarWindow next;
  next.ReloadSettings();
  const QImage board = next.grab().toImage();
  const BoardRect& r = next.Layout().numberCell[3];
  EXPECT_EQ(board.pixelColor((r.left + r.right) / 2, next.height() / 3).name().toStdString(), "#000000")
      << "the board is not black";
  EXPECT_TRUE(GuitarDialogState.midiThru);
  EXPECT_FALSE(GuitarLookSettings.useInlays) << "the inlays came back on the next start";
  // Back to brown, with inlays, for the tests after.
  UserSettings.GuitarBlackFretboard = UserSettings.GuitarMidiThru = 0;
  UserSettings.GuitarUseInlays = 1;
  guitar->ReloadSettings();
  if (auto* tracks = W().findChild<QComboBox*>("TracksCombo")) {
    tracks->setCurrentIndex(0);
    emit tracks->activated(0);
  }
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

// Right and Left on the fretboard step the guitar part note by note, with
// Ctrl chord by chord: the position follows and the stepped note lights.
TEST_F(WindowTest, FretboardKeysStepThroughTheGuitarPart) {
  TGuitarWindow* guitar = nullptr;
  ShowGuitarSongFretboard(W(), guitar);
  if (HasFatalFailure()) return;
  ASSERT_GE(TrackNoteOns(3).size(), 3u);
  guitar->setFocus();
  // After a step the track's cursor stands on the stepped note: the play
  // position is its tick and its pitch is what the fretboard shows.
  auto step = [&](Qt::Key key, Qt::KeyboardModifiers mods) -> const TEventNode* {
    QTest::keyClick(guitar, key, mods);
    const TEventNode& note = Node(TrackCursor[3]);
    EXPECT_EQ(note.status & 0xF0, 0x90);
    EXPECT_EQ(GetHeardPositionTick(), int32_t(note.Tick()));
    const int pc = note.Data1 % 12;
    EXPECT_TRUE(QTest::qWaitFor([&] { return LitPitchClasses(*guitar).count(pc) == 1; }, 3000))
        << "note " << int(note.Data1) << " at " << note.Tick() << " not lit; lit "
        << guitar->Model().LitPositions().size() << ", position " << guitar->Model().IndexFingerFret;
    return &note;
  };
  const TEventNode* first = step(Qt::Key_Right, Qt::NoModifier);
  const TEventNode* second = step(Qt::Key_Right, Qt::NoModifier);
  EXPECT_NE(first, second);
  EXPECT_GE(second->Tick(), first->Tick());
  // The step cleared the first note: only the second one's positions are lit.
  EXPECT_EQ(LitPitchClasses(*guitar), std::set<int>{second->Data1 % 12});
  EXPECT_EQ(step(Qt::Key_Left, Qt::NoModifier), first);
  // The chord steps: forward over two chords, then back to the earlier one.
  const TEventNode* chord = step(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_GE(chord->Tick(), first->Tick());
  const TEventNode* next = step(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_GT(next->Tick(), chord->Tick());
  EXPECT_EQ(step(Qt::Key_Left, Qt::ControlModifier)->Tick(), chord->Tick());
  // A note followed by controller 85 value 35 flashes its string after the
  // forward step. The flash is for string channels: the base channel is set
  // one below the channel the part sounds on, which makes it string 2.
  {
    QTest::keyClick(guitar, Qt::Key_Right);
    NodeIndex next = Node(TrackCursor[3]).next;
    while (next != kNilNode && (Node(next).status & 0xF0) != 0x90) next = Node(next).next;
    ASSERT_NE(next, kNilNode);
    const int own = int(TrackVars->TrackChannel[3]);
    const int channel = own >= 1 && own <= 16 ? own : (Node(next).status & 0x0F) + 1;
    const int pitch = Node(next).Data1;
    ASSERT_TRUE(channel >= 2 && channel <= 12) << channel;
    ASSERT_TRUE(pitch >= 59 && pitch <= 59 + 24) << pitch;  // on string 2
    GuitarBaseChannel = uint8_t(channel - 1);
    SendMessage(guitar, WM_GUITAR_RELAYOUT, 0, 0);
    const NodeIndex mark = InsertEventAfter(3, next, uint8_t(0xB0 | (Node(next).status & 0x0F)), 85, 35);
    ASSERT_NE(mark, kNilNode);
    QTest::keyClick(guitar, Qt::Key_Right);
    EXPECT_EQ(TrackCursor[3], next);
    EXPECT_TRUE(guitar->Model().Lit(2, pitch - 59));
    EXPECT_TRUE(guitar->Model().Flashing(2, pitch - 59));
    const QImage img = guitar->grab().toImage();
    const BoardRect& r = guitar->Layout().note[2][size_t(pitch - 59)];
    EXPECT_EQ(img.pixel((r.left + r.right) / 2, r.top + 2) & 0xFFFFFF, 0x0000FFu) << "not drawn flashing";
    // Without the mark the next step lights without a flash.
    DeleteEvent(3, mark);
    QTest::keyClick(guitar, Qt::Key_Left);
    QTest::keyClick(guitar, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guitar->Model().Lit(2, pitch - 59); }, 3000));
    EXPECT_FALSE(guitar->Model().Flashing(2, pitch - 59));
    GuitarBaseChannel = 11;
    SendMessage(guitar, WM_GUITAR_RELAYOUT, 0, 0);
  }
  // While the song plays the keys step nothing (a step would stop it).
  W().PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  QTest::keyClick(guitar, Qt::Key_Left);
  EXPECT_NE(SongPlaying, 0);
  W().StopButtonClick();
  guitar->Model().IndexFingerFret = 0;
  if (auto* tracks = W().findChild<QComboBox*>("TracksCombo")) {
    tracks->setCurrentIndex(0);
    emit tracks->activated(0);
  }
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

}  // namespace

namespace {

// The Play menu's own rows of the hidden keys run the same commands; the
// keypad's Enter is Return.
TEST_F(WindowTest, PlayMenuRowsOfTheHiddenKeysRunTheirCommands) {
  MainMenuActions* menus = W().MenuActions();
  ASSERT_TRUE(menus && menus->PlayMenu());
  auto entry = [&](const char* name) -> QAction* {
    for (QAction* a : menus->PlayMenu()->actions())
      if (a->objectName() == name) return a;
    return nullptr;
  };
  // The hidden row keeps the key: the menu row only names it.
  EXPECT_FALSE(menus->Action(MenuCommand::ChordBack)->shortcut().isEmpty());
  LoadOnly(7);
  const int32_t start = SamplePositionToTick(BarArray[2].SamplePosition, false);
  auto from = [&](int32_t tick) {
    W().StopButtonClick();
    TimeVars->PlayPosition = tick;
    SeekAllTracks(tick);
    AudioSamplePosition = TickToSamplePosition(tick);
  };
  struct Case {
    const char* menuRow;
    MenuCommand keyed;
    bool plays;
  };
  const Case cases[] = {{"MenuBackup", MenuCommand::BackupTime, true},
                        {"MenuAdvance", MenuCommand::AdvanceTime, true},
                        {"MenuAdvanceOneChord", MenuCommand::ChordForward, false},
                        {"MenuBackupOneChord", MenuCommand::ChordBack, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menuRow);
    QAction* row = entry(c.menuRow);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row, menus->Action(c.keyed));
    from(start);
    row->trigger();
    if (c.plays) {
      ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
      W().StopButtonClick();
    }
    const int32_t byMenu = GetHeardPositionTick();
    from(start);
    menus->Action(c.keyed)->trigger();
    if (c.plays) {
      ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
      W().StopButtonClick();
    }
    const int32_t byKey = GetHeardPositionTick();
    EXPECT_NE(byMenu, start) << "the command moved nothing";
    EXPECT_NEAR(byMenu, byKey, 480) << "menu and key differ";
  }
  W().StopButtonClick();
  QAction* looping = entry("MenuToggleLooping");
  ASSERT_NE(looping, nullptr);
  const uint8_t before = LoopEnabled;
  looping->trigger();
  EXPECT_NE(LoopEnabled, before);
  looping->trigger();
  EXPECT_EQ(LoopEnabled, before);
  W().StopButtonClick();

  // Keypad Enter: back to the start, as Return.
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  from(start);
  QTest::keyClick(&W(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(GetHeardPositionTick(), 0);

  // A content set on the hard disk hides the drive letter entry.
  ASSERT_FALSE(MULTICD);
  EXPECT_FALSE(menus->Action(MenuCommand::CdRomDrive)->isVisible());
}

// Space reaches the window after a link clicked with the mouse, a box chosen
// from the keyboard and a tempo typed with Enter.
TEST_F(WindowTest, EveryBoxAndLinkGivesTheKeysBackToTheWindow) {
  ChooseView(W(), 1);
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  auto spacePlays = [&](const char* after) {
    SCOPED_TRACE(after);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "nothing has the keys";
    EXPECT_FALSE(qobject_cast<QComboBox*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
                 qobject_cast<QTextBrowser*>(focus) || qobject_cast<QLineEdit*>(focus))
        << focus->objectName().toStdString();
    W().StopButtonClick();
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_TRUE(WaitFor([] { return SongPlaying != 0; })) << "Space did not play";
    W().StopButtonClick();
  };
  // A link clicked in the contents pane.
  emit Chapter()->linkClickedRaw("Song001.htm");
  ContentBrowser* pane = Contents();
  QTextCursor at = pane->document()->find("Practise the second phrase");
  ASSERT_FALSE(at.isNull()) << pane->toPlainText().toStdString();
  QTextCursor inLink(at);
  inLink.setPosition(at.selectionStart() + 2);
  const QPoint p = pane->cursorRect(inLink).center();
  ASSERT_FALSE(pane->anchorAt(p).isEmpty()) << "no link at the text";
  QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, p);
  WaitFor([] { return SongPlaying != 0; });
  QTest::qWait(50);
  spacePlays("a link");

  // The boxes, chosen from the keyboard.
  for (const char* name : {"LoopTypeCombo", "BarSectionCombo", "TracksCombo", "PlayTypeCombo", "ListsCombo"}) {
    auto* box = W().findChild<QComboBox*>(name);
    ASSERT_TRUE(box) << name;
    if (!box->isVisible() || box->count() < 2) continue;
    box->setFocus();
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); })) << name;
    QTest::keyClick(box, box->currentIndex() + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
    spacePlays(name);
  }
  // The tempo, typed and entered.
  auto* tempo = W().findChild<QAbstractSpinBox*>("TempoSpin");
  ASSERT_TRUE(tempo);
  tempo->setFocus();
  ASSERT_TRUE(WaitFor([&] { return tempo->hasFocus(); }));
  QTest::keyClick(tempo, Qt::Key_Return);
  spacePlays("the tempo box");
}

// The help page's "Close" link, clicked with the mouse, closes it; the
// trivia button shows the quiz.
TEST_F(WindowTest, HelpCloseLinkClosesAndTriviaShows) {
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::Help, false);
  ASSERT_TRUE(WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }));
  QPointer<THTMLDlg> help = HTMLPageWindow();
  ContentBrowser* viewer = help->Viewer();
  QTest::qWait(50);
  QTextCursor close = viewer->document()->find("Close");
  ASSERT_FALSE(close.isNull()) << viewer->toPlainText().toStdString();
  viewer->ensureCursorVisible();
  viewer->setTextCursor(close);
  viewer->ensureCursorVisible();
  QTextCursor inside(close);
  inside.setPosition(close.selectionStart() + 2);
  const QPoint p = viewer->cursorRect(inside).center();
  ASSERT_EQ(viewer->anchorAt(p), "CLOSE");
  QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, p);
  EXPECT_TRUE(WaitFor([&] { return help.isNull() || !help->isVisible(); })) << "CLOSE did nothing";

  QString shown;
  bool visible = false;
  WhenModal([&](QWidget* d) {
    shown = d->metaObject()->className();
    visible = d->isVisible() && d->width() > 0;
    d->close();
  });
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::Trivia, false);
  EXPECT_EQ(shown, "TTRIVIADIALOG");
  EXPECT_TRUE(visible);
}

}  // namespace

namespace {

// The audio song's tempo map comes from its bars: at its last bar, and after
// it has played to its end, the tempo box shows the last bar's tempo.
TEST_F(WindowTest, TheTempoBoxAtTheEndOfTheAudioSongShowsItsLastBarsTempo) {
  PreferredPlayMediaType = 0;
  LoadOnly(1);
  ASSERT_FALSE(SongWaveFileName.empty()) << "song 1 plays its wave";
  ASSERT_EQ(PlayMediaType, 0);
  ASSERT_GE(BarCount, 2);
  auto* tempo = W().findChild<QSpinBox*>("TempoSpin");
  ASSERT_TRUE(tempo);
  const int first = tempo->value();
  EXPECT_NEAR(first, 160, 3) << "the song's first bars";
  // Played from close to the end, to the end.
  TTimelinePanel* timeline = W().Timeline();
  ClickTimeline(W(), QPoint(kTimelineOffset + kTimelineColumns - 4, timeline->height() / 2));
  ASSERT_TRUE(WaitFor([] { return SongPlaying != 0; }));
  ASSERT_TRUE(QTest::qWaitFor([] { return SongPlaying == 0; }, 10000)) << "the song did not end";
  QTest::qWait(50);
  EXPECT_NEAR(tempo->value(), 160, 3) << "at the song's end";
  EXPECT_NEAR(TempoBoxValue(0), 160, 3);
  PreferredPlayMediaType = 1;
}

}  // namespace

namespace {

// The practise link (song 1, bars 5 to 8 looped at 75 %) and then Stop: the
// page is, pixel for pixel, the page a fresh load shows with the same bar
// clicked.
TEST_F(WindowTest, APageAfterThePractiseLinkEqualsTheSamePageShownFresh) {
  ChooseView(W(), 0);
  auto* view = W().findChild<TPageView*>();
  ASSERT_TRUE(view);
  emit Contents()->linkClickedRaw("=5=1=1=5=4=0=75=1");
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && SongPlaying; }));
  // Into the loop and round it once at least.
  const int64_t loopEnd = BarArray[7].SamplePosition;
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->State().currentBar >= 7; }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->State().currentBar == 5; }, 15000)) << "the loop did not come round";
  (void)loopEnd;
  QTest::qWait(200);
  W().StopButtonClick();
  QTest::qWait(100);
  const int bar = view->State().currentBar;
  const int page = view->State().shownPage;
  ASSERT_GE(bar, 1);
  const QImage after = view->grab().toImage();

  LoadOnly(1);
  QTest::qWait(50);
  // Page Down to the page, then a click on the same bar.
  for (int i = 0; i < 4 && view->State().shownPage < page; ++i) {
    W().MenuActions()->Action(MenuCommand::PageDown)->trigger();
    QTest::qWait(50);
  }
  ASSERT_EQ(view->State().shownPage, page);
  QTest::mouseClick(view, Qt::LeftButton, {}, view->BarFrameRect(bar).center());
  QTest::qWait(100);
  ASSERT_EQ(view->State().shownPage, page);
  ASSERT_EQ(view->State().currentBar, bar);
  const QImage fresh = view->grab().toImage();
  ASSERT_EQ(after.size(), fresh.size());
  int differ = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) differ += after.pixel(x, y) != fresh.pixel(x, y);
  if (differ) {
    after.save((root_ / ".." / "kf_practise_after.png").c_str());
    fresh.save((root_ / ".." / "kf_practise_fresh.png").c_str());
  }
  EXPECT_EQ(differ, 0) << "pixels that differ from the fresh page (bar " << bar << ", page " << page << ")";
}

}  // namespace
TEST_F(WindowTest, TheMidiNotationButtonShowsTheNotationWindowAndItFollowsPlayback) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_TRUE(staff);
  LoadOnly(7);
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(staff->isVisible());
  EXPECT_GT(staff->Layer().PageNoteCount(), 0);
  EXPECT_GT(staff->height(), 100);
  // Playing moves the cursor through the event pump.
  W().NewToolBar()->Action(ToolbarRole::Play)->trigger();
  ASSERT_TRUE(WaitFor([staff] { return staff->CursorX() > staff->Geometry().NoteAreaLeft; }));
  W().NewToolBar()->Action(ToolbarRole::Stop)->trigger();
  // Choosing the page view hides the notation window again, and the button
  // no longer shows the mode: the next press brings the notation back.
  QAction* button = W().NewToolBar()->Action(ToolbarRole::MidiNotation);
  EXPECT_TRUE(button->isChecked());
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  EXPECT_FALSE(staff->isVisible());
  EXPECT_FALSE(button->isChecked());
  button->trigger();
  EXPECT_TRUE(staff->isVisible());
  EXPECT_TRUE(button->isChecked());
  button->trigger();
  EXPECT_FALSE(staff->isVisible());
  EXPECT_FALSE(button->isChecked());
}

// The track box shows the tablature for the part the content marks as a
// guitar part (Greensleeves' third), and hides it for the others.
TEST_F(WindowTest, TheTrackBoxShowsTheTablatureOfAGuitarPart) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(staff && tracks);
  LoadOnly(3);
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(WaitFor([&] { return staff->IsSetUp() && staff->isVisible(); }));
  ASSERT_GE(tracks->count(), 3);
  const uint8_t before = UserSettings.ShowTablature;
  for (int index : {2, 0, 2}) {
    SCOPED_TRACE(index);
    tracks->setCurrentIndex(index);
    emit tracks->activated(index);
    ASSERT_EQ(staff->ShownTrack(), index + 1);
    EXPECT_EQ(staff->ScreenRequest().tablature, index == 2);
  }
  tracks->setCurrentIndex(0);
  emit tracks->activated(0);
  UserSettings.ShowTablature = before;
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
}

// The track picked in the track box is the one the notation shows: a voice
// of the four-part song in MIDI, and a part of a song with one stereo wave
// in Au/MIDI, whose box lists the parts since their MIDI plays.
TEST_F(WindowTest, TheNotationShowsTheTrackPickedInTheTrackBox) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  QComboBox* types = W().PlayTypeCombo();
  ASSERT_TRUE(staff && tracks && types);
  LoadOnly(4);
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(staff->isVisible());
  ASSERT_GE(tracks->count(), 2);
  tracks->setCurrentIndex(1);
  emit tracks->activated(1);
  EXPECT_EQ(staff->ShownTrack(), 2);
  EXPECT_TRUE(staff->windowTitle().endsWith(QStringLiteral("2")));

  LoadOnly(1);
  const int type = types->currentIndex();
  const uint8_t preferred = PreferredPlayMediaType;
  ASSERT_GE(types->count(), 3);
  types->setCurrentIndex(2);  // Au/MIDI
  emit types->activated(2);
  ASSERT_EQ(PlayMediaType, 2);
  ASSERT_GE(tracks->count(), 2) << "only the single track's name";
  tracks->setCurrentIndex(0);
  emit tracks->activated(0);
  EXPECT_EQ(staff->ShownTrack(), 1);
  tracks->setCurrentIndex(1);
  emit tracks->activated(1);
  EXPECT_EQ(staff->ShownTrack(), 2);

  types->setCurrentIndex(type);
  emit types->activated(type);
  PreferredPlayMediaType = preferred;
  tracks->setCurrentIndex(0);
  emit tracks->activated(0);
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

// The notation shows what sounds: F7 twice moves Ode to Joy from D to E on
// the staves as in the key box, a tempo step in Audio (pitch follows speed)
// moves them again, and the next song is shown in its own key.
TEST_F(WindowTest, TheNotationIsSpelledInTheKeyThatSounds) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  auto* key = W().findChild<QAbstractSpinBox*>("SemiToneEdit");
  QComboBox* types = W().PlayTypeCombo();
  ASSERT_TRUE(staff && key && types);
  const uint8_t preferred = PreferredPlayMediaType;
  LoadOnly(1);
  ASSERT_EQ(types->count(), 4);
  types->setCurrentIndex(1);  // MIDI: the key box alone moves the pitch
  emit types->activated(1);
  ASSERT_EQ(PlayMediaType, 1);
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(WaitFor([&] { return staff->IsSetUp() && staff->isVisible(); }));
  EXPECT_EQ(staff->ScreenRequest().key, 2) << "D major";
  W().activateWindow();
  ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == &W(); }));
  auto press = [](Qt::Key k) {
    QWidget* keys = QApplication::focusWidget();
    ASSERT_TRUE(keys && keys->window() == &W());
    QTest::keyClick(keys, k);
    QTest::qWait(20);
  };
  press(Qt::Key_F7);
  press(Qt::Key_F7);
  ASSERT_EQ(PitchSemitones, 2);
  EXPECT_EQ(key->text().toStdString(), "E");
  EXPECT_EQ(staff->ScreenRequest().notationTranspose, 2);
  EXPECT_EQ(staff->ScreenRequest().key, 4) << "the staves in E major, as the key box says";

  types->setCurrentIndex(0);  // Audio: a tempo step is a resampling
  emit types->activated(0);
  ASSERT_EQ(PlayMediaType, 0);
  press(Qt::Key_BracketRight);
  press(Qt::Key_BracketRight);
  EXPECT_EQ(staff->ScreenRequest().notationTranspose, SemitoneShift);
  EXPECT_EQ(staff->ScreenRequest().key, TransposeKeySignature(SemitoneShift, 2)) << "shift " << SemitoneShift;

  // The next song starts untransposed, in its own key (G major).
  W().SongComboChange(W().SongCombo()->findData(4));
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 4 && !SongLoading; }));
  QTest::qWait(20);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(staff->ScreenRequest().notationTranspose, 0);
  EXPECT_EQ(staff->ScreenRequest().key, 1);

  PreferredPlayMediaType = preferred;
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

// Cents in the tool bar's box: a full semitone of them (typed, or stepped to
// 100) moves the key box, the parts and the staves by a semitone with the
// pitch kept; cents short of it leave the key as it is.
TEST_F(WindowTest, ASemitoneOfCentsMovesTheStavesWithTheKeyBox) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  auto* key = W().findChild<QAbstractSpinBox*>("SemiToneEdit");
  auto* cents = W().findChild<QSpinBox*>("CentsSpin");
  QComboBox* types = W().PlayTypeCombo();
  ASSERT_TRUE(staff && key && cents && types);
  const uint8_t preferred = PreferredPlayMediaType;
  LoadOnly(1);
  types->setCurrentIndex(0);  // Audio: the cents are heard
  emit types->activated(0);
  ASSERT_EQ(PlayMediaType, 0);
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(WaitFor([&] { return staff->IsSetUp() && staff->isVisible(); }));
  ASSERT_EQ(staff->ScreenRequest().key, 2) << "D major";
  W().activateWindow();
  ASSERT_TRUE(WaitFor([] { return QApplication::activeWindow() == &W(); }));
  auto type = [&](const char* text) {
    cents->setFocus();
    cents->selectAll();
    QTest::keyClicks(cents, text);
    QTest::keyClick(cents, Qt::Key_Return);
    QTest::qWait(20);
  };
  auto step = [&](Qt::Key k) {
    cents->setFocus();
    QTest::keyClick(cents, k);
    QTest::qWait(20);
  };
  type("99");
  ASSERT_EQ(PitchCents, 99);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(staff->ScreenRequest().key, 2) << "99 cents: still D";
  const double ratio = PlaybackRatio;
  step(Qt::Key_Up);  // 100 cents: a semitone
  EXPECT_EQ(PitchSemitones, 1);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_EQ(cents->value(), 0);
  EXPECT_NEAR(PlaybackRatio, ratio * std::pow(2.0, 1.0 / 1200), 1e-9) << "the pitch goes on from where it was";
  EXPECT_EQ(SemitoneShift, 1);
  EXPECT_EQ(key->text().toStdString(), "Eb");
  EXPECT_EQ(staff->ScreenRequest().notationTranspose, 1);
  EXPECT_EQ(staff->ScreenRequest().key, TransposeKeySignature(1, 2));
  step(Qt::Key_Down);  // -1 cent: the key stays
  EXPECT_EQ(PitchSemitones, 1);
  EXPECT_EQ(PitchCents, -1);
  EXPECT_EQ(staff->ScreenRequest().key, TransposeKeySignature(1, 2));
  type("-100");  // back down a semitone
  EXPECT_EQ(PitchSemitones, 0);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(staff->ScreenRequest().key, 2);
  EXPECT_NEAR(PlaybackRatio, 1.0, 1e-9);

  // In MIDI the cents are not heard: a tempo step clears them, the key stays.
  types->setCurrentIndex(1);
  emit types->activated(1);
  ASSERT_EQ(PlayMediaType, 1);
  type("30");
  ASSERT_EQ(PitchCents, 30);
  W().activateWindow();
  QTest::keyClick(W().focusWidget() ? W().focusWidget() : &W(), Qt::Key_BracketRight);
  QTest::qWait(20);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_EQ(cents->value(), 0);
  EXPECT_EQ(SemitoneShift, 0);
  EXPECT_EQ(staff->ScreenRequest().key, 2);

  PreferredPlayMediaType = preferred;
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

// A lesson button loops bar 5 of Ode to Joy in MIDI with the notation shown:
// while the loop plays, the notation's cursor keeps short of the loop's last
// 100 ticks (where the heard position runs on while the start comes round)
// and the line holding the loop stays on screen.
TEST_F(WindowTest, TheNotationStaysInsideAPlayingLoop) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_TRUE(staff);
  LoadOnly(1);
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(WaitFor([&] { return staff->IsSetUp() && staff->isVisible(); }));
  emit Contents()->linkClickedRaw("=5=1=1=5=1=2=100=1");  // bar 5 looped, MIDI, normal speed
  ASSERT_TRUE(WaitFor([] { return CurrentSong == 1 && SongPlaying && Switches->Playing; }));
  ASSERT_EQ(LoopEnabled, 1);
  ASSERT_TRUE(staff->isVisible());
  const int32_t start = LoopStartTick, end = LoopEndTick;
  const double passMs = (MsAtTick(end) - MsAtTick(start)) / PlaybackRatio;
  ASSERT_GT(passMs, 200.0);
  int seen = 0, late = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < passMs * 2.3 && SongPlaying) {
    QTest::qWait(2);
    const TLineState& line = staff->Line();
    // Until the page turns to the loop's line the cursor is elsewhere.
    if (line.CursorX == 0 || CursorXAt(line, staff->Geometry(), start) == 0) continue;
    ++seen;
    EXPECT_LE(line.ScreenFirstTick, start) << "the line after the loop at " << clock.elapsed() << " ms";
    if (line.CursorX > CursorXAt(line, staff->Geometry(), end - 100)) ++late;
  }
  W().StopButtonClick();
  EXPECT_GT(seen, 20);
  EXPECT_EQ(late, 0) << "cursor shown in the loop's last 100 ticks, of " << seen;
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

// Play > Notation Window (Alt+F2) chooses the page view: a song without pages
// shows its notation there (not an empty frame), a song with pages its pages;
// the content window hides the notation again, and so does a song change to
// a song with pages.
TEST_F(WindowTest, TheNotationWindowCommandReachesTheNotationOfASongWithoutPages) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_TRUE(staff);
  W().RunMenuCommand(MenuCommand::ContentWindow);
  LoadOnly(2);  // no page archive
  EXPECT_FALSE(staff->isVisible());
  ASSERT_TRUE(W().RunMenuCommand(MenuCommand::NotationWindow));
  EXPECT_EQ(ViewModeOf(W()), 0);
  ASSERT_TRUE(staff->isVisible());
  EXPECT_GT(staff->Layer().PageNoteCount(), 0);
  LoadOnly(7);  // pages
  EXPECT_FALSE(staff->isVisible());
  LoadOnly(2);
  EXPECT_TRUE(staff->isVisible());
  W().RunMenuCommand(MenuCommand::ContentWindow);
  EXPECT_FALSE(staff->isVisible());
}

namespace {

int PdfPageCount(const fs::path& pdf) {
  std::string out;
  if (FILE* p = popen(("pdfinfo '" + pdf.string() + "' 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  const size_t at = out.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
}

// File > Print of song 1's pages in the page view, as a user without a
// printer meets it: the full-page question (No), the Print Options, then the
// system print dialog, "Print to File (PDF)": seven screen pages give four
// sheets. The next print offers the same choice.
TEST_F(WindowTest, PrintOfASongsPagesAsksWhereAndPrintsItsSheets) {
  // Song 1's screen archive with seven pages.
  const fs::path demo = root_ / "demo", pages = root_ / "pages";
  fs::create_directories(pages);
  fs::copy_file(demo / "KD001B.ZIP", root_ / "KD001B.ZIP.kept", fs::copy_options::overwrite_existing);
  std::string members;
  for (int i = 1; i <= 7; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "KD001%03d.BMP", i);
    members += std::string(" ") + name;
    ASSERT_EQ(std::system(("unzip -p '" + demo.string() + "/KD001B.ZIP' KD001001.BMP > '" + pages.string() + "/" +
                           name + "'").c_str()),
              0);
  }
  fs::remove(demo / "KD001B.ZIP");
  ASSERT_EQ(std::system(("cd '" + pages.string() + "' && zip -q -X '" + demo.string() + "/KD001B.ZIP'" + members).c_str()),
            0);
  LoadOnly(1);
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  ASSERT_EQ(ViewModeOf(W()), 0);
  const fs::path pdf = root_ / "song1.pdf";
  PrintDialogSeen seen;
  std::string optionsTitle, endPage;
  WhenModal([&](QWidget* d) {
    optionsTitle = d->windowTitle().toStdString();
    endPage = d->findChild<QLineEdit*>("EndPageEdit")->text().toStdString();
    AnswerPrintDialog(pdf.string(), &seen);
    Click(d, "OKPrint");
  });
  {
    RecordingMessageSink no(IDNO);  // the screen pages, not the full page
    // The File menu's entry of Ctrl+P.
    QAction* print = nullptr;
    for (QAction* a : W().menuBar()->actions().first()->menu()->actions())
      if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_P)) print = a;
    ASSERT_NE(print, nullptr);
    print->trigger();
    ASSERT_EQ(no.boxes().size(), 1u);
    EXPECT_EQ(no.boxes()[0].text, LoadStringById(824));
  }
  EXPECT_EQ(optionsTitle, "Print Options");
  EXPECT_EQ(endPage, "4");
  EXPECT_TRUE(seen.answered) << "the system print dialog asks where it prints";
  EXPECT_EQ(PdfPageCount(pdf), 4);
  // The session remembers the choice: the next print offers the same file.
  PrintDialogSeen again;
  WhenModal([&](QWidget* d) {
    AnswerPrintDialog(pdf.string(), &again);
    Click(d, "OKPrint");
  });
  {
    RecordingMessageSink no(IDNO);
    RunMainWindowCommand(W(), MenuCommand::Print);
  }
  EXPECT_EQ(again.offeredFile, pdf.string());
  EXPECT_EQ(PdfPageCount(pdf), 4);
  fs::copy_file(root_ / "KD001B.ZIP.kept", demo / "KD001B.ZIP", fs::copy_options::overwrite_existing);
}

// A song without page bitmaps prints its notation: the print command opens
// the Print Options (two bars a line, Thru at the song's last bar), then the
// system print dialog, and the notation goes into the PDF file.
TEST_F(WindowTest, PrintOfASongWithoutBitmapsPrintsItsNotation) {
  ResetPrinterChoice();  // the run's first print: no file chosen yet
  LoadOnly(2);  // the demo's song 2 has no page archive
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();  // the song's view, not the welcome text
  ASSERT_EQ(ViewModeOf(W()), 0);
  const fs::path pdf = root_ / "notation.pdf";
  PrintDialogSeen seen;
  std::string optionsTitle, barsPerLine, thru;
  WhenModal([&](QWidget* d) {
    optionsTitle = d->windowTitle().toStdString();
    for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
      if (e->property("tag").toInt() == 108) barsPerLine = e->text().toStdString();
      if (e->property("tag").toInt() == 107) thru = e->text().toStdString();
    }
    AnswerPrintDialog(pdf.string(), &seen);
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "OK - Print") b->click();
  });
  RunMainWindowCommand(W(), MenuCommand::Print);
  EXPECT_EQ(optionsTitle, "Print Options");
  EXPECT_EQ(barsPerLine, "2");
  EXPECT_EQ(thru, "1000") << "a song shorter than 1000 bars keeps the default";
  EXPECT_TRUE(seen.answered);
  EXPECT_NE(seen.dialogClass.find("PrintDialog"), std::string::npos) << seen.dialogClass;
  // The file first offered is named after the song, not "print.pdf".
  const std::string title = ContentText(SongTitleTable[2].Title);
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(fs::path(seen.offeredFile).filename().string(), title + ".pdf") << seen.offeredFile;
  EXPECT_GE(PdfPageCount(pdf), 1);
}

// File > Print of a song's notation with no notes to print says why before
// the system print dialog opens (asking where to print would be in vain).
TEST_F(WindowTest, PrintOfANotationWithoutNotesIsRefusedBeforeAnyDialog) {
  LoadOnly(2);
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  // The song's notes taken away, as in a file whose tracks hold none.
  const TrackNodeArray kept = TrackFirst;
  TrackFirst.fill(kNilNode);
  DialogWatcher dialogs;
  std::vector<std::string> texts;
  {
    RecordingMessageSink ok;
    RunMainWindowCommand(W(), MenuCommand::Print);
    QTest::qWait(50);
    for (const auto& box : ok.boxes()) texts.push_back(box.text);
  }
  TrackFirst = kept;
  EXPECT_EQ(texts, std::vector<std::string>{LoadStringById(469)});
  EXPECT_EQ(dialogs.Seen(), "");
}

// The HTML page window prints its page through the confirmation and the
// system print dialog.
TEST_F(WindowTest, PrintOfTheHtmlPageWindowPrintsItsPage) {
  ShowHTMLPage((root_ / "demo" / "Commands.htm").string(), "Commands", false);
  ASSERT_TRUE(WaitFor([] { return HTMLPageWindow() && HTMLPageWindow()->isVisible(); }));
  const fs::path pdf = root_ / "page.pdf";
  PrintDialogSeen seen;
  std::string confirm;
  WhenModal([&](QWidget* d) {
    confirm = d->windowTitle().toStdString();
    AnswerPrintDialog(pdf.string(), &seen);
    Click(d, "OKPrint");
  });
  {
    RecordingMessageSink yes(IDYES);  // "Print "Commands" ?" when the page window is not the active one
    RunMainWindowCommand(W(), MenuCommand::Print);
  }
  EXPECT_EQ(confirm, "Print: Commands");
  EXPECT_TRUE(seen.answered);
  EXPECT_GE(PdfPageCount(pdf), 1);
  HTMLPageWindow()->close();
}

}  // namespace

namespace {

// Bars made by a developer tool reach the page display at once: its scroll
// bar runs to the new bar count.
TEST_F(WindowTest, BarsMadeByADeveloperToolReachThePageScrollBar) {
  LoadOnly(2);  // no bar array
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  auto* scroll = W().findChild<QScrollBar*>("PageScrollBar");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->maximum(), 1);
  DeveloperMode = 1;
  W().MenuActions()->SetDeveloperMode(true);
  QAction* fromMidi = W().findChild<QAction*>("MenuConvertToSampleFrameLocs");
  ASSERT_NE(fromMidi, nullptr);
  {
    RecordingMessageSink yes(IDYES);  // "make the bar array longer?"
    fromMidi->trigger();
  }
  EXPECT_GT(BarCount, 1);
  EXPECT_EQ(scroll->maximum(), BarCount);
  DeveloperMode = 0;
  W().MenuActions()->SetDeveloperMode(false);
}

}  // namespace

namespace {

// "Show Tablature" in the notation window's options, as the user sets it.
void SetTablature(TStaffWindow& staff, bool on) {
  auto* options = qobject_cast<QAbstractButton*>(staff.Tool(kToolOptions));
  ASSERT_TRUE(options);
  bool set = false;
  WhenModal([&](QWidget* d) {
    for (auto* box : d->findChildren<QCheckBox*>())
      if (box->property("tag").toInt() == 118) {
        box->setChecked(on);
        set = true;
      }
    for (auto* button : d->findChildren<QPushButton*>())
      if (button->text() == "OK") button->click();
  });
  options->click();
  ASSERT_TRUE(set) << "no Show Tablature box";
  ASSERT_EQ(UserSettings.ShowTablature, on ? 1 : 0);
}

// The guitar part's notation with the tablature shown: a position picked on
// the fretboard changes the fret numbers the window draws at once (what it
// shows is what a fresh drawing of that position shows), and all positions
// again bring the first picture back. Without the tablature no fret number
// is drawn, whatever the position.
TEST_F(WindowTest, FretboardPositionRedrawsTheTablature) {
  const uint8_t tablature = UserSettings.ShowTablature;
  TGuitarWindow* guitar = InstrumentsGuitar();
  ASSERT_TRUE(guitar);
  const int fret = guitar->Model().IndexFingerFret;
  ShowGuitarSongFretboard(W(), guitar);  // the guitar part on all positions
  if (HasFatalFailure()) return;
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_TRUE(staff);
  QAction* notation = W().NewToolBar()->Action(ToolbarRole::MidiNotation);
  if (!staff->isVisible()) notation->trigger();
  ASSERT_TRUE(WaitFor([&] { return staff->IsSetUp() && staff->isVisible(); }));
  ASSERT_EQ(staff->ShownTrack(), 3);
  QTest::qWait(50);
  auto pick = [&](const BoardRect& r) {
    QTest::mouseClick(guitar, Qt::LeftButton, Qt::NoModifier, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    QTest::qWait(100);
  };
  // The tablature's rows, from the top string's line down, as the window drew them.
  auto tab = [&] {
    const QImage& shown = staff->Backing();
    const int top = staff->ScreenRequest().tabTop;
    EXPECT_GT(shown.height() - top, 40) << "the tablature is not in the window";
    return shown.copy(0, top, shown.width(), std::max(1, shown.height() - top));
  };
  auto inked = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) != Qt::white;
    return n;
  };

  SetTablature(*staff, true);
  if (HasFatalFailure()) return;
  const QImage all = tab();
  EXPECT_GT(inked(all), 200) << "no tablature drawn";
  pick(guitar->Layout().numberCell[5]);
  ASSERT_EQ(guitar->Model().IndexFingerFret, 5);
  const QImage fifth = tab();
  EXPECT_TRUE(fifth != all) << "the fret numbers did not change with the position";
  staff->Refresh();
  EXPECT_TRUE(tab() == fifth) << "the window shows other numbers than a fresh drawing of the fifth position";
  pick(guitar->Layout().allCell);
  ASSERT_EQ(guitar->Model().IndexFingerFret, -1);
  EXPECT_TRUE(tab() == all) << "all positions again: not the first picture";

  SetTablature(*staff, false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(inked(tab()), 0) << "a tablature drawn while it is off";
  pick(guitar->Layout().numberCell[7]);
  EXPECT_EQ(guitar->Model().IndexFingerFret, 7);
  EXPECT_EQ(inked(tab()), 0);

  guitar->Model().IndexFingerFret = fret;
  if (UserSettings.ShowTablature != tablature) SetTablature(*staff, tablature != 0);
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
  W().RunMenuCommand(MenuCommand::ContentWindow);
  if (auto* tracks = W().findChild<QComboBox*>("TracksCombo")) {
    tracks->setCurrentIndex(0);
    emit tracks->activated(0);
  }
}

}  // namespace

namespace {

// The notation's print is titled as the content set names the song, not by
// the MIDI file's first track: in the print options' Title box and on the
// printed pages.
TEST_F(WindowTest, TheNotationPrintIsTitledAsTheContentNamesTheSong) {
  auto* staff = W().findChild<TStaffWindow*>("StaffWindow");
  ASSERT_TRUE(staff);
  LoadOnly(2);
  // The file names itself as the content does: a name of its own stands for
  // one that does not.
  EXPECT_EQ(::SongTitle, "Twinkle, Twinkle, Little Star");
  ::SongTitle = "The file's own name";
  const std::string midiName = ::SongTitle;
  W().NewToolBar()->Action(ToolbarRole::MidiNotation)->trigger();
  ASSERT_TRUE(staff->isVisible());
  QString boxTitle;
  WhenModal([&](QWidget* d) {
    auto* form = qobject_cast<TXQForm*>(d);
    ASSERT_TRUE(form);
    auto* title = qobject_cast<QLineEdit*>(form->FindItem(111));
    ASSERT_TRUE(title);
    boxTitle = title->text();
    qobject_cast<QPushButton*>(form->FindItem(4))->click();  // Close: settings kept, nothing printed
  });
  static_cast<QPushButton*>(staff->Tool(kToolPrint))->click();
  EXPECT_EQ(boxTitle.toStdString(), "Twinkle, Twinkle, Little Star");
  QTemporaryDir dir;
  const QString file = dir.filePath("twinkle.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  ASSERT_TRUE(staff->PrintNotation(printer));
  QProcess text;
  text.start("pdftotext", {file, "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString all = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(all.contains("Twinkle, Twinkle, Little Star")) << all.toStdString();
  ASSERT_FALSE(midiName.empty());
  ASSERT_NE(midiName, "Twinkle, Twinkle, Little Star");
  EXPECT_FALSE(all.contains(QString::fromStdString(midiName))) << midiName;
  W().NewToolBar()->Action(ToolbarRole::NView)->trigger();
}

// In English the menus keep their own captions, About names the program and
// the web entry its address, and every tool-bar box has its hint.
TEST_F(WindowTest, EnglishMenusAndTheHintsOfTheToolBarBoxes) {
  QMenu* file = W().findChild<QMenu*>("File1");
  QMenu* play = W().findChild<QMenu*>("Play1");
  ASSERT_TRUE(file && play);
  EXPECT_EQ(file->title(), "&File");
  EXPECT_EQ(W().findChild<QAction*>("MenuExit")->text(), "E&xit");
  EXPECT_EQ(W().findChild<QAction*>("MenuAbout")->text(),
            "&About " + QString::fromStdString(ContentText(ProgramTitle)) + "...");
  EXPECT_EQ(W().findChild<QAction*>("MenuConnectToWWW")->text(), "Web Page: " + QString::fromStdString(WebPageAddress));
  // The song history's entries are in the Play menu because the demo places
  // their tool bar commands (CONTROL=20, 21); Toggle Video Mode, whose
  // command (10) it does not place, keeps only its key. Guitar Options is
  // there: the demo has a guitar window.
  const struct {
    const char* name;
    bool inMenu;
  } entries[] = {{"MenuPlayNextSongHistory", true}, {"MenuPlayPrevSongHISTORY", true}, {"MenuToggleVideoMode", false}};
  for (const auto& e : entries) {
    QAction* a = W().findChild<QAction*>(e.name);
    ASSERT_TRUE(a) << e.name;
    EXPECT_EQ(play->actions().contains(a), e.inMenu) << e.name;
    EXPECT_TRUE(W().actions().contains(a) && a->isVisible() && a->isEnabled()) << e.name;
  }
  EXPECT_TRUE(file->actions().contains(W().findChild<QAction*>("MenuGuitarSettings")));
  const struct {
    const char* box;
    const char* hint;
  } boxes[] = {{"ListsCombo", "Song List"}, {"SongCombo", "Song"},      {"PlayTypeCombo", "Play Type"},
               {"TempoSpin", "Tempo"},      {"SemiToneEdit", "Transpose"}, {"FavoritesCheckbox", "Favorites"}};
  for (const auto& b : boxes) {
    QWidget* w = W().findChild<QWidget*>(b.box);
    ASSERT_TRUE(w) << b.box;
    EXPECT_EQ(w->toolTip(), b.hint) << b.box;
  }
  EXPECT_EQ(W().NewToolBar()->Action(ToolbarRole::Play)->toolTip(), "Play");
}

}  // namespace
