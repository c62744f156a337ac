// The keyboards and the fretboard in the real main window over a copy of the
// demo set, on a 1280 x 1024 screen and a 1024 x 768 one: which keyboard each
// screen and setting brings, the colours a song lights on it (as painted),
// and the window's fit and layout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "content/ContentDefinition.h"
#include "instruments/ui/TGuitarWindow.h"
#include "instruments/ui/TKeyboards.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/MainWindowParts.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioInstruments.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "shared/SettingsBinary.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/MenuCommands.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "mainwindow/ui/TPageView.h"
#include "mainwindow/ui/MainMenuActions.h"
#include <QSplitter>
#include "tests/mainwindow/DemoWindow.h"
#include "tests/song/SongTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A piano part of both hands on track 1: bass notes around C2 under a tune
// around C5, struck together, sixteen beats at 120.
Bytes TwoHandSong() {
  TrackBytes tempo;
  tempo.Tempo(0, 500000).TimeSig(0, 4, 2).End();
  TrackBytes piano;
  const int bass[] = {36, 40, 43, 41}, tune[] = {72, 76, 79, 77};
  for (int beat = 0; beat < 16; ++beat) {
    piano.On(0, 0, bass[beat % 4], 80).On(0, 0, tune[beat % 4], 90);
    piano.Off(460, 0, bass[beat % 4]).Off(0, 0, tune[beat % 4]).Ev(20, {0xB0, 7, 100});
  }
  piano.End();
  return Smf(1, 480, {tempo, piano});
}

// The demo with the big keyboard offered and songs 2 and 7 played by two hands.
void InstallWithPianoSongs(const fs::path& root) {
  const fs::path define = root / "demo" / "DEFINE.TXT";
  std::ofstream(define, std::ios::binary | std::ios::app) << "\r\nUSINGBIGPIANO=TRUE\r\n";
  // Twinkle, as the demo has it, as song 4 (a song with audio: its MIDI
  // types show the strip).
  fs::copy_file(root / "demo" / "KD002.MID", root / "demo" / "KD004.MID", fs::copy_options::overwrite_existing);
  const Bytes song = TwoHandSong();
  for (const char* name : {"KD002.MID", "KD007.MID"})
    std::ofstream(root / "demo" / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
  InstallMainWindowParts();
}

class InstrumentsWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_instruments_window_test");
    OpenDemoWindow(root_, window_, [] { InstallWithPianoSongs(root_); });
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  void TearDown() override {
    window_->StopButtonClick();
    QTest::qWait(20);
  }
  static TKeyfolio& W() { return *window_; }
  static bool WaitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

  static void Load(int song) {
    const int index = W().SongCombo()->findData(song);
    ASSERT_GE(index, 0);
    W().SongComboChange(index);
    ASSERT_TRUE(WaitFor([song] { return CurrentSong == song && !SongLoading; }));
    QTest::qWait(50);
  }

  static void MoveToScreen(int i) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_GT(screens.size(), i);
    W().setWindowState(Qt::WindowNoState);
    W().windowHandle()->setScreen(screens[i]);
    const QRect area = screens[i]->availableGeometry();
    W().setGeometry(area);
    ASSERT_TRUE(WaitFor([&] { return W().screen() == screens[i] && W().geometry() == area; }))
        << W().geometry().width() << " on " << W().screen()->name().toStdString() << " max " << W().maximumWidth();
    QTest::qWait(50);
  }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

// Where a key's marker or dot is painted on a keyboard, and the colour the
// key must show there lit by the left hand (red) or another channel (blue).
QPoint MarkCentre(KeyboardView& k, int note, uint32_t* outOfRange) {
  *outOfRange = 0;
  auto centre = [](const KeyRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  if (auto* strip = qobject_cast<TPIANO*>(&k)) {
    auto placed = strip->Model().Placement(note);
    if (!placed) return {-1, -1};
    if (placed->outOfRange) *outOfRange = kKeyOutOfRangeColour;
    return centre(placed->marker);
  }
  if (qobject_cast<TBIGPIANO*>(&k)) return centre(BigMarkerRect(note));
  if (auto* piano = qobject_cast<TBigSizeablePiano*>(&k)) return centre(piano->Model().Layout().dot[size_t(note)]);
  return {-1, -1};
}

bool KeyLit(KeyboardView& k, int note) {
  if (auto* strip = qobject_cast<TPIANO*>(&k)) return strip->Model().Colour(note) != 0;
  if (auto* big = qobject_cast<TBIGPIANO*>(&k)) return big->Model().Colour(note) != 0;
  if (auto* piano = qobject_cast<TBigSizeablePiano*>(&k)) return piano->Model().Lit(note);
  return false;
}

QColor Rgb(uint32_t c) { return QColor(int(c >> 16) & 0xFF, int(c >> 8) & 0xFF, int(c) & 0xFF); }

// The pitches the loaded song gives only to the left hand (channel 8 after
// splitting) and only to other channels.
void HandPitches(std::set<int>& left, std::set<int>& other) {
  std::set<int> l, o;
  for (int t = 1; t <= kTrackCount; ++t)
    for (NodeIndex n = TrackFirst[size_t(t)]; n != kNilNode; n = Node(n).next) {
      const TEventNode& e = Node(n);
      if ((e.status & 0xF0) != 0x90 || e.Data2 == 0) continue;
      ((e.status & 0x0F) == 7 ? l : o).insert(e.Data1);
    }
  for (int p : l)
    if (!o.count(p)) left.insert(p);
  for (int p : o)
    if (!l.count(p)) other.insert(p);
}

// Plays the loaded song until a left-hand key and another key have been seen
// lit, and checks the colour painted on each.
void ExpectHandsInTheirColours(TKeyfolio& w, const char* kind) {
  SCOPED_TRACE(kind);
  std::set<int> left, other;
  HandPitches(left, other);
  ASSERT_FALSE(left.empty()) << "hand splitting gave the left hand nothing";
  ASSERT_FALSE(other.empty());
  QPointer<KeyboardView> keyboard = InstrumentsKeyboard();
  ASSERT_TRUE(keyboard);
  bool seenLeft = false, seenOther = false;
  w.PlayButtonClick();
  const bool seen = QTest::qWaitFor(
      [&] {
        for (int n = 0; n < kNoteCount; ++n) {
          const bool isLeft = left.count(n) != 0;
          if ((!isLeft && !other.count(n)) || !KeyLit(*keyboard, n)) continue;
          if (isLeft ? seenLeft : seenOther) continue;
          uint32_t outOfRange = 0;
          const QPoint at = MarkCentre(*keyboard, n, &outOfRange);
          const QImage shot = keyboard->grab().toImage();
          if (!shot.rect().contains(at)) continue;
          // The strip folds notes outside its range onto the keys in it: a key
          // another lit note shares shows either colour.
          bool shared = false;
          for (int m = 0; m < kNoteCount; ++m) {
            uint32_t ignored = 0;
            shared = shared || (m != n && KeyLit(*keyboard, m) && MarkCentre(*keyboard, m, &ignored) == at);
          }
          if (shared) continue;
          const uint32_t want = outOfRange ? outOfRange : isLeft ? kRedKeyColour : kKeyOnColour;
          EXPECT_EQ(shot.pixelColor(at).name(), Rgb(want).name()) << "note " << n << (isLeft ? " left hand" : " other");
          (isLeft ? seenLeft : seenOther) = true;
        }
        return seenLeft && seenOther;
      },
      15000);
  w.StopButtonClick();
  EXPECT_TRUE(seen) << "left hand seen " << seenLeft << ", other seen " << seenOther;
  // Stop clears every key.
  QTest::qWait(50);
  for (int n = 0; n < kNoteCount; ++n) EXPECT_FALSE(KeyLit(*keyboard, n)) << n;
}

// The strip, the resizable keyboard and the bitmap keyboard each show the
// left hand in red and the other notes in blue; the keyboard changes with the
// next song after the setting or the screen changes.
TEST_F(InstrumentsWindowTest, EveryKeyboardShowsTheLeftHandInRed) {
  UserSettings.PianoHandSplitting = 1;
  MoveToScreen(0);

  UserSettings.UserSelectedBigPiano = 1;
  Load(2);
  auto* piano = qobject_cast<TBigSizeablePiano*>(InstrumentsKeyboard());
  ASSERT_TRUE(piano) << "a big keyboard on a screen wider than 1024";
  EXPECT_EQ(piano->height(), 200);
  ExpectHandsInTheirColours(W(), "resizable keyboard");

  UserSettings.UserSelectedBigPiano = 0;
  EXPECT_TRUE(qobject_cast<TBigSizeablePiano*>(InstrumentsKeyboard())) << "not before the next song";
  Load(7);
  ASSERT_TRUE(qobject_cast<TPIANO*>(InstrumentsKeyboard()));
  ExpectHandsInTheirColours(W(), "strip");

  UserSettings.UserSelectedBigPiano = 1;
  MoveToScreen(1);
  Load(2);
  ASSERT_TRUE(qobject_cast<TBIGPIANO*>(InstrumentsKeyboard())) << "the bitmap keyboard on a screen 1024 wide";
  ExpectHandsInTheirColours(W(), "bitmap keyboard");
  MoveToScreen(0);
}


// The strip takes the width the window gives it, up to the screen's (at
// most 1078 pixels), and shows the notes that width holds: every note of
// Twinkle's tune lights its own key in blue, in windows 1280, 1024 and 800
// pixels wide.
TEST_F(InstrumentsWindowTest, TheStripLightsEveryNoteOnItsOwnKeyAtEveryScreenWidth) {
  UserSettings.UserSelectedBigPiano = 0;
  UserSettings.PianoMode = 0;
  const uint8_t preferred = PreferredPlayMediaType;
  // Both screens' full width, then a window 800 wide on the wide screen.
  for (auto [screen, width] : {std::pair{0, 1280}, std::pair{1, 1024}, std::pair{0, 800}}) {
    SCOPED_TRACE(width);
    MoveToScreen(screen);
    if (width < W().width()) {
      W().resize(width, W().height());
      ASSERT_TRUE(WaitFor([width] { return W().width() == width; })) << W().width();
    }
    Load(2);
    Load(4);  // the keyboard for this screen
    auto* strip = qobject_cast<TPIANO*>(InstrumentsKeyboard());
    ASSERT_TRUE(strip);
    QComboBox* type = W().PlayTypeCombo();
    ASSERT_GT(type->count(), 1);
    type->setCurrentIndex(1);
    emit type->activated(1);
    ASSERT_EQ(PlayMediaType, 1);
    ASSERT_TRUE(WaitFor([&] { return strip->isVisible(); }));
    QTest::qWait(50);
    EXPECT_GE(strip->width(), std::min(width - 200, int(StripKeyboardModel::kMaxWidth))) << "the strip stays narrow";
    EXPECT_LE(W().frameGeometry().width(), width);
    EXPECT_LE(strip->geometry().right(), W().width()) << "the strip reaches out of the window";
    // The notes the current track plays (the keys it must light).
    std::set<int> tune;
    const int track = TrackVars->CurrentTrack;
    for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Node(n).next)
      if ((Node(n).status & 0xF0) == 0x90 && Node(n).Data2 > 0) tune.insert(Node(n).Data1 + SemitoneShift);
    ASSERT_TRUE(tune.count(60) && tune.count(69)) << "not Twinkle's tune";
    // Twice as fast: the tune's six notes come in its first four bars.
    TTempoSpin* tempo = W().TransportControls()->TempoSpin();
    const int tempoWas = tempo->value();
    tempo->setValue(std::min(tempoWas * 2, 240));
    emit tempo->editingFinished();
    std::set<int> seen;
    W().PlayButtonClick();
    WaitFor(
        [&] {
          for (int n = 0; n < kNoteCount; ++n) {
            if (strip->Model().Colour(n) == 0 || seen.count(n)) continue;
            seen.insert(n);
            EXPECT_TRUE(tune.count(n)) << "note " << n << " is not the tune's";
            auto placed = strip->Model().Placement(n);
            if (!placed) {
              ADD_FAILURE() << "note " << n << " on no key";
              continue;
            }
            EXPECT_EQ(placed->key, n) << "note " << n << " lit on key " << placed->key << " (strip "
                                      << strip->Model().Lowest() << ".." << strip->Model().Highest() << ")";
            EXPECT_FALSE(placed->outOfRange) << n;
            const QImage shot = strip->grab().toImage();
            const QPoint at((placed->marker.left + placed->marker.right) / 2, (placed->marker.top + placed->marker.bottom) / 2);
            EXPECT_EQ(shot.pixelColor(at).name(), Rgb(kKeyOnColour).name()) << "note " << n;
          }
          return seen == tune;
        },
        15000);
    W().StopButtonClick();
    EXPECT_EQ(seen, tune) << "not every note of the tune was seen lit";
    tempo->setValue(tempoWas);
    emit tempo->editingFinished();
  }
  PreferredPlayMediaType = preferred;
  MoveToScreen(0);
}

// "Tool bar captions" is on by default: on this 1024-high screen the tool
// bar's pictured buttons show their captions under the pictures, and the
// window still fits the screen.
TEST_F(InstrumentsWindowTest, ToolBarButtonsShowTheirCaptionsOnATallScreen) {
  ASSERT_EQ(Options.ShowToolbarCaptions, 1);
  TNewToolBar* bar = W().NewToolBar();
  ASSERT_TRUE(bar);
  auto* play = qobject_cast<QToolButton*>(bar->widgetForAction(bar->Action(ToolbarRole::Play)));
  ASSERT_TRUE(play);
  EXPECT_EQ(play->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_FALSE(play->text().isEmpty());
  EXPECT_GT(play->sizeHint().height(), bar->iconSize().height() + play->fontMetrics().height() / 2)
      << "no room for the caption";
  MoveToScreen(0);
  EXPECT_LE(W().frameGeometry().width(), QGuiApplication::screens()[0]->geometry().width());
}

// A big keyboard stands in a row of its own at the bottom of the tool bar,
// under the timeline and above the panes, and shows with the timeline in
// every play type (no strip is made): the resizable keyboard on the screen
// wider than 1024, the bitmap keyboard on the one 1024 wide. The window
// keeps to the screen.
TEST_F(InstrumentsWindowTest, BigKeyboardsStandAtTheBottomOfTheToolBarInEveryPlayType) {
  UserSettings.UserSelectedBigPiano = 1;
  const uint8_t preferred = PreferredPlayMediaType;
  QComboBox* type = W().PlayTypeCombo();
  QWidget* top = W().findChild<QWidget*>("TopArea");
  ASSERT_TRUE(top && W().Timeline());
  auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(&W(), QPoint()), w->size()); };
  for (int screen : {0, 1}) {
    SCOPED_TRACE(screen);
    MoveToScreen(screen);
    Load(2);
    Load(1);  // audio and MIDI: every play type
    QPointer<KeyboardView> keyboard = InstrumentsKeyboard();
    ASSERT_TRUE(keyboard);
    EXPECT_TRUE(screen == 0 ? qobject_cast<TBigSizeablePiano*>(keyboard) != nullptr
                            : qobject_cast<TBIGPIANO*>(keyboard) != nullptr);
    EXPECT_TRUE(W().findChildren<TPIANO*>().isEmpty()) << "a strip beside the big keyboard";
    ASSERT_EQ(type->count(), 4);
    for (int i = 0; i < type->count(); ++i) {
      SCOPED_TRACE(type->itemText(i).toStdString());
      type->setCurrentIndex(i);
      emit type->activated(i);
      ASSERT_EQ(PlayMediaType, i);
      QTest::qWait(20);
      EXPECT_TRUE(keyboard->isVisible());
      EXPECT_TRUE(W().Timeline()->isVisible());
      EXPECT_TRUE(top->isAncestorOf(keyboard)) << "not in the tool bar";
      const QRect k = rectIn(keyboard), timeline = rectIn(W().Timeline()), panes = rectIn(W().PaneSplitter());
      EXPECT_GT(k.top(), timeline.bottom()) << "not under the timeline";
      EXPECT_EQ(k.bottom(), rectIn(top).bottom()) << "not at the bottom of the tool bar";
      EXPECT_LT(k.bottom(), panes.top()) << "not above the panes";
      EXPECT_GT(panes.height(), 100);
      const QRect area = QGuiApplication::screens()[screen]->geometry();
      EXPECT_TRUE(area.contains(W().frameGeometry()))
          << W().frameGeometry().width() << "x" << W().frameGeometry().height();
      EXPECT_LE(rectIn(W().PaneSplitter()).bottom(), W().height() - 1);
    }
  }
  PreferredPlayMediaType = preferred;
  MoveToScreen(0);
}

// The guitar song in the page view: the fretboard row shown.
void ShowFretboard(TKeyfolio& w) {
  w.RunMenuCommand(MenuCommand::NotationWindow);
  if (CurrentSong == 3) {  // a new load: the keyboard for the screen now
    w.SongComboChange(w.SongCombo()->findData(2));
    ASSERT_TRUE(QTest::qWaitFor([] { return CurrentSong == 2 && !SongLoading; }, 5000));
  }
  const int index = w.SongCombo()->findData(3);
  ASSERT_GE(index, 0);
  w.SongComboChange(index);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QWidget* holder = w.findChild<QWidget*>("GuitarHolder");
    return CurrentSong == 3 && holder && holder->isVisible();
  }, 5000));
}

// The fretboard lays itself out again for every window width: all its frets
// inside the window, narrower or wider.
TEST_F(InstrumentsWindowTest, FretboardFollowsTheWindowWidth) {
  MoveToScreen(0);
  ShowFretboard(W());
  if (HasFatalFailure()) return;
  TGuitarWindow* guitar = InstrumentsGuitar();
  QWidget* holder = W().findChild<QWidget*>("GuitarHolder");
  ASSERT_TRUE(guitar && holder);
  int last = 0;
  for (int width : {1280, 1000, 800, 1200}) {
    SCOPED_TRACE(width);
    W().resize(width, 900);
    ASSERT_TRUE(WaitFor([&] { return W().width() == width && holder->width() <= width; }))
        << W().width() << " min " << W().minimumSizeHint().width() << " holder " << holder->width() << " screen "
        << W().screen()->name().toStdString() << " state " << int(W().windowState()) << " handle "
        << W().windowHandle()->geometry().width();
    QTest::qWait(50);
    const QRect board = guitar->geometry();
    EXPECT_GE(board.left(), 0);
    EXPECT_LE(board.right(), holder->width() - 1) << "frets cut off";
    EXPECT_GE(board.width(), holder->width() - 100) << "the board keeps an old width";
    EXPECT_NE(board.width(), last);
    last = board.width();
    // The last fret's number cell lies on the board as drawn.
    const BoardRect& cell = guitar->Layout().numberCell[size_t(kGuitarFrets - 1)];
    EXPECT_LE(cell.right, board.width());
  }
  W().setGeometry(QGuiApplication::screens()[0]->availableGeometry());
  W().RunMenuCommand(MenuCommand::ContentWindow);
}

// On a 1024 x 768 screen the window, with the bitmap keyboard and the
// fretboard, is no wider than the screen.
TEST_F(InstrumentsWindowTest, WindowFitsA1024Screen) {
  UserSettings.UserSelectedBigPiano = 1;
  MoveToScreen(1);
  ShowFretboard(W());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(qobject_cast<TBIGPIANO*>(InstrumentsKeyboard()));
  QTest::qWait(50);
  EXPECT_LE(W().minimumSizeHint().width(), 1024);
  EXPECT_LE(W().frameGeometry().width(), 1024);
  EXPECT_LE(W().geometry().right(), QGuiApplication::screens()[1]->geometry().right());
  W().RunMenuCommand(MenuCommand::ContentWindow);
  MoveToScreen(0);
}

// Mean difference in grey levels of two shots of the same size.
double MeanGreyDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
  return sum / std::max(1, a.width() * a.height());
}

// On a 1024 x 768 screen the guitar song's first page, shown as the fretboard
// row takes its place, is as crisp as the same page shown again after a
// page turn: not a picture made for the earlier page size and stretched.
TEST_F(InstrumentsWindowTest, TheFirstPageBesideTheFretboardOnA1024ScreenIsCrisp) {
  UserSettings.UserSelectedBigPiano = 0;
  MoveToScreen(1);
  W().RunMenuCommand(MenuCommand::ContentWindow);
  ShowFretboard(W());
  if (HasFatalFailure()) return;
  TPageView* view = W().PageView();
  ASSERT_TRUE(view && view->isVisible());
  ASSERT_TRUE(WaitFor([&] { return !view->BlackPage() && view->State().shownPage >= 0; }));
  QTest::qWait(100);
  const int page = view->State().shownPage;
  const QImage first = view->grab().toImage();
  W().MenuActions()->Action(MenuCommand::PageDown)->trigger();
  ASSERT_TRUE(WaitFor([&] { return view->State().shownPage != page; })) << "no second page";
  W().MenuActions()->Action(MenuCommand::PageUp)->trigger();
  ASSERT_TRUE(WaitFor([&] { return view->State().shownPage == page; }));
  QTest::qWait(100);
  const QImage again = view->grab().toImage();
  ASSERT_EQ(first.size(), again.size());
  const double differ = MeanGreyDifference(first, again);
  if (differ >= 1.0) {
    first.save((root_ / ".." / "kf_first_page_1024.png").c_str());
    again.save((root_ / ".." / "kf_first_page_1024_again.png").c_str());
  }
  EXPECT_LT(differ, 1.0) << "mean grey difference of the first page from itself after a turn";
  W().RunMenuCommand(MenuCommand::ContentWindow);
  MoveToScreen(0);
}

}  // namespace
