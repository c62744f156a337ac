#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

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
  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir_.Path("song.wav"), &info, &error));
  const std::vector<int16_t> file = SamplesOf(dir_.Bytes("song.wav"), info);
  const struct {
    int64_t startFrame, endFrame;  // the block at the loop end still plays
  } loops[] = {{10000, 12345}, {5000, 5299} /* shorter than one buffer: several wraps in one */};
  for (const auto& l : loops) {
    SCOPED_TRACE(l.endFrame - l.startFrame);
    UseSong("song.wav");
    LoopEnabled = 1;
    LoopStartWaveBytes = l.startFrame * 4;
    LoopEndWaveBytes = l.endFrame * 4;
    TimeVars->PlayPosition = 0;
    virt_->ClearCapture();
    ASSERT_TRUE(PrepareWavePlayback());
    StartWaveOutput();
    const int64_t frames = 40000;
    for (int64_t f = 0; f < frames; f += 1000) {
      virt_->RenderFrames(1000);
      EXPECT_FALSE(DeliverReturns());
    }
    std::vector<int16_t> expected(file.begin(), file.begin() + 2 * (l.endFrame + 1));
    while (expected.size() < size_t(2 * frames))
      expected.insert(expected.end(), file.begin() + 2 * l.startFrame, file.begin() + 2 * (l.endFrame + 1));
    expected.resize(size_t(2 * frames));
    const std::vector<int16_t> out = virt_->CapturedInt16();
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "frame " << i / 2;
    EXPECT_EQ(WaveNextWrapBytes, LoopEndWaveBytes + 1);
    EXPECT_GT(WaveBytesRemaining, 0);  // a loop never runs out
    StopWaveOutput();
  }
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

namespace {
TEST_F(WavePlayerTest, StartsAtThePlayPositionsFrameAndPastTheEndQueuesNothing) {
  ASSERT_TRUE(dir_.Sox("-r 44100 -n -b 16 -c 2 song.wav synth 2 whitenoise gain -10"));
  UseSong("song.wav");
  TimeVars->PlayPosition = 960;  // 1 s at 120 bpm, 480 per quarter
  ASSERT_TRUE(PrepareWavePlayback());
  EXPECT_EQ(WaveStartMs, 1000);
  EXPECT_EQ(WaveLagMs, -1);
  StartWaveOutput();
  virt_->RenderFrames(1000);
  TWaveFileInfo info;
  std::string error;
  ASSERT_TRUE(ReadWaveFileInfo(dir_.Path("song.wav"), &info, &error));
  const std::vector<int16_t> file = SamplesOf(dir_.Bytes("song.wav"), info);
  const std::vector<int16_t> out = virt_->CapturedInt16();
  ASSERT_EQ(out.size(), 2000u);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin() + 2 * 44100));
  EXPECT_EQ(WaveOutPositionBytes(), 4000);
  StopWaveOutput();

  TimeVars->PlayPosition = 960 * 5;  // past the audio's end
  WaveHeaderStale = true;
  ASSERT_TRUE(PrepareWavePlayback());
  EXPECT_EQ(WaveQueuedBuffers[0], 0);
  EXPECT_EQ(WaveBytesRemaining, 0);
}

TEST_F(WavePlayerTest, ADeviceThatCannotOpenIsReportedAndLeavesNothingOpen) {
  ASSERT_TRUE(dir_.Sox("-r 44100 -n -b 16 -c 2 song.wav synth 1 sine 440"));
  UseSong("song.wav");
  // Every mixer slot taken: the source cannot join the stream.
  struct Silent : AudioSource {
    void Render(float*, int, int64_t) override {}
  } fillers[AudioMixer::kMaxSources];
  for (auto& f : fillers) output_.Mixer().AddSource(&f);
  auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  RecordingMessageSink sink;
  const auto before = openFiles();
  EXPECT_FALSE(PrepareWavePlayback());
  EXPECT_EQ(openFiles(), before);  // the song file is not left open
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].caption, LoadStringById(kStrWaveDeviceOpenTitle));
  EXPECT_EQ(CurrentWaveOutDevice(), nullptr);
  for (auto& f : fillers) output_.Mixer().RemoveSource(&f);
  EXPECT_TRUE(PrepareWavePlayback());  // the file was closed, nothing stuck
}
}  // namespace
