// The audio mixer in the real main window over a copy of the demo set whose
// four-channel song is one tone per channel (440, 660, 880, 1100 Hz),
// offscreen: what its Mute buttons do to the sound the stream carries, the
// mixer opened from the modal options dialog, and the content's
// MAXAUDIOTRACKS= refusing the song. One window per process.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "audio/MixDown.h"
#include "audio/SongWave.h"
#include "audio/ui/TAudioControls.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TKeyfolioOptions.h"
#include "mainwindow/ui/TNewToolBar.h"
#include "mainwindow/ui/TQJMIDISETTINGS.h"
#include "platform/audio/AudioOutput.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "shared/ui/TGaugeDialog.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "song/Transport.h"
#include "tests/mainwindow/DemoWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kToneSong = 4;
constexpr double kTones[] = {440, 660, 880, 1100};

// The left channel of a 16-bit stereo WAV file, full scale 1.0.
std::vector<double> LeftChannel(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> out;
  for (size_t i = 12; i + 8 <= b.size();) {
    const uint32_t size = uint8_t(b[i + 4]) | uint8_t(b[i + 5]) << 8 | uint8_t(b[i + 6]) << 16 | uint32_t(uint8_t(b[i + 7])) << 24;
    if (std::string(&b[i], 4) == "data") {
      for (size_t f = i + 8; f + 4 <= std::min(b.size(), i + 8 + size); f += 4)
        out.push_back(int16_t(uint8_t(b[f]) | uint8_t(b[f + 1]) << 8) / 32768.0);
      break;
    }
    i += 8 + size + (size & 1);
  }
  return out;
}

// The level of one frequency in a block (amplitude of a sine, Goertzel).
double Level(const std::vector<double>& s, size_t from, size_t n, double hz) {
  const double w = 2 * M_PI * hz / 44100, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n; ++i) {
    const double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(n);
}

double Db(double level) { return 20 * std::log10(std::max(level, 1e-9)); }

class AudioWindowTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    root_ = DemoWindowRoot("kf_audio_window_test");
    OpenDemoWindow(root_, window_, InstallMainWindowParts, [](const fs::path& bin) {
      // 20 s, one tone per channel, each at a tenth of full scale.
      const fs::path wave = bin.parent_path() / "demo" / "KD004.WAV";
      const std::string make = "sox -V1 -n -r 44100 -b 16 -c 4 '" + wave.string() +
                               "' synth 20 sine 440 sine 660 sine 880 sine 1100 vol 0.1";
      ASSERT_EQ(std::system(make.c_str()), 0) << make;
      fs::remove(bin.parent_path() / "demo" / "KD004.OVU");
    });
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
  static bool LoadSong(int song) {
    W().SongComboChange(W().SongCombo()->findData(song));
    if (!QTest::qWaitFor([song] { return CurrentSong == song && !SongLoading; }, 5000)) return false;
    W().StopButtonClick();
    return QTest::qWaitFor([] { return !SongPlaying; }, 5000);
  }
  // A click where the user clicks: through the window system, so that a
  // window a modal dialog blocks does not get it.
  static void UserClick(QWidget* w) {
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
  }

  static inline fs::path root_;
  static inline TKeyfolio* window_ = nullptr;
};

// Mute 1 pressed while the song plays takes its 440 Hz tone out of the
// sound and leaves the other three as they were; released, the tone is back.
TEST_F(AudioWindowTest, MuteTakesItsChannelOutOfTheSoundAndUnmuteBringsItBack) {
  ASSERT_TRUE(LoadSong(kToneSong));
  W().PlayTypeCombo()->setCurrentIndex(0);  // the audio alone
  emit W().PlayTypeCombo()->activated(0);
  ASSERT_EQ(PlayMediaType, 0);
  for (int t = 1; t <= 4; ++t) {
    AudioTrackLevels.Volume[size_t(t)] = 127;
    AudioTrackLevels.Pan[size_t(t)] = 64;
    TrackSettings.PartMute[size_t(t)] = 0;
  }
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioControls, false);
  TAudioControls* mixer = OpenAudioControls();
  ASSERT_NE(mixer, nullptr);
  const fs::path heard = root_ / "heard.wav";
  std::string error;
  ASSERT_TRUE(AudioOutput::Shared().StartCapture(heard.string(), &error)) << error;
  W().PlayButtonClick();
  ASSERT_TRUE(QTest::qWaitFor([] { return SongPlaying != 0; }, 5000));
  QTest::qWait(600);
  mixer->MuteButton(1)->click();
  EXPECT_EQ(TrackSettings.PartMute[1], 1);
  QTest::qWait(700);
  mixer->MuteButton(1)->click();
  QTest::qWait(700);
  W().StopButtonClick();
  AudioOutput::Shared().StopCapture();

  // 50 ms blocks where the song sounds (660 Hz there), in order: each is
  // "on" (440 Hz at the others' level) or "off" (440 Hz gone).
  const std::vector<double> s = LeftChannel(heard);
  const size_t n = 2205;
  std::string pattern;
  double onLevels[4] = {}, offLevels[4] = {};
  int ons = 0, offs = 0;
  for (size_t from = 0; from + n <= s.size(); from += n) {
    double db[4];
    for (int k = 0; k < 4; ++k) db[k] = Db(Level(s, from, n, kTones[k]));
    // Each tone is 0.1 of full scale at full gain: -20 dB. Blocks where the
    // song stopped for the restart, or only part of a block sounds, are left out.
    if (std::fabs(db[1] + 20) > 0.5) continue;
    const bool off = db[0] < db[1] - 50, on = std::fabs(db[0] - db[1]) < 1;
    if (!off && !on) continue;   // a block the change falls in
    if (pattern.empty() || pattern.back() != (off ? '0' : '1')) pattern += off ? '0' : '1';
    for (int k = 1; k < 4; ++k) (off ? offLevels : onLevels)[k] += db[k];
    ++(off ? offs : ons);
  }
  EXPECT_EQ(pattern, "101") << "1: 440 Hz sounds, 0: it is gone";
  ASSERT_GT(offs, 4);
  ASSERT_GT(ons, 4);
  for (int k = 1; k < 4; ++k)
    EXPECT_NEAR(offLevels[k] / offs, onLevels[k] / ons, 0.05) << kTones[k] << " Hz changed with Mute 1";
}

// Opened from the options dialog, the mixer takes the user's clicks while
// the dialog is open, and stays open after it.
TEST_F(AudioWindowTest, TheMixerOpenedFromOptionsWorksWhileTheyAreOpen) {
  ASSERT_TRUE(LoadSong(kToneSong));
  TrackSettings.PartMute[2] = 0;
  bool opened = false, mutedByClick = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TQJMIDISETTINGS*>(QApplication::activeModalWidget());
    if (!d) return;
    d->findChild<QAbstractButton*>("AudioControlsButton")->click();
    TAudioControls* mixer = OpenAudioControls();
    opened = mixer && QTest::qWaitForWindowExposed(mixer);
    if (opened) {
      UserClick(mixer->MuteButton(2));
      mutedByClick = TrackSettings.PartMute[2] == 1 && AudioTrackMutes[2].load() == 1;
      UserClick(mixer->MuteButton(2));
    }
    d->reject();
  });
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioOptions, false);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(mutedByClick) << "the mixer did not take the click while the options were open";
  EXPECT_EQ(TrackSettings.PartMute[2], 0);
  TAudioControls* mixer = OpenAudioControls();
  ASSERT_NE(mixer, nullptr) << "closing the options closed the mixer";
  EXPECT_TRUE(mixer->isVisible());
  EXPECT_EQ(mixer->parentWidget(), &W());
  UserClick(mixer->findChild<QAbstractButton*>("Button4"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenAudioControls(), nullptr) << "Close did not close the mixer";
}

// MAXAUDIOTRACKS=2: the four-channel song is refused with the message that
// quotes the setting, and nothing of it plays.
TEST_F(AudioWindowTest, MaxAudioTracksTwoRefusesTheFourChannelSong) {
  const fs::path define = root_ / "demo" / "DEFINE.TXT";
  std::stringstream text;
  text << std::ifstream(define, std::ios::binary).rdbuf();
  const std::string original = text.str();
  ASSERT_NE(original.find("MAXAUDIOTRACKS=4"), std::string::npos);
  std::ofstream(define, std::ios::binary) << std::regex_replace(original, std::regex("MAXAUDIOTRACKS=4"), "MAXAUDIOTRACKS=2");
  RestartDemoWindow(root_, window_);
  const std::string message = LoadStringById(1517) + " 2 " + LoadStringById(1518) + "'MaxAudioTracks=X'";
  const int before = LogLines(message);
  LoadSong(kToneSong);
  EXPECT_GE(LogLines(message), before + 1) << message;
  EXPECT_EQ(MultiChannelCount, 0);

  std::ofstream(define, std::ios::binary) << original;
  RestartDemoWindow(root_, window_);
  const int after = LogLines(message);
  ASSERT_TRUE(LoadSong(kToneSong));
  EXPECT_EQ(LogLines(message), after) << "MAXAUDIOTRACKS=4 refused the song";
  EXPECT_EQ(MultiChannelCount, 4);
}

}  // namespace

namespace {

// Releasing the mixer's Solo of track 2 or 3 makes that track the current
// one (the track box follows); releasing track 1's or 4's leaves it.
TEST_F(AudioWindowTest, ReleasingASoloOfTrackTwoOrThreeMakesItCurrent) {
  ASSERT_TRUE(LoadSong(kToneSong));
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(tracks && tracks->count() >= 4);
  W().ToolbarTable().RunToolbarCommand(ToolbarRole::AudioControls, false);
  TAudioControls* mixer = OpenAudioControls();
  ASSERT_NE(mixer, nullptr);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    mixer->SoloButton(n)->click();
    ASSERT_EQ(TrackVars->CurrentTrack.load(), n);
    // Another track is current while the solo lasts.
    const int other = n == 1 ? 4 : 1;
    TrackVars->CurrentTrack = other;
    mixer->SoloButton(n)->click();
    const int want = n == 2 || n == 3 ? n : other;
    EXPECT_EQ(TrackVars->CurrentTrack.load(), want);
    if (want == n) EXPECT_EQ(tracks->currentIndex(), n - 1) << "the track box did not follow";
  }
}

}  // namespace

namespace {

// A wave song opened without its overview file builds it under the progress
// box (string 244); Cancel there writes nothing and leaves the timeline
// without an overview, and the next opening builds it.
TEST_F(AudioWindowTest, AMissingOverviewIsBuiltUnderTheGaugeAndCancelLeavesNone) {
  const fs::path ovu = root_ / "demo" / "KD004.OVU";
  ASSERT_TRUE(LoadSong(1));
  fs::remove(ovu);
  QImage blank;
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    QString caption;
    int progress = -1;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<TGaugeDialog*>(w); g && g->isVisible()) {
          caption = g->windowTitle();
          progress = std::max(progress, g->Progress());
          if (cancel) g->reject();
        }
    });
    poll.start();
    ASSERT_TRUE(LoadSong(kToneSong));
    poll.stop();
    EXPECT_EQ(caption.toStdString(), LoadStringById(244)) << "no progress box";
    EXPECT_EQ(fs::exists(ovu), !cancel);
    EXPECT_EQ(W().Songs().OverviewLoaded(), !cancel);
    const QImage strip = W().Timeline()->grab().toImage();
    if (cancel) {
      blank = strip;
    } else {
      EXPECT_GE(progress, 90);
      EXPECT_NE(strip, blank) << "the built overview was not drawn";
    }
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TGaugeDialog*>(w), nullptr);
    ASSERT_TRUE(LoadSong(1));
  }
}

}  // namespace

namespace {

// A song opened while its guitar part is the current track shows the
// tablature at once (the track box keeps the track from song to song), and
// a song whose current track is no guitar part does not.
TEST_F(AudioWindowTest, ASongOpenedWithItsGuitarTrackCurrentShowsTheTablature) {
  constexpr int kGuitarSong = 3;
  auto* tracks = W().findChild<QComboBox*>("TracksCombo");
  ASSERT_TRUE(tracks);
  ASSERT_TRUE(LoadSong(kToneSong));
  ASSERT_GE(tracks->count(), 3);
  tracks->setCurrentIndex(2);
  emit tracks->activated(2);
  ASSERT_EQ(TrackVars->CurrentTrack.load(), 3);
  EXPECT_EQ(UserSettings.ShowTablature, 0) << "the tone song's part 3 is no guitar part";
  ASSERT_TRUE(LoadSong(kGuitarSong));
  EXPECT_EQ(TrackVars->CurrentTrack.load(), 3);
  EXPECT_EQ(UserSettings.ShowTablature, 1) << "the guitar part is shown without its tablature";
  ASSERT_TRUE(LoadSong(kToneSong));
  EXPECT_EQ(UserSettings.ShowTablature, 0);
  tracks->setCurrentIndex(0);
  emit tracks->activated(0);
}

}  // namespace
