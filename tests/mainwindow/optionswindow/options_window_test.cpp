// The options, mixer and clip commands in the real main window over a copy
// of the demo set, offscreen: the tool bar's options buttons and the menu
// entry open the dialog on their page, the mixer's changes restart a playing
// song once, a clip from the window stops the song first. One window per
// process (the program environment is made once).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/Pitch.h"
#include "audio/ui/TAudioControls.h"
#include "mainwindow/ui/TQJMIDISETTINGS.h"
#include "shared/SettingsKeys.h"
#include "shared/SettingsBinary.h"
#include "shared/ui/TCustomKnob.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/WindowCaptions.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlaybackControls.h"
#include "platform/engine/EngineBlocks.h"
#include "mainwindow/ui/MainWindowMenus.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/TKeyfolioPages.h"
#include "mainwindow/ui/TKeyfolioToolbar.h"
#include "mainwindow/ui/TKeyfolioTransport.h"
#include "song/Transport.h"
#include "shared/StringTable.h"
#include "tests/mainwindow/DemoWindow.h"

namespace fs = std::filesystem;

namespace {

class OptionsWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_options_window_test");
    OpenDemoWindow(root_, window_);
  }
  static void TearDownTestSuite() { CloseDemoWindow(root_, window_); }

protected:
  void TearDown() override {
    if (TAudioControls* m = OpenAudioControls()) m->close();
    window_->StopButtonClick();
    QTest::qWait(20);
  }
  static TKeyfolio& W() { return *window_; }
  static int LogLines(const std::string& text) { return DemoLogLines(root_, text); }
  // The page the options dialog shows once `open` has brought it up (then cancelled).
  static int PageOpenedBy(const std::function<void()>& open) {
    int shown = -1;
    QTimer::singleShot(0, [&] {
      if (auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget())) {
        shown = d->findChild<QTabWidget*>("TabbedNotebook1")->currentIndex();
        d->reject();
      }
    });
    open();
    return shown;
  }
  static bool PlayAndWait() {
    W().PlayButtonClick();
    return QTest::qWaitFor([] { return SongPlaying != 0; }, 5000);
  }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

TEST_F(OptionsWindowTest, OptionsButtonsAndTheMenuOpenTheDialogOnTheirPage) {
  // The demo has a video song, so all four pages exist.
  const std::pair<ToolbarRole, int> cases[] = {{ToolbarRole::AudioOptions, kOptionsAudio},
                                               {ToolbarRole::VideoOptions, kOptionsVideo},
                                               {ToolbarRole::GeneralOptions, kOptionsGeneral},
                                               {ToolbarRole::MidiOptions, kOptionsMidi}};
  for (auto [role, page] : cases) {
    SCOPED_TRACE(page);
    EXPECT_EQ(PageOpenedBy([role = role] { W().ToolbarTable().RunToolbarCommand(role, false); }), page);
    // The menu entry opens the page the dialog was left on.
    EXPECT_EQ(PageOpenedBy([] { EXPECT_TRUE(W().RunMenuCommand(MenuCommand::Options)); }), page);
  }
}

TEST_F(OptionsWindowTest, MixerChangesRestartAPlayingSongOnce) {
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioControls, false);
  TAudioControls* mixer = OpenAudioControls();
  ASSERT_NE(mixer, nullptr);
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioControls, false);
  EXPECT_EQ(OpenAudioControls(), mixer) << "a second mixer window";

  const int playsBefore = LogLines("event\tplay ");
  mixer->findChild<QAbstractButton*>("StereoButton")->click();
  EXPECT_EQ(LogLines("event\tplay "), playsBefore) << "a stopped song was started";

  ASSERT_TRUE(PlayAndWait());
  const int plays = LogLines("event\tplay ");
  mixer->findChild<QAbstractButton*>("MonoButton")->click();
  EXPECT_TRUE(QTest::qWaitFor([] { return SongPlaying != 0; }, 5000));
  EXPECT_EQ(LogLines("event\tplay "), plays + 1);
}

// One solo in two windows: made in either, it shows in both; released in
// either, both are released.
TEST_F(OptionsWindowTest, ASoloShowsAndEndsInTheMainWindowAndTheMixerAlike) {
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioControls, false);
  TAudioControls* mixer = OpenAudioControls();
  ASSERT_NE(mixer, nullptr);
  auto* mixerSolo2 = mixer->findChild<QAbstractButton*>("SoloButton2");
  ASSERT_NE(mixerSolo2, nullptr);
  QAction* mainSolo = W().NewToolBar() ? W().NewToolBar()->Action(ToolbarRole::Solo) : nullptr;
  auto expectSoloed = [&](bool on) {
    EXPECT_EQ(Solo.SoloedTrack(), on ? 2 : 0);
    EXPECT_EQ(mixerSolo2->isChecked(), on);
    for (const char* other : {"SoloButton1", "SoloButton3", "SoloButton4"})
      EXPECT_FALSE(mixer->findChild<QAbstractButton*>(other)->isChecked()) << other;
    if (mainSolo) EXPECT_EQ(mainSolo->isChecked(), on);
  };
  for (bool soloInMixer : {false, true})
    for (bool releaseInMixer : {false, true}) {
      SCOPED_TRACE(std::string(soloInMixer ? "mixer" : "main") + " solo, " + (releaseInMixer ? "mixer" : "main") +
                   " release");
      TrackVars->CurrentTrack = 2;
      if (soloInMixer) mixerSolo2->click();
      else W().ToolbarTable().RunToolbarCommand(ToolbarRole::Solo, true);
      expectSoloed(true);
      EXPECT_EQ(TrackVars->CurrentTrack.load(), 2);
      if (releaseInMixer) mixerSolo2->click();
      else W().ToolbarTable().RunToolbarCommand(ToolbarRole::Solo, false);
      expectSoloed(false);
      if (Switches) EXPECT_EQ(Switches->SoloSwitch, 0) << "a full solo left the engine soloing";
    }
}

TEST_F(OptionsWindowTest, AClipFromTheWindowStopsTheSongFirst) {
  ASSERT_TRUE(PlayAndWait());
  const int notFound = LogLines(LoadStringById(1));
  PlayClipFromWindow(W(), (root_ / "demo" / "NOSUCH.WAV").string(), "Clip");
  EXPECT_EQ(SongPlaying, 0);
  EXPECT_EQ(LogLines(LoadStringById(1)), notFound + 1);
}


TEST_F(OptionsWindowTest, PitchAndPartGoToTheMainWindowsBoxes) {
  const OptionsDialogHooks h = OptionsHooksFor(&W(), W().Transport().host);
  auto* semi = W().findChild<QSpinBox*>("SemiToneEdit");
  auto* cents = W().findChild<QSpinBox*>("CentsSpin");
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(semi && cents && tracks);
  h.semitones(2);
  EXPECT_EQ(semi->value(), 2);
  EXPECT_EQ(PitchSemitones, 2);
  h.cents(-30);
  EXPECT_EQ(cents->value(), -30);
  EXPECT_EQ(PitchCents, -30);
  if (tracks->count() >= 2) {
    h.selectTrack(2);
    EXPECT_EQ(tracks->currentIndex(), 1);
    h.selectTrack(1);
  }
  h.semitones(0);
  h.cents(0);
  EXPECT_EQ(PitchSemitones, 0);
  EXPECT_EQ(PitchCents, 0);
}

// Stepping the dialog's Cents box to 100 moves the key a semitone: the
// dialog's Semi and Cents boxes show it, as the tool bar's do.
TEST_F(OptionsWindowTest, ASemitoneOfCentsInTheDialogShowsInBothItsBoxes) {
  auto* key = W().findChild<QSpinBox*>("SemiToneEdit");
  ASSERT_TRUE(key);
  int semi = -99, cents = -99;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget());
    if (!d) return;
    auto* own = d->findChild<QSpinBox*>("CentsSpin");
    own->setValue(99);
    own->stepUp();
    semi = d->findChild<QSpinBox*>("SemiToneSpin")->value();
    cents = own->value();
    d->Accept();
  });
  EXPECT_TRUE(W().RunMenuCommand(MenuCommand::Options));
  EXPECT_EQ(PitchSemitones, 1);
  EXPECT_EQ(PitchCents, 0);
  EXPECT_EQ(key->value(), 1);
  EXPECT_EQ(semi, 1);
  EXPECT_EQ(cents, 0);
  const OptionsDialogHooks h = OptionsHooksFor(&W(), W().Transport().host);
  h.semitones(0);
  h.cents(0);
}

// A hint mode changed with OK reaches the tool bar's boxes, not the boxes
// of the same name in the options dialog, which is still open then.
TEST_F(OptionsWindowTest, ChangedHintsReachTheToolBarNotTheDialogsOwnBoxes) {
  const int start = Options.HintMode;
  auto* cents = W().findChild<QSpinBox*>("CentsSpin");
  ASSERT_NE(cents, nullptr);
  ASSERT_EQ(cents->window(), &W());
  for (int mode : {(start + 1) % 3, (start + 2) % 3, start}) {
    SCOPED_TRACE(mode);
    bool accepted = false;
    QString before = "unset", after = "unset";
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget());
      if (!d) return;
      auto* own = d->findChild<QSpinBox*>("CentsSpin");
      if (own) before = own->toolTip();
      d->findChild<QComboBox*>("HintsCombo")->setCurrentIndex(mode);
      accepted = d->Accept();
      if (own) after = own->toolTip();
    });
    EXPECT_TRUE(W().RunMenuCommand(MenuCommand::Options));
    ASSERT_TRUE(accepted);
    EXPECT_NE(before, "unset") << "the dialog has a box of that name";
    EXPECT_EQ(after, before) << "the dialog's box keeps its own hint";
    EXPECT_EQ(cents->toolTip().toStdString(), LoadHintText(875, mode).text);
  }
}

TEST_F(OptionsWindowTest, OkWritesBothSettingsFiles) {
  const fs::path text = root_ / "bin" / "KD_ZBP.INI", binary = root_ / "bin" / "KD_ZBP.CF2";
  fs::remove(text);
  fs::remove(binary);
  bool accepted = false;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget())) accepted = d->Accept();
  });
  EXPECT_TRUE(W().RunMenuCommand(MenuCommand::Options));
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(fs::exists(text));
  EXPECT_TRUE(fs::exists(binary));
  std::ifstream in(text);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("Built-in Synthesizer"), std::string::npos) << "the output port was not written";
}

}  // namespace

namespace {

// The mixer shows the levels the main window's solo plays: track 2 at 50
// becomes 80 and the others (100 - 70) % of it, 24; the release shows every
// level as it was.
TEST_F(OptionsWindowTest, TheMixerShowsTheLevelsOfTheWindowsSolo) {
  const uint8_t saved[] = {0, 90, 50, 100, 70};
  for (int a = 1; a <= 4; ++a) AudioTrackLevels.Volume[size_t(a)] = saved[a];
  UserSettings.SoloStrength = 70;
  UserSettings.MuteOtherTracksDuringSolo = 0;
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioControls, false);
  TAudioControls* mixer = OpenAudioControls();
  ASSERT_NE(mixer, nullptr);
  auto vol = [&](int n) { return mixer->findChild<TCustomKnob*>("VolumeKnob" + QString::number(n))->CurrentValue(); };
  ASSERT_NE(mixer->findChild<TCustomKnob*>("VolumeKnob1"), nullptr);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(vol(n), saved[n]) << n;
  for (bool fromMixer : {false, true}) {
    SCOPED_TRACE(fromMixer ? "the mixer's solo button" : "the main window's solo");
    TrackVars->CurrentTrack = 2;
    if (fromMixer) mixer->findChild<QAbstractButton*>("SoloButton2")->click();
    else W().ToolbarTable().RunToolbarCommand(ToolbarRole::Solo, true);
    ASSERT_EQ(Solo.SoloedTrack(), 2);
    const int soloed[] = {0, 24, 80, 24, 24};
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(vol(n), soloed[n]) << n;
    if (fromMixer) mixer->findChild<QAbstractButton*>("SoloButton2")->click();
    else W().ToolbarTable().RunToolbarCommand(ToolbarRole::Solo, false);
    ASSERT_EQ(Solo.SoloedTrack(), 0);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(vol(n), saved[n]) << n;
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(AudioTrackLevels.Volume[size_t(n)], saved[n]) << "stored " << n;
  }
}

// In the open dialog: an audio part button tells the main window (its track
// box follows, as for the part buttons), and "Expand video" says when its
// change takes effect.
TEST_F(OptionsWindowTest, AudioPartButtonsAndExpandVideoTellTheUser) {
  // Song 2 has more than one part.
  W().SongComboChange(W().SongCombo()->findData(2));
  ASSERT_TRUE(QTest::qWaitFor([] { return CurrentSong == 2; }, 5000));
  W().StopButtonClick();
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(tracks);
  ASSERT_GE(tracks->count(), 2);
  const std::string later = LoadStringById(9933);
  ASSERT_FALSE(later.empty());
  const int before = LogLines(later);
  int trackAfterDrums = -1, trackAfterBass = -1;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget());
    if (!d) return;
    d->findChild<QAbstractButton*>("AudioDrums")->click();
    trackAfterDrums = tracks->currentIndex();
    d->findChild<QAbstractButton*>("AudioBass")->click();
    trackAfterBass = tracks->currentIndex();
    d->findChild<QAbstractButton*>("ExpandVideoCheckBox")->click();
    d->reject();
  });
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioOptions, false);
  EXPECT_EQ(trackAfterDrums, 1) << "audio part 2 (item 602) tells the window";
  EXPECT_EQ(trackAfterBass, 0);
  EXPECT_EQ(LogLines(later), before + 1);
}

// Last (the window ends): "Tool bar captions" changed and "Restart now?"
// answered Yes (the log answers with the first button). This copy closes its
// window, writes its settings and ends its message loop, so the program
// block can start the new copy after it; a copy left running without
// windows would keep the loop going.
TEST_F(OptionsWindowTest, RestartNowEndsThisCopyWithItsSettingsWritten) {
  const fs::path binary = root_ / "bin" / "KD_ZBP.CF2";
  fs::remove(binary);
  const uint8_t captions = Options.ShowToolbarCaptions;
  const int asked = LogLines(LoadStringById(9384).substr(0, 30));
  QTimer::singleShot(0, [] {
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget())) {
        auto* box = d->findChild<QCheckBox*>("ShowToolBarCaptionsButton");
        box->setChecked(!box->isChecked());
        d->Accept();
      }
    });
    W().RunMenuCommand(MenuCommand::Options);
  });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // the loop left running
  const int rc = QApplication::exec();
  EXPECT_EQ(LogLines(LoadStringById(9384).substr(0, 30)), asked + 1) << "not asked";
  EXPECT_EQ(rc, 0) << "the message loop did not end";
  EXPECT_TRUE(W().Restarting());
  EXPECT_FALSE(W().isVisible());
  EXPECT_TRUE(fs::exists(binary)) << "the settings were not written before the end";
  EXPECT_NE(Options.ShowToolbarCaptions, captions);
}

}  // namespace
