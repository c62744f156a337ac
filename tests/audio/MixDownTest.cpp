// Sample widths, channel counts and the mix-down of 3 and 4 channel files,
// through the player, against the file's own samples and sox's remix.
#include "audio/MixDown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "audio/WaveFile.h"
#include "tests/audio/WavePlayerFixture.h"

namespace {
// One source file format and the sample width the player should put out for it. The channels and
// bits repeat what the sox options ask for, so the test can check the file it got.
struct FormatCase {
  const char* sox;  // sox options of the file (44.1 kHz)
  bool force16;
  int channels, bits, outBits;
};

// WithParamInterface rather than TestWithParam, because the player fixture already brings the
// ::testing::Test base and a second one would be ambiguous.
class FormatTest : public WavePlayerTest, public ::testing::WithParamInterface<FormatCase> {};

// At 44.1 kHz nothing is resampled: every frame must come out as the file's
// sample, at the output width (24 to 16 bits drops the low byte).
TEST_P(FormatTest, EveryFrameComesOutAtTheOutputWidth) {
  const FormatCase c = GetParam();
  // In a stereo file the channels carry 440 and 660 Hz, so swapped sides would fail.
  ASSERT_TRUE(dir_.Sox(std::string("-n ") + c.sox + " -r 44100 f.wav synth 0.5 sine 440 sine 660 gain -2"));
  Options.Force16BitOutput = c.force16 ? 1 : 0;
  UseSong("f.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  EXPECT_EQ(WaveFormat.outputBits, c.outBits);
  StartWaveOutput();
  ASSERT_TRUE(PlayToEnd(44100));
  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir_.Path("f.wav"), &info, &error));
  // Confirms that sox wrote the format asked for; otherwise the case would pass or fail for
  // another format than it names.
  ASSERT_EQ(info.channels, c.channels);
  ASSERT_EQ(info.bits, c.bits);
  const std::vector<uint8_t> file = dir_.Bytes("f.wav");
  const int64_t frames = info.dataSize / info.BlockBytes();
  const std::vector<float>& out = virt_->Captured();
  // Two floats per frame, left then right, for mono files too. The capture may run on past the
  // file's end, hence the lower bound.
  ASSERT_GE(out.size(), size_t(frames) * 2);
  // Full scale of the output width: 2^15 = 32768 for 16 bits, which maps samples to -1..1.
  const double outScale = std::ldexp(1.0, c.outBits - 1);
  for (int64_t f = 0; f < frames; ++f) {
    const uint8_t* p = file.data() + info.dataOffset + f * info.BlockBytes();
    // A mono sample is expected on both sides.
    int32_t l = ReadSample(p, c.bits), r = c.channels == 2 ? ReadSample(p + c.bits / 8, c.bits) : l;
    const int drop = c.bits - c.outBits;
    // The shift cuts the low bits without rounding, so values go downwards: -1 in 24 bits stays -1
    // in 16 bits instead of becoming 0.
    if (drop > 0) l >>= drop, r >>= drop;
    ASSERT_FLOAT_EQ(out[size_t(2 * f)], float(l / outScale)) << "frame " << f;
    ASSERT_FLOAT_EQ(out[size_t(2 * f + 1)], float(r / outScale)) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FormatTest,
                         ::testing::Values(FormatCase{"-b 8 -c 1", false, 1, 8, 8}, FormatCase{"-b 8 -c 2", false, 2, 8, 8},
                                           FormatCase{"-b 16 -c 1", false, 1, 16, 16},
                                           FormatCase{"-b 24 -c 2", false, 2, 24, 24},
                                           FormatCase{"-b 24 -c 2", true, 2, 24, 16},
                                           FormatCase{"-b 32 -c 2", false, 2, 32, 24}),
                         [](const auto& info) {
                           const FormatCase& c = info.param;
                           // The output width belongs in the name: the two 24-bit stereo cases
                           // would otherwise share one, and gtest needs unique names. They become
                           // 24bit2chTo24 and 24bit2chTo16.
                           return std::to_string(c.bits) + "bit" + std::to_string(c.channels) + "chTo" +
                                  std::to_string(c.outBits);
                         });

// Twelve digits instead of the stream's default six keep the rounding of a gain far below the two
// steps the comparison allows.
std::string Num(double v) {
  std::ostringstream s;
  s.precision(12);
  s << v;
  return s.str();
}

// sox's remix of the file with our gains: "remix 1vL1,2vL2,.. 1vR1,2vR2,..".
std::string RemixArgs(const TrackGains& g, int channels) {
  // Gains (1, 0) and (0.5, 1) for two channels give "remix 1v1,2v0.5 1v0,2v1".
  std::string left, right;
  for (int j = 1; j <= channels; ++j) {
    left += (j > 1 ? "," : "") + std::to_string(j) + "v" + Num(g[size_t(j)].left);
    right += (j > 1 ? "," : "") + std::to_string(j) + "v" + Num(g[size_t(j)].right);
  }
  return "remix " + left + " " + right;
}

struct MixCase {
  const char* name;
  const char* synth;  // sox synth arguments, one per channel
  int channels;
  // Indexed by track number from 1; entry 0 belongs to no track.
  std::array<uint8_t, 5> volume, pan;
  bool solo;
  // True expects at least one output sample at full scale, false expects none.
  bool clips;  // the sums pass full scale
};

class MixTest : public WavePlayerTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixTest, MixDownEqualsSoxRemixWithinTwoLsb) {
  const MixCase c = GetParam();
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c " + std::to_string(c.channels) + " -r 44100 multi.wav synth 0.5 " + c.synth));
  AudioTrackLevels.Volume = c.volume;
  AudioTrackLevels.Pan = c.pan;
  Switches->SoloSwitch = c.solo ? 1 : 0;
  TrackVars->CurrentTrack = 2;
  // Sox gets the gains computed from the same levels and switches that are set for the player, so
  // this test compares the mixing only. The gain values themselves are checked in MixGainOf and
  // MixGains.
  const TrackGains gains = AudioTrackGains(c.channels);
  // -D turns sox's dithering off, which would add noise to the reference. Raw output has no
  // header, so the first byte is already a sample.
  ASSERT_TRUE(dir_.Sox("-D multi.wav -t raw -e signed -b 16 sox.raw " + RemixArgs(gains, c.channels) + " 2>/dev/null"));
  UseSong("multi.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  EXPECT_EQ(MultiChannelCount, c.channels);
  StartWaveOutput();
  ASSERT_TRUE(PlayToEnd(44100));
  const std::vector<uint8_t> raw = dir_.Bytes("sox.raw");
  const std::vector<int16_t> ours = virt_->CapturedInt16();
  // Half a second is 22050 stereo frames. Without this check an empty or short reference would let
  // the loop below pass on few samples or none.
  ASSERT_EQ(raw.size() / 2, size_t(22050 * 2));
  ASSERT_GE(ours.size(), raw.size() / 2);
  int worst = 0, atFullScale = 0;
  for (size_t i = 0; i < raw.size() / 2; ++i) {
    // Joins low byte and high byte, then restores the sign: FF FF is 65535 and becomes -1.
    int sox = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
    worst = std::max(worst, std::abs(sox - ours[i]));
    // Counts both ends of the range, 32767 as well as -32767 and -32768.
    atFullScale += std::abs(ours[i]) >= 32767;
    ASSERT_LE(std::abs(sox - ours[i]), 2) << "sample " << i << " sox " << sox << " ours " << ours[i];
  }
  // Reached only when every sample was within the tolerance, so the recorded value is at most 2.
  RecordProperty("worst_lsb", worst);
  // Makes sure the loud case really saturates and the others keep their headroom.
  EXPECT_EQ(atFullScale > 0, c.clips);
}

// The solo case names no track itself: the test body sets CurrentTrack to 2, and that is the one
// kept.
INSTANTIATE_TEST_SUITE_P(
    Mixes, MixTest,
    ::testing::Values(MixCase{"FourTracksPanned", "sine 300 sine 500 sine 700 sine 900 gain -12", 4, {0, 127, 100, 64, 127},
                              {0, 64, 1, 127, 90}, false, false},
                      MixCase{"ThreeTracks", "sine 300 sine 500 sine 700 gain -10", 3, {0, 127, 90, 127, 0}, {0, 30, 64, 100, 64}, false, false},
                      MixCase{"SoloKeepsTrackTwo", "sine 300 sine 500 sine 700 sine 900 gain -3", 4, {0, 127, 127, 127, 127},
                              {0, 64, 64, 64, 64}, true, false},
                      // Four full-scale channels in phase: the sums clip, never wrap.
                      MixCase{"LoudDoesNotWrap", "square 200 square 200 square 200 square 200 gain -0.1", 4,
                              {0, 127, 127, 127, 127}, {0, 64, 64, 64, 64}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixGainOf, PanLawAndVolumeSquare) {
  EXPECT_DOUBLE_EQ(GainOf(127, 64).left, 1.0);
  EXPECT_DOUBLE_EQ(GainOf(127, 64).right, 1.0);
  EXPECT_DOUBLE_EQ(GainOf(127, 127).left, 0.0);
  EXPECT_DOUBLE_EQ(GainOf(127, 127).right, 1.0);
  // From 64 down the right gain fits ((pan - 1) / 63) squared: 1 at 64, (62 / 63)^2 at 63 and 0 at
  // 1. At pan 0 the square of -1 / 63 gives a small gain again.
  EXPECT_DOUBLE_EQ(GainOf(127, 63).right, (62.0 / 63) * (62.0 / 63));
  EXPECT_DOUBLE_EQ(GainOf(127, 1).right, 0.0);
  EXPECT_DOUBLE_EQ(GainOf(127, 0).right, 1.0 / (63.0 * 63.0));
  EXPECT_DOUBLE_EQ(GainOf(0, 64).left, 0.0);
}

class MixGains : public AudioModelTest {};

TEST_F(MixGains, SoloKeepsOnlyTheCurrentTrackAndMutesSilence) {
  AudioTrackLevels.Volume = {0, 127, 127, 127, 127};
  Switches->SoloSwitch = 1;
  TrackVars->CurrentTrack = 2;
  TrackGains g = AudioTrackGains(4);
  // Only the volumes are set here, so a left gain of exactly 1.0 also relies on the fixture's
  // starting pans.
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(g[size_t(j)].left, j == 2 ? 1.0 : 0.0) << j;
  Switches->SoloSwitch = 0;
  AudioTrackMutes[3] = 1;
  g = AudioTrackGains(4);
  EXPECT_EQ(g[3].left + g[3].right, 0.0);
  EXPECT_EQ(g[4].left, 1.0);
  // The mutes are shared state outside the test object, so the change is taken back.
  AudioTrackMutes[3] = 0;
}
}  // namespace
