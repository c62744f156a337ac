/*
 * Plays generated wave files into a virtual audio device and compares the captured output with the
 * file's own samples. A test makes a file in dir_, names it with UseSong, sets any loop or play
 * position, then calls PrepareWavePlayback, which queues the first buffers, and StartWaveOutput.
 * Rendering on virt_ uses those buffers up, and DeliverReturns or PlayToEnd passes the posted
 * returns to WaveOutDone, which reports when the last one has played. The player's state is
 * global, so playback is stopped before another song is prepared in the same test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/AudioStrings.h"
#include "audio/MixDown.h"
#include "audio/WaveFile.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "tests/audio/WavePlayerFixture.h"

namespace {
// Takes dataSize and dataOffset on trust: the file's bytes must reach at least dataOffset +
// dataSize, and the samples must be 16-bit in the machine's own byte order. An odd last byte is
// dropped by the division. Copying with memcpy avoids reading int16_t through a pointer that may
// not be aligned.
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
  // The limit is one second more than the three-second song, so a player that fails to report its
  // last buffer makes this false instead of rendering forever.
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
  // PlayToEnd renders whole steps of 1024 frames, so the capture runs past the song: 132300 frames
  // need at least 130 steps, which is 133120 frames. For that reason the sizes are not compared
  // for equality, and the samples are compared over the song's length.
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  // The device is already gone here, so the position comes from the copy DeliverReturns took
  // before it called FinishWaveAfterLastBuffer.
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
  // Both loops run on the same fixture, so the song, the loop points, the play position and the
  // capture are set afresh for each.
  for (const auto& l : loops) {
    SCOPED_TRACE(l.endFrame - l.startFrame);
    UseSong("song.wav");
    LoopEnabled = 1;
    // A 16-bit stereo frame is 4 bytes, so end frame 12345 becomes byte 49380, the first byte of a
    // frame that is still heard.
    LoopStartWaveBytes = l.startFrame * 4;
    LoopEndWaveBytes = l.endFrame * 4;
    TimeVars->PlayPosition = 0;
    virt_->ClearCapture();
    ASSERT_TRUE(PrepareWavePlayback());
    StartWaveOutput();
    const int64_t frames = 40000;
    for (int64_t f = 0; f < frames; f += 1000) {
      virt_->RenderFrames(1000);
      // The returns are answered after each step, as the main window would. A true result would
      // mean the last buffer had played, which must not happen inside a loop.
      EXPECT_FALSE(DeliverReturns());
    }
    // The expected stream is the file from its start through the end frame, then the stretch from
    // start to end frame again and again. For 10000 to 12345 that is 12346 frames followed by
    // passes of 2346 frames. The twelfth pass goes beyond 40000 frames, so the resize below cuts
    // it off.
    std::vector<int16_t> expected(file.begin(), file.begin() + 2 * (l.endFrame + 1));
    while (expected.size() < size_t(2 * frames))
      expected.insert(expected.end(), file.begin() + 2 * l.startFrame, file.begin() + 2 * (l.endFrame + 1));
    expected.resize(size_t(2 * frames));
    const std::vector<int16_t> out = virt_->CapturedInt16();
    ASSERT_EQ(out.size(), expected.size());
    // Stops at the first wrong sample, which shows the frame where a splice went wrong rather than
    // thousands of later mismatches. Two samples make a frame, hence i / 2.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "frame " << i / 2;
    // The next wrap lies one byte past the start of the end frame, for example 49381 for end frame
    // 12345.
    EXPECT_EQ(WaveNextWrapBytes, LoopEndWaveBytes + 1);
    EXPECT_GT(WaveBytesRemaining, 0);  // a loop never runs out
    StopWaveOutput();
  }
}

// The good song is prepared first so that there is a header and a device that could wrongly be
// used again. After the refusal there must be no device, no data size and a header still marked
// stale.
TEST_F(WavePlayerTest, ARefusedFileNeverPlaysThePreviousSong) {
  ASSERT_TRUE(dir_.Sox("-n -b 16 -c 2 good.wav synth 1 sine 440"));
  ASSERT_TRUE(dir_.Sox("-n -e floating-point -b 32 -c 2 float.wav synth 1 sine 440"));
  UseSong("good.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  StopWaveOutput();
  // Made after the good song has been stopped, so the single box counted below belongs to the
  // refused file.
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
  // Stopping has posted a return for each of the 44 buffers, but the test has not delivered them
  // yet. They are taken out under the mutex that the poster also locks, then handed over after the
  // device has closed, as happens when messages are still waiting in a window's queue.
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
  // At 500 ms a quarter, 960 ticks are two quarters, or 1000 ms, which is frame 44100. The
  // captured samples are therefore compared from index 2 * 44100 of the file.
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
  // The device position counts from where playback started, not from the start of the file: 1000
  // rendered frames of 4 bytes give 4000.
  EXPECT_EQ(WaveOutPositionBytes(), 4000);
  StopWaveOutput();

  // 4800 ticks are ten quarters, or 5 s, in a file of 2 s. Preparing still succeeds, with nothing
  // queued and nothing left to play.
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
    // Leaves the buffer alone, since a filler is needed just to occupy a mixer slot.
    void Render(float*, int, int64_t) override {}
  } fillers[AudioMixer::kMaxSources];
  for (auto& f : fillers) output_.Mixer().AddSource(&f);
  // Counts this process's open file descriptors through Linux's /proc. Listing the directory opens
  // a descriptor of its own, but both counts include it, so the comparison still holds.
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
  // The mixer was given pointers to these local objects, so they must be taken out before the test
  // returns. It also frees the slots that the second attempt needs.
  for (auto& f : fillers) output_.Mixer().RemoveSource(&f);
  EXPECT_TRUE(PrepareWavePlayback());  // the file was closed, nothing stuck
}
}  // namespace

namespace {
// A PCM wave of `channels` x `bits` (8 unsigned, else signed little-endian),
// silent but for impulses: sample values are given at full scale 1.0.
std::vector<uint8_t> PcmWave(int channels, int bits, int rate, const std::vector<std::vector<double>>& frames) {
  // The block is one frame over all channels, for example 6 bytes for 24-bit stereo. The header's
  // block size, its byte rate and the data size are all worked out from it.
  const int bytes = bits / 8, block = channels * bytes;
  const uint32_t data = uint32_t(frames.size()) * uint32_t(block);
  std::vector<uint8_t> w;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    w.push_back(uint8_t(v));
    w.push_back(uint8_t(v >> 8));
  };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 bytes: 4 for the WAVE tag, 24 for the format chunk and 8
  // for the data chunk's head make 36. The samples thus start at byte 44.
  u32(36 + data);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(uint16_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate * block));
  u16(uint16_t(block));
  u16(uint16_t(bits));
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  u32(data);
  for (const auto& f : frames)
    for (int c = 0; c < channels; ++c) {
      // A frame listing fewer values than there are channels is filled up with silence.
      const double x = c < int(f.size()) ? f[size_t(c)] : 0.0;
      if (bits == 8) {
        // Silence is 128 in unsigned 8-bit samples: 0.7 gives 217.6 and is stored as 218, while
        // 1.0 would give 256 and is held at 255.
        w.push_back(uint8_t(std::lrint(std::clamp(x * 128 + 128, 0.0, 255.0))));
        continue;
      }
      const double full = std::ldexp(1.0, bits - 1);
      // The positive side has one step less than the negative one, so at 16 bits 1.0 becomes 32768
      // and is held at 32767, while -1.0 fits as -32768. The 64-bit type leaves room for this at
      // 32 bits too.
      const int64_t v = std::clamp<int64_t>(std::llrint(x * full), int64_t(-full), int64_t(full) - 1);
      // Low byte first. The cast to unsigned keeps the two's complement pattern of negative
      // values, so -22938 at 16 bits is written as 66 A6 in hex.
      for (int i = 0; i < bytes; ++i) w.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    }
  return w;
}

// Stream frames where the left channel's impulses stand (above a threshold).
std::vector<int64_t> ImpulseFrames(const std::vector<float>& stereo) {
  std::vector<int64_t> at;
  // Steps over interleaved pairs and leaves out a lone sample at the end. An impulse smeared over
  // several loud frames would be listed several times, so callers can detect it by the count.
  for (size_t i = 0; i + 1 < stereo.size(); i += 2)
    if (std::fabs(stereo[i]) > 0.25f) at.push_back(int64_t(i / 2));
  return at;
}

// The loop positions are bytes of the file's stream, whatever the device
// plays (32-bit files as 24-bit, 24-bit as 16-bit with Force16BitOutput):
// the captured stream repeats exactly the asked stretch, end frame included.
TEST_F(WavePlayerTest, ALoopRepeatsTheAskedStretchAtEverySampleWidth) {
  const int64_t frames = 30000, loopStart = 4000, loopEnd = 10999;  // 7000 frames a pass
  std::vector<std::vector<double>> file(size_t(frames), std::vector<double>{0.0, 0.0});
  std::vector<int64_t> impulses;
  // The spacing of 1733 frames does not land on 4000 or 10999, so adding the loop's two edge
  // frames makes no duplicates. A pass holds six impulses: 4000, 5699, 7432, 9165, 10898 and
  // 10999.
  for (int64_t f = 500; f < frames; f += 1733) impulses.push_back(f);
  impulses.push_back(loopStart);
  impulses.push_back(loopEnd);
  for (int64_t f : impulses) file[size_t(f)] = {0.7, -0.7};
  const struct {
    int bits;
    bool force16;
  } cases[] = {{8, false}, {16, false}, {24, false}, {24, true}, {32, false}, {32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + (c.force16 ? " bits, forced to 16" : " bits"));
    const std::string name = "loop" + std::to_string(c.bits) + ".wav";
    dir_.Write(name, PcmWave(2, c.bits, 44100, file));
    Options.Force16BitOutput = c.force16 ? 1 : 0;
    UseSong(name);
    // The loop points below depend on this song's sourceBlock, so its header has to be loaded
    // before they are worked out.
    ASSERT_TRUE(LoadSongWaveHeader());
    // As the loop points set them: the file's stream bytes of the frames.
    LoopEnabled = 1;
    LoopStartWaveBytes = loopStart * WaveFormat.sourceBlock;
    LoopEndWaveBytes = loopEnd * WaveFormat.sourceBlock;
    TimeVars->PlayPosition = 0;
    virt_->ClearCapture();
    ASSERT_TRUE(PrepareWavePlayback());
    StartWaveOutput();
    // The first run ends with frame 10999, and three passes of 7000 frames follow, 32000 frames in
    // all.
    const int64_t render = loopEnd + 1 + 3 * 7000;
    for (int64_t f = 0; f < render; f += 1000) {
      virt_->RenderFrames(1000);
      EXPECT_FALSE(DeliverReturns());
    }
    std::vector<int64_t> expected;
    for (int64_t f : impulses)
      if (f <= loopEnd) expected.push_back(f);
    // An impulse is moved to its place within the pass: 7432 is heard again at 11000 + 7432 - 4000
    // = 14432, and a pass later at 21432.
    for (int pass = 0; pass < 3; ++pass)
      for (int64_t f : impulses)
        if (f >= loopStart && f <= loopEnd) expected.push_back(loopEnd + 1 + pass * 7000 + f - loopStart);
    // The two loop edges stand at the back of the impulse list, while the capture yields frames in
    // rising order.
    std::sort(expected.begin(), expected.end());
    std::vector<float> out = virt_->Captured();
    out.resize(size_t(2 * render));
    const std::vector<int64_t> heard = ImpulseFrames(out);
    ASSERT_EQ(heard.size(), expected.size());
    // A place may be off by one frame, but the number of impulses must match exactly, so a lost or
    // doubled edge frame fails above.
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_NEAR(double(heard[i]), double(expected[i]), 1.0) << i;
    StopWaveOutput();
    LoopEnabled = 0;
  }
}

// Waves from streaming writers play to the end of the file, frame for frame.
TEST_F(WavePlayerTest, AStreamedWavePlaysToTheEndOfItsFile) {
  // Writing to a pipe keeps ffmpeg from going back to fill in the sizes in the header, so the
  // player cannot rely on them for the length.
  ASSERT_TRUE(dir_.Run("ffmpeg -v quiet -f lavfi -i sine=frequency=440:duration=0.5 -ac 2 -ar 44100 -f wav - | cat > pipe.wav"));
  // Counts the raw bytes sox decodes and divides by 4, so despite the name this is a number of
  // stereo frames, about 22050 for half a second.
  const long samples = std::strtol(dir_.Output("sox -V1 pipe.wav -t raw - | wc -c").c_str(), nullptr, 10) / 4;
  // A failed command would print no number and give 0, which the last comparison could otherwise
  // match by accident.
  ASSERT_GT(samples, 20000);
  UseSong("pipe.wav");
  ASSERT_TRUE(PrepareWavePlayback());
  StartWaveOutput();
  ASSERT_TRUE(PlayToEnd(2 * 44100));
  EXPECT_EQ(endFrames44k_, samples);
}

// An 8-bit file of 3 or 4 channels is mixed into 16-bit output: the sum of
// the channels' gains keeps its fine steps (within a step of the float mix).
TEST_F(WavePlayerTest, EightBitFilesOfThreeAndFourChannelsMixAtSixteenBits) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    std::vector<std::vector<double>> file;
    for (int f = 0; f < 8000; ++f) {
      std::vector<double> fr;
      // Each channel gets its own frequency and phase, so swapped channels or gains would change
      // the mix.
      for (int c = 0; c < channels; ++c) fr.push_back(0.6 * std::sin(0.01 * f * (c + 1) + c));
      file.push_back(fr);
    }
    const std::string name = "multi" + std::to_string(channels) + ".wav";
    const std::vector<uint8_t> bytes = PcmWave(channels, 8, 44100, file);
    dir_.Write(name, bytes);
    UseSong(name);
    virt_->ClearCapture();
    ASSERT_TRUE(PrepareWavePlayback());
    StartWaveOutput();
    ASSERT_TRUE(PlayToEnd(44100));
    const TrackGains gains = AudioTrackGains(channels);
    const std::vector<float>& out = virt_->Captured();
    ASSERT_GE(out.size(), size_t(2 * 8000));
    double worst = 0;
    for (int f = 0; f < 8000; ++f) {
      double left = 0, right = 0;
      for (int c = 0; c < channels; ++c) {
        // The expected mix starts from the stored bytes, not from the sines, so rounding to 8 bits
        // does not count as an error. Frame 10, channel 2 of a three-channel file is byte 44 + 32
        // = 76, and a byte of 192 stands for 0.5. The gains are indexed from 1.
        const double s = (double(bytes[44 + size_t(f * channels + c)]) - 128) / 128;
        left += s * gains[size_t(c + 1)].left;
        right += s * gains[size_t(c + 1)].right;
      }
      worst = std::max({worst, std::fabs(out[size_t(2 * f)] - left) * 32768, std::fabs(out[size_t(2 * f + 1)] - right) * 32768});
    }
    // The error is measured in 16-bit steps and may reach one step per channel. Mixing down to 8
    // bits would leave steps of 256 and fail.
    EXPECT_LE(worst, double(channels));
    StopWaveOutput();
  }
}
}  // namespace
