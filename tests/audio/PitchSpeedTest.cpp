// Pitch and speed together: the pitch setting, and the stream played at
// the playback ratio against what sox's speed effect makes of the same file.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/Pitch.h"
#include "tests/audio/WavePlayerFixture.h"

namespace {
// The ratio is 2 to the power (semitones + cents / 100) / 12, and the step is the ratio times
// 16384 with the fraction dropped: 7 semitones and 3 cents give 1.5009057 x 16384 = 24590.84, so
// 24590. Each case is then converted back from the ratio.
TEST(PitchSetting, RatioAndStepAndBack) {
  const struct {
    int semitones, cents;
    double ratio;
    int step;
  } cases[] = {{12, 0, 2.0, 32768}, {-12, 0, 0.5, 8192}, {1, 0, 1.0594630943592953, 17358}, {0, 0, 1.0, 16384},
               {-1, -50, 0.9170040432046712, 15024}, {7, 3, 1.5009056960732505, 24590}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.semitones * 100 + c.cents);
    PitchOctaves = 0;
    PitchSemitones = int16_t(c.semitones);
    PitchCents = int16_t(c.cents);
    EXPECT_EQ(ApplyPitchSetting(), c.step);
    EXPECT_NEAR(PlaybackRatio, c.ratio, 1e-9);
    // Values no case uses, so the checks below fail unless PitchSettingFromRatio writes both
    // fields.
    PitchSemitones = 99;
    PitchCents = 99;
    PitchSettingFromRatio();
    EXPECT_EQ(PitchOctaves, 0);
    EXPECT_EQ(PitchSemitones, c.semitones + c.cents / 100);
    // Division and remainder truncate toward zero, so -50 cents stay -50 with no semitone carried,
    // and the sign agrees with that of the semitones.
    EXPECT_EQ(PitchCents, c.cents % 100);
  }
  PitchOctaves = 1;
  PitchSemitones = 0;
  PitchCents = 0;
  ApplyPitchSetting();
  EXPECT_EQ(PlaybackRatio, 2.0);
  PitchSettingFromRatio();
  EXPECT_EQ(PitchSemitones, 12);  // octaves fold into semitones
  // The setting is global: this returns the ratio to 1.0 for whatever runs next.
  PitchSemitones = 0;
  ApplyPitchSetting();
}

// Frequency of a sine from its rising zero crossings (interpolated), over
// the stretch from 10 % to 90 % of the signal.
double FrequencyOf(const std::vector<float>& stereo, int rate) {
  const size_t n = stereo.size() / 2, from = n / 10, to = n * 9 / 10;
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from; i + 1 < to; ++i) {
    float a = stereo[2 * i], b = stereo[2 * i + 2];
    if (a < 0 && b >= 0) {
      // The crossing lies on the straight line between the two samples: a = -0.1 and b = 0.3 give
      // -0.1 / -0.4 = 0.25 of a frame after i. Only the left channel is looked at.
      double t = double(i) + double(a / (a - b));
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  // Count crossings enclose count - 1 whole periods. With fewer than two there is no period to
  // measure, and 0 is returned.
  return count > 1 ? (count - 1) / ((last - first) / rate) : 0;
}

std::vector<float> ReadFloatStereo(const SoxFolder& dir, const std::string& name) {
  std::vector<uint8_t> raw = dir.Bytes(name);
  std::vector<float> out(raw.size() / 2);
  // Samples are stored low byte first. The cast through int16_t restores the sign before scaling
  // to -1 up to just under 1.
  for (size_t i = 0; i < out.size(); ++i) out[i] = float(int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8))) / 32768.0f;
  return out;
}

// WavePlayerTest already brings the gtest Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class RatioTest : public WavePlayerTest, public ::testing::WithParamInterface<int> {};

TEST_P(RatioTest, LengthIsNOverRatioAndTheSineMovesToThousandTimesRatio) {
  const int semitones = GetParam();
  ApplyPitchSettingTo(semitones, 0);
  const double ratio = PlaybackRatio;
  const int64_t n = 2 * 44100;
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 2 -r 44100 song.wav synth 2 sine 1000 gain -3"));
  ASSERT_TRUE(dir_.Sox("song.wav -t raw -e signed -b 16 -c 2 -r 44100 sox.raw speed " + std::to_string(ratio)));
  UseSong("song.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  StartWaveOutput();
  // One second more than the expected length is allowed, so a song that doesn't end fails here
  // instead of playing on.
  ASSERT_TRUE(PlayToEnd(int64_t(n / ratio) + 44100));
  const int64_t buffer = 1024;  // frames of one output buffer
  EXPECT_NEAR(double(endFrames44k_), n / ratio, double(buffer));
  const std::vector<float> sox = ReadFloatStereo(dir_, "sox.raw");
  EXPECT_NEAR(double(endFrames44k_), double(sox.size() / 2), 2.0 * buffer);
  std::vector<float> ours = virt_->Captured();
  // Cut to the song's own frames, so that the 10 % to 90 % window lies inside the sine and not in
  // what was captured after it.
  ours.resize(size_t(endFrames44k_) * 2);
  const double f = FrequencyOf(ours, 44100);
  EXPECT_NEAR(f, 1000 * ratio, 1000 * ratio * 0.001);
  EXPECT_NEAR(f, FrequencyOf(sox, 44100), 1000 * ratio * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Ratios, RatioTest, ::testing::Values(-12, -1, 1, 12), [](const auto& info) {
  return (info.param < 0 ? "Down" : "Up") + std::to_string(std::abs(info.param)) + "Semitones";
});

TEST_F(WavePlayerTest, ThreeMinutesAtASemitoneDoNotDriftAndTheSongEnds) {
  UseVirtual(false);
  const int64_t n = 180 * 22050;
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 1 -r 22050 long.wav synth 180 sine 1000 gain -3"));
  for (int semitones : {1, -1}) {
    SCOPED_TRACE(semitones);
    // Left true by the first pass, it would keep the loop of the second one from running at all.
    ended_ = false;
    ApplyPitchSettingTo(semitones, 0);
    UseSong("long.wav");
    ASSERT_TRUE(PrepareWavePlayback());
    StartWaveOutput();
    // File frames are divided by the ratio, then converted from 22050 to 44100 frames per second:
    // one semitone up gives about 7.49 million frames.
    const double expected44k = n / PlaybackRatio * 44100 / 22050;
    int64_t played = 0;
    // The extra second bounds the loop if the end is never reported; the ASSERT after it then
    // fails.
    while (!ended_ && played < int64_t(expected44k) + 44100) {
      virt_->RenderFrames(4096);
      played += 4096;
      DeliverReturns();
      // The refilling keeps up: the source never runs dry before the end.
      if (!ended_ && played % (4096 * 256) == 0) {
        EXPECT_EQ(CurrentWaveOutDevice()->PositionFrames44k(), played);
      }
    }
    ASSERT_TRUE(ended_);
    EXPECT_EQ(WaveBytesRemaining, 0);
    EXPECT_NEAR(double(endFrames44k_), expected44k, 1024.0);
    // Position (bytes of the file's format) x ratio = the file's bytes.
    EXPECT_NEAR(double(endPositionBytes_) * PlaybackRatio, double(n * 2), 4096.0 * 2);
  }
}
}  // namespace
