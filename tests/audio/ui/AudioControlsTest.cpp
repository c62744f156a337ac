// The mixer window on the shared state: its controls run the mixer rules,
// restart a playing song once per change and tell the main window.
#include <gtest/gtest.h>

#include "tests/support/SaveShot.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>

#include "audio/AudioMixerModel.h"
#include "audio/ui/TAudioControls.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/ui/TCustomKnob.h"

namespace {
// Builds the window on freshly set global state and gives it hooks that count or record their
// calls, so a test can check both the shared levels and what the main window was told.
class AudioControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateEngineBlocks());
    SetEngineBlockStartValues();
    SetBinarySettingsDefaults();
    ResetUserSettings();
    SoloedTrack = 0;
    // Tracks count from 1, so entry 0 is a filler. The four volumes differ, which lets a test see
    // whether each track got its own level back.
    const uint8_t volume[] = {0, 100, 50, 90, 127};
    for (int t = 1; t <= 4; ++t) {
      AudioTrackLevels.Volume[t] = volume[t];
      AudioTrackLevels.Pan[t] = 64;
      TrackSettings.PartMute[t] = 0;
      TrackVars->TrackMode[t] = 2;
    }
    TrackVars->CurrentTrack = 1;
    UserSettings.SoloStrength = 70;
    UserSettings.MuteOtherTracksDuringSolo = 0;
    AudioControlsHooks h;
    h.apply = [this] { ++applies_; };
    h.currentTrack = [this](int t) { current_.push_back(t); };
    h.mainSolo = [this](bool d) { mainSolo_.push_back(d); };
    h.mainMute = [this](bool d) { mainMute_.push_back(d); };
    h.closed = [this] { ++closed_; };
    // Made last, because the window shows the levels and settings that stand when it opens.
    w_ = new TAudioControls({"Bass", "Drums", "Piano", "Guitar", "Melody"}, h);
  }
  void TearDown() override {
    // The pointer is null if the window has already freed itself, and deleting null does nothing.
    // The window goes before the engine blocks it works on.
    delete w_.data();
    FreeEngineBlocks();
  }
  QPointer<TAudioControls> w_;
  int applies_ = 0, closed_ = 0;
  std::vector<int> current_;
  std::vector<bool> mainSolo_, mainMute_;
};

TEST_F(AudioControlsTest, StaysOnTopAndShowsTheSharedState) {
  EXPECT_TRUE(w_->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w_->pos(), QPoint(1, 81)) << "first opening: the form's own place";
  EXPECT_EQ(w_->VolumeKnob(4)->CurrentValue(), 127);
  EXPECT_EQ(w_->VolumeKnob(2)->MaxValue(), 127);
  EXPECT_FALSE(w_->SoloButton(2)->isChecked());
  EXPECT_TRUE(SaveShot(w_, "TAudioControls"));
}

TEST_F(AudioControlsTest, SoloClickLowersTheOthersTellsTheMainWindowAndRestartsOnce) {
  w_->SoloButton(2)->click();
  EXPECT_EQ(SoloedTrack, 2);
  EXPECT_EQ(AudioTrackLevels.Volume[2], 80);
  // 24 is 30 percent of the soloed track's 80, which matches the SoloStrength of 70 from SetUp.
  for (int t : {1, 3, 4}) EXPECT_EQ(AudioTrackLevels.Volume[t], 24);
  EXPECT_EQ(w_->VolumeKnob(3)->CurrentValue(), 24);
  // Four levels changed, yet the song restarts once for the whole click.
  EXPECT_EQ(applies_, 1);
  EXPECT_EQ(current_, std::vector<int>{2});
  EXPECT_EQ(mainSolo_, std::vector<bool>{true});

  // Muting the soloed track releases the solo: the others take its volume.
  w_->MuteButton(2)->click();
  EXPECT_EQ(SoloedTrack, 0);
  EXPECT_FALSE(w_->SoloButton(2)->isChecked());
  EXPECT_EQ(TrackVars->TrackMode[2], 1);
  EXPECT_EQ(TrackSettings.PartMute[2], 1);
  for (int t : {1, 3, 4}) EXPECT_EQ(AudioTrackLevels.Volume[t], 80);
  EXPECT_EQ(mainSolo_, (std::vector<bool>{true, false}));
  EXPECT_EQ(mainMute_, std::vector<bool>{true}) << "track 2 is the current track";
  EXPECT_EQ(applies_, 2);
}

// Solos at strength 70 first, which overwrites the levels, and then switches to full strength.
// Releasing the solo must bring back the four different volumes from SetUp, not the common 80 that
// a release by muting leaves.
TEST_F(AudioControlsTest, FullSoloStrengthWhileSoloedPutsTheLevelsBack) {
  w_->SoloButton(2)->click();
  QCheckBox* full = w_->findChild<QCheckBox*>("SoloStrengthCheckBox");
  ASSERT_NE(full, nullptr);
  full->click();
  EXPECT_EQ(UserSettings.MuteOtherTracksDuringSolo, 1);
  // The solo in force moves over to the switch at once, without a new click on the solo button.
  EXPECT_EQ(Switches->SoloSwitch, 1);
  // A second click on the same button releases the solo.
  w_->SoloButton(2)->click();
  EXPECT_EQ(Switches->SoloSwitch, 0);
  const uint8_t want[] = {0, 100, 50, 90, 127};
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(AudioTrackLevels.Volume[t], want[t]) << t;
  EXPECT_EQ(UserSettings.SoloStrength, 70) << "the user's strength is kept";
}

TEST_F(AudioControlsTest, ButtonsAndKnobsSetTheLevels) {
  w_->findChild<QAbstractButton*>("StereoButton")->click();
  const uint8_t pans[] = {0, 43, 83, 103, 23};
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(AudioTrackLevels.Pan[t], pans[t]);
  EXPECT_EQ(w_->PanKnob(3)->CurrentValue(), 103);
  w_->findChild<QAbstractButton*>("Vol40Button")->click();
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(AudioTrackLevels.Volume[t], 40);
  // Setting the knob from code stands for a turn still in progress. The level is stored and the
  // song restarted when VolumeFinished reports the end of the turn.
  w_->VolumeKnob(1)->SetCurrentValue(12);
  EXPECT_EQ(AudioTrackLevels.Volume[1], 40) << "a value alone changes nothing";
  w_->VolumeFinished(1);
  EXPECT_EQ(AudioTrackLevels.Volume[1], 12);
  // One each for the stereo button, the volume button and the finished turn; the bare knob value
  // added none.
  EXPECT_EQ(applies_, 3);
}

TEST_F(AudioControlsTest, ClosingRemembersThePositionAndAFarOneIsPulledBack) {
  w_->move(300, 200);
  w_->show();
  w_->close();
  // No event loop runs in the test, so the deletion that closing has put off must be carried out
  // by hand before the pointer can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w_.isNull()) << "the close rule frees it";
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(UserSettings.LastAudioControlXPos, 300);
  EXPECT_EQ(UserSettings.LastAudioControlYPos, 200);

  UserSettings.LastAudioControlXPos = 30000;
  UserSettings.LastAudioControlYPos = 30000;
  // This window gets empty names and empty hooks, so it must also work without them. TearDown
  // deletes it.
  w_ = new TAudioControls({}, {});
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // A corner of 20 pixels stays reachable: on a 1920 by 1080 screen the window would stand at
  // (1900, 1060).
  EXPECT_EQ(w_->pos(), QPoint(screen.width() - 20, screen.height() - 20));
}
}  // namespace
