#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/AudioStrings.h"
#include "audio/WaveFile.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/audio/WavePlayerFixture.h"

namespace {
std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& file, const TWaveFileInfo& info) {
  std::vector<int16_t> s(size_t(info.dataSize / 2));
  std::memcpy(s.data(), file.data() + info.dataOffset, s.size() * 2);
  return s;
}

TEST_F(WavePlayerTest, AtRatioOneA44kStereoFileComesOutSampleForSampleAndTheSongEnds) {
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 2 -r 44100 song.wav synth 3 pinknoise synth 3 sine amod 3 gain -6"));
  UseSong("song.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  EXPECT_EQ(WaveBufferTarget, 172);
  EXPECT_EQ(WaveQueuedBuffers[0], 1 + 43);
  EXPECT_TRUE(CurrentWaveOutDevice()->IsPaused());
  StartWaveOutput();
  EXPECT_EQ(TrackVars->MediaOnlyPlaying, 1);
  ASSERT_TRUE(PlayToEnd(4 * 44100));
  EXPECT_EQ(WaveBytesRemaining, 0);
  EXPECT_EQ(WaveQueuedBuffers[0], 0);
  EXPECT_EQ(TrackVars->MediaOnlyPlaying, 0);
  EXPECT_EQ(CurrentWaveOutDevice(), nullptr);

  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir_.Path("song.wav"), &info, &error));
  const std::vector<int16_t> expected = SamplesOf(dir_.Bytes("song.wav"), info);
  const std::vector<int16_t> out = virt_->CapturedInt16();
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  EXPECT_EQ(endPositionBytes_, info.dataSize);
}

TEST_F(WavePlayerTest, ALoopSplicesTheLoopStartBehindItsLastBlock) {
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 2 -r 44100 song.wav synth 2 whitenoise gain -10"));
  UseSong("song.wav");
  LoopEnabled = 1;
  LoopStartWaveBytes = 10000 * 4;
  LoopEndWaveBytes = 12345 * 4;  // the block at the loop end still plays
  TimeVars->PlayPosition = 0;
  ASSERT_TRUE(PrepareWavePlayback());
  StartWaveOutput();
  const int64_t frames = 40000;
  for (int64_t f = 0; f < frames; f += 1000) {
    virt_->RenderFrames(1000);
    EXPECT_FALSE(DeliverReturns());
  }
  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir_.Path("song.wav"), &info, &error));
  const std::vector<int16_t> file = SamplesOf(dir_.Bytes("song.wav"), info);
  std::vector<int16_t> expected(file.begin(), file.begin() + 2 * 12346);
  while (expected.size() < size_t(2 * frames))
    expected.insert(expected.end(), file.begin() + 2 * 10000, file.begin() + 2 * 12346);
  expected.resize(size_t(2 * frames));
  const std::vector<int16_t> out = virt_->CapturedInt16();
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_EQ(out[i], expected[i]) << "frame " << i / 2;
  EXPECT_EQ(WaveNextWrapBytes, LoopEndWaveBytes + 1);
  EXPECT_GT(WaveBytesRemaining, 0);  // a loop never runs out
}

TEST_F(WavePlayerTest, ARefusedFileNeverPlaysThePreviousSong) {
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 2 good.wav synth 1 sine 440"));
  ASSERT_TRUE(dir_.Sox("-n -e floating-point -b 32 -c 2 float.wav synth 1 sine 440"));
  UseSong("good.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  StopWaveOutput();
  RecordingMessageSink sink;
  UseSong("float.wav");
  EXPECT_FALSE(PrepareWavePlayback());
  EXPECT_EQ(CurrentWaveOutDevice(), nullptr);
  EXPECT_EQ(WaveEvent.dataSize, 0);
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, LoadStringById(kStrWaveNotPcm));
  EXPECT_TRUE(WaveHeaderStale);
}

TEST_F(WavePlayerTest, StopReturnsEveryQueuedBufferAndLaterMessagesAreIgnored) {
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 2 -r 44100 song.wav synth 5 sine 440"));
  UseSong("song.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  EXPECT_EQ(WaveQueuedBuffers[0], 44);
  StopWaveOutput();
  EXPECT_EQ(WaveQueuedBuffers[0], 0);
  EXPECT_EQ(CurrentWaveOutDevice(), nullptr);
  std::vector<std::pair<uintptr_t, intptr_t>> late;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    late.swap(posted_);
  }
  EXPECT_EQ(late.size(), 44u);
  for (auto [device, id] : late) EXPECT_EQ(WaveOutDone(device, id), WaveDoneResult::Stale);
}
}  // namespace
