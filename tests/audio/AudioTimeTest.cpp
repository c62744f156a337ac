#include "audio/AudioTime.h"

#include <gtest/gtest.h>

#include "audio/WaveFile.h"
#include "tests/audio/AudioModelFixture.h"

namespace {
class AudioTimeTest : public AudioModelTest {
protected:
  void SetUp() override {
    AudioModelTest::SetUp();
    TempoVars->Resolution = 480;
    TempoVars->Tempo = 120;
    TempoVars->TicksPerSecond = 960;
    TempoVars->SegmentTick = 0;
    TempoVars->SegmentMs = 0;
    WaveFormat.channels = 2;
    WaveFormat.sourceBits = WaveFormat.outputBits = 16;
    WaveFormat.rate = 44100;
    RecomputeWaveSizes(WaveFormat);
  }
};

TEST_F(AudioTimeTest, TicksToMillisecondsAndBytesAtTheCurrentTempo) {
  LoadCurrentTempoSegment();
  EXPECT_EQ(TickToMsInSegment(1440), 1500);
  EXPECT_EQ(TickToMsAtCurrentTempo(1440), 1500);
  EXPECT_EQ(TickToWaveByteOffset(1440), 264600);
  EXPECT_EQ(TickCountToMs(480), 500);
  // Before the segment start: clamped to it, or extrapolated.
  TempoVars->SegmentTick = 960;
  TempoVars->SegmentMs = 1000;
  EXPECT_EQ(TickToMsClamped(480), 1000);
  EXPECT_EQ(TickToMsAtCurrentTempo(480), 500);
  EXPECT_EQ(MsToTick(1500, true), 1440);
}

TEST_F(AudioTimeTest, SamplePositionsAreEvenAndRoundHalfToEven) {
  TempoVars->TicksPerSecond = 1000;  // a tick is a millisecond
  const struct {
    int32_t tick;
    int64_t samples;
  } cases[] = {{0, 0}, {7, 308} /* round(308.7) lowered to even */, {5, 220} /* round(220.5) */, {100, 4410}};
  for (const auto& c : cases) EXPECT_EQ(TickToSamplePosition(c.tick), c.samples) << c.tick;
  EXPECT_EQ(MsToSamples44k(7), 309);  // round(308.7)
  EXPECT_EQ(MsToSamples44k(5), 220);  // round(220.5): half to even
  EXPECT_EQ(Samples44kToMs(441), 10);
  EXPECT_EQ(Samples44kToMs(66), 1);   // round(1.4966)
}

TEST_F(AudioTimeTest, ByteConversionsAreFrameAlignedAndMillisecondsAreNotBlockRounded) {
  EXPECT_EQ(WaveBytesToMs(176400), 1000);
  EXPECT_EQ(WaveBytesToMs(176401), 1000);  // frames are truncated
  EXPECT_EQ(WaveBytesToMs(176400 + 3 * 176), 1003);  // not lowered to a multiple of the block
  EXPECT_EQ(OutputBytesToMs(176400 + 3 * 176), 1003);
  // 44.1 kHz samples to bytes of other formats: always whole frames.
  const struct {
    int channels, bits, rate;
  } formats[] = {{2, 16, 22050}, {1, 8, 11025}, {2, 24, 48000}, {1, 16, 44100}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.rate + f.bits);
    WaveFormat.channels = uint8_t(f.channels);
    WaveFormat.sourceBits = uint8_t(f.bits);
    WaveFormat.rate = f.rate;
    RecomputeWaveSizes(WaveFormat);
    for (int64_t n : {1, 3, 777, 44101, 1234567}) EXPECT_EQ(Samples44kToWaveBytes(n) % WaveFormat.sourceBlock, 0) << n;
    int64_t bytes = Samples44kToWaveBytes(441000);
    EXPECT_EQ(bytes, int64_t(f.rate) * 10 * WaveFormat.sourceBlock);
    EXPECT_EQ(WaveBytesToSamples44k(bytes), 441000);
  }
}

TEST_F(AudioTimeTest, WaveLagTakesTheDevicePositionBackToSourceTimeAtEveryRatio) {
  TimeVars->PlayPosition = 9600;  // 10 s
  for (double ratio : {0.5, 1.0, 1.0594630943592953, 2.0}) {
    SCOPED_TRACE(ratio);
    PlaybackRatio = ratio;
    // The device has played 4 s of source audio: 4 / ratio s of its bytes.
    int64_t deviceBytes = int64_t(176400 * 4 / ratio) / 4 * 4;
    EXPECT_NEAR(GetWaveLagMs(deviceBytes), 6000, 1);
  }
  EXPECT_EQ(GetWaveLagMs(-1), 0);
  PlaybackRatio = 1.0;
  EXPECT_EQ(GetWaveLagMs(176400 * 20), 0);  // never negative
}

TEST_F(AudioTimeTest, TempoSegmentsFromTheMap) {
  // Tempo 120 from tick 0, 60 from tick 1920 (2000 ms).
  TTempoNode* second = new TTempoNode{nullptr, 60, 1920, 2000.0};
  TempoFirst->next = second;
  TempoLast = second;
  SeekTempoSegment(2400);
  EXPECT_EQ(TempoSegment.tempo, 60);
  EXPECT_EQ(TempoSegment.ticksPerSecond, 480);
  EXPECT_EQ(TickToMsInSegment(2400), 3000);
  EXPECT_EQ(TempoCursor, nullptr);  // the walk reached the last node
  SeekTempoSegment(100);
  EXPECT_EQ(TempoSegment.tempo, 120);
  EXPECT_EQ(MsToTick(3000, false), 2400);
  EXPECT_EQ(MsToTick(1000, false), 960);
  EXPECT_NEAR(MsToTickExact(2500.0, false), 2160.0, 1e-9);
}
}  // namespace
