// The main window's options and mixer commands: the options dialog opens on
// the page its button names, the mixer is one window whose changes restart a
// playing song once, and the pitch hooks work without the main window's boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include "audio/Pitch.h"
#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/TransportCommands.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "tests/song/TransportTestSupport.h"

namespace {

// A transport that only counts. Stop and play also flip `playing`, so a restart shows as one more
// of each and leaves the song playing. Tests set `playing` directly to choose the starting state
// without touching the counts.
class CountingHost : public TransportHost {
public:
  bool playing = false;
  int stops = 0, plays = 0;
  bool SongPlaying() const override { return playing; }
  void StopCurrentSong() override {
    ++stops;
    playing = false;
  }
  void PlayCurrentSong(bool, bool) override {
    ++plays;
    playing = true;
  }
  EventPump& Pump() override { return pump; }
  EventPump pump;
};

// Runs the main window's commands with a null window and host_ as the transport. The mixer, solo,
// pitch and song table are shared by the whole program, so TearDown puts each back.
class OptionsWiringTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    PartCount = 4;
    CurrentTrack = 1;
    SongCount = 3;
    SongTypeTable.assign(kSongTableSize, TSongTypeRecord{});
    TQJMIDISETTINGS::RememberedPage = 0;
  }
  void TearDown() override {
    // The mixer's hooks were made with host_, a member of this fixture, so the window must be gone
    // before the fixture is.
    if (TAudioControls* m = OpenAudioControls()) delete m;
    if (Solo.SoloedTrack() != 0) Solo.Release();
    SongTypeTable.assign(kSongTableSize, TSongTypeRecord{});
    PitchSemitones = 0;
    PitchCents = 0;
    SemitoneShift = 0;
    ApplyPitchSetting();
    TransportTest::TearDown();
  }
  // The page the modal dialog shows once it is up; the dialog is cancelled.
  int OpenedPage(int page) {
    // Neither a page index nor the -1 that asks for the last page, so a dialog that never came up
    // cannot match an expected result.
    int shown = -2;
    // Queued before the call below, which blocks in the modal loop; the timer fires inside that
    // loop. Its reject() ends the loop, so the captured locals are still alive when it runs.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* d = qobject_cast<TQJMIDISETTINGS*>(modal);
      if (!d) return;
      shown = d->findChild<QTabWidget*>("TabbedNotebook1")->currentIndex();
      d->reject();
    });
    ShowOptionsDialog(nullptr, page, OptionsHooksFor(nullptr, host_));
    return shown;
  }
  CountingHost host_;
  RecordingMessageSink boxes_;
};

TEST_F(OptionsWiringTest, OptionsButtonsOpenTheDialogOnTheirPage) {
  struct Case {
    bool video;
    int page, shown;
  } cases[] = {
      {false, kOptionsMidi, 0},  {false, kOptionsAudio, 1}, {false, kOptionsGeneral, 2},
      {false, kOptionsVideo, 2},  // no video page: General
      {true, kOptionsVideo, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " video " << c.video);
    // One song with a video is enough for the Video page. SongCount is 3, so entry 2 is among the
    // songs in use.
    SongTypeTable[2].Video = c.video ? 1 : 0;
    EXPECT_EQ(OpenedPage(c.page), c.shown);
  }
  // The menu entry opens the page the dialog was left on.
  EXPECT_EQ(OpenedPage(-1), 3);
  // The dialog was left on page 3. Without a video that page is gone, and the remembered page
  // becomes General, index 2.
  SongTypeTable[2].Video = 0;
  EXPECT_EQ(OpenedPage(-1), 2);
}

TEST_F(OptionsWiringTest, TheMixerIsOneWindowAndRestartsAPlayingSongOncePerChange) {
  TAudioControls* m = ShowAudioControls(nullptr, MixerHooksFor(nullptr, host_));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ShowAudioControls(nullptr, MixerHooksFor(nullptr, host_)), m);
  EXPECT_EQ(OpenAudioControls(), m);

  host_.playing = true;
  m->findChild<QAbstractButton*>("StereoButton")->click();
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(host_.plays, 1);
  EXPECT_TRUE(host_.playing);

  host_.playing = false;
  m->findChild<QAbstractButton*>("MonoButton")->click();
  // The counts stay at 1 because nothing was playing: the change is made, but a stopped song is
  // not started.
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(host_.plays, 1);
  EXPECT_EQ(AudioTrackLevels.Pan[1], 63);

  // Closing frees it; the next command makes a new one.
  m->close();
  // The window need not be gone as soon as close() returns, so pending events run before the
  // check.
  QApplication::processEvents();
  EXPECT_EQ(OpenAudioControls(), nullptr);
}

TEST_F(OptionsWiringTest, FullSoloStrengthMakesTheMainSoloAgainAtTheNewStrength) {
  UserSettings.SoloStrength = 70;
  UserSettings.MuteOtherTracksDuringSolo = 0;
  for (int p = 1; p <= kPartCount; ++p) TrackSettings.PartVolume[p] = 100;
  Solo.Solo(2, 70);
  // At strength 70 the switch stays 0. That makes the 1 expected after the click a sign that the
  // solo was made again.
  ASSERT_EQ(Switches->SoloSwitch, 0);
  TAudioControls* m = ShowAudioControls(nullptr, MixerHooksFor(nullptr, host_));
  host_.playing = true;
  m->findChild<QAbstractButton*>("SoloStrengthCheckBox")->click();
  EXPECT_EQ(UserSettings.MuteOtherTracksDuringSolo, 1);
  EXPECT_EQ(Solo.SoloedTrack(), 2);
  EXPECT_EQ(Switches->SoloSwitch, 1) << "the solo was not made again at full strength";
  // The setting and the solo both changed, yet the song restarts once.
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(host_.plays, 1);

  // Without a main solo the check box changes only the setting.
  Solo.Release();
  m->findChild<QAbstractButton*>("SoloStrengthCheckBox")->click();
  EXPECT_EQ(UserSettings.MuteOtherTracksDuringSolo, 0);
  EXPECT_EQ(Solo.SoloedTrack(), 0);
  // The song is still playing here, so an unchanged count shows that the setting alone causes no
  // restart.
  EXPECT_EQ(host_.stops, 1);
}

TEST_F(OptionsWiringTest, PitchHooksWithoutTheBoxesSetThePitchAndRestartOnce) {
  const OptionsDialogHooks h = OptionsHooksFor(nullptr, host_);
  host_.playing = true;
  h.semitones(3);
  EXPECT_EQ(PitchSemitones, 3);
  EXPECT_EQ(SemitoneShift, 3);
  h.cents(-20);
  EXPECT_EQ(PitchCents, -20);
  // Two changes, semitones and cents, give one restart each.
  EXPECT_EQ(host_.stops, 2);
  EXPECT_EQ(host_.plays, 2);
  h.restartSong();
  EXPECT_EQ(host_.stops, 3);
  host_.playing = false;
  h.restartSong();
  // Still 3: restartSong leaves a stopped song stopped.
  EXPECT_EQ(host_.plays, 3);
}

}  // namespace
