// Sound and video clips on the media player, with no sound device: the
// lengths the clip window reports against soxi and ffprobe.
#include <gtest/gtest.h>

#include "audio/ui/MediaClipPlayer.h"
#include "audio/ui/TMediaForm.h"
#include "shared/MessageBox.h"
#include "tests/support/SoxFixtures.h"

namespace {
// Runs the clip window on the real default player, so the tests need sox and ffmpeg but no sound
// device.
class MediaClipPlayerTest : public ::testing::Test {
protected:
  // Setting a factory returns the one it replaces, which TearDown puts back so that other tests
  // are not affected.
  void SetUp() override { previous_ = SetClipPlayerFactory(MakeDefaultClipPlayer); }
  void TearDown() override { SetClipPlayerFactory(previous_); }
  SoxFolder dir_;
  ClipPlayerFactory previous_;
};

TEST_F(MediaClipPlayerTest, AWaveClipsLengthIsWhatSoxiSays) {
  ASSERT_TRUE(dir_.Sox("-n -r 44100 -c 2 -b 16 tone.wav synth 2.5 sine 440 vol 0.3"));
  const double soxi = std::atof(dir_.Output("soxi -D tone.wav").c_str());
  // A missing tool or file would make atof return 0, and this stops the test before it compares
  // the window with that.
  ASSERT_NEAR(soxi, 2.5, 0.001);
  TMediaForm form({dir_.Path("tone.wav"), ""});
  ASSERT_TRUE(form.Load());
  // The tool reports seconds and the window milliseconds, so 2.5 becomes 2500 with 50 ms of leeway
  // either way.
  EXPECT_NEAR(form.LengthMs(), soxi * 1000, 50);
  EXPECT_FALSE(form.IsVideo());
}

TEST_F(MediaClipPlayerTest, AVideoClipTakesItsSizeAndFfprobesLength) {
  // Keeps what ffmpeg printed, so that a failed conversion shows its reason in the check on the
  // length.
  const std::string made =
      dir_.Output("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p clip.avi");
  const double probe = std::atof(
      dir_.Output("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 clip.avi").c_str());
  ASSERT_GT(probe, 1.9) << made;
  TMediaForm form({dir_.Path("clip.avi"), ""});
  ASSERT_TRUE(form.Load());
  // At 25 pictures a second one lasts 40 ms, so the leeway is two pictures.
  EXPECT_NEAR(form.LengthMs(), probe * 1000, 80);
  EXPECT_TRUE(form.IsVideo());
  EXPECT_EQ(form.findChild<QWidget*>("Panel1")->size(), QSize(320, 240));
}

TEST_F(MediaClipPlayerTest, ACorruptWaveShowsAMessageAndNoWindow) {
  std::ofstream(dir_.Path("bad.wav"), std::ios::binary) << "RIFF\x10\0\0\0WAVEfmt garbage";
  RecordingMessageSink boxes;
  TMediaForm form({dir_.Path("bad.wav"), ""});
  EXPECT_FALSE(form.Load());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // The message must name the file, so the user can tell which clip was refused.
  EXPECT_NE(boxes.boxes()[0].text.find("bad.wav"), std::string::npos);
}
}  // namespace
