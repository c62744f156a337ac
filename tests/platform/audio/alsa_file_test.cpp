// The real ALSA backend on the test's own ALSA configuration: a "file" PCM
// over "null", so every byte the device writes lands in a file that the test
// reads back, on any machine, without a sound card.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/AlsaPcmDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioOutput.h"
#include "platform/ui/Clock.h"

namespace {
// Frame f: left (f x 7 mod 65536) - 32768, right its negation, as 16-bit steps.
class CountingSource : public AudioSource {
public:
  static int16_t Left(int64_t f) { return int16_t((f * 7) % 65536 - 32768); }
  static int16_t Right(int64_t f) { return int16_t(-(Left(f) + 1)); }
  void Render(float* out, int frames, int64_t first) override {
    for (int i = 0; i < frames; ++i) {
      out[2 * i] += Left(first + i) / 32768.0f;
      out[2 * i + 1] += Right(first + i) / 32768.0f;
    }
  }
};

class AlsaFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kf-alsa-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    raw_ = dir_ / "out.raw";
    const std::filesystem::path conf = dir_ / "asound.conf";
    std::ofstream(conf) << "pcm.sink { type null }\n"
                           "pcm.kftest {\n  type file\n  slave { pcm sink }\n  file \""
                        << raw_.string() << "\"\n  format raw\n}\n";
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ALSA_CONFIG_PATH");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The file holds exactly the counting source's first `written` frames.
  void ExpectFileIsTheStream(int64_t written) {
    std::ifstream in(raw_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(int64_t(bytes.size()), written * 4);
    for (int64_t f = 0; f < written; ++f) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + f * 4);
      ASSERT_EQ(int16_t(p[0] | p[1] << 8), CountingSource::Left(f)) << "frame " << f;
      ASSERT_EQ(int16_t(p[2] | p[3] << 8), CountingSource::Right(f)) << "frame " << f;
    }
  }
  std::filesystem::path dir_, raw_;
};

TEST_F(AlsaFileTest, TheBytesWrittenAreTheStreamAndThePositionFollowsTheDelay) {
  AudioMixer mixer;
  CountingSource source;
  mixer.AddSource(&source);
  AlsaPcmDevice device("kftest");
  std::string error;
  ASSERT_TRUE(device.Open(&mixer, &error)) << error;
  EXPECT_STREQ(device.Kind(), "alsa");
  int64_t last = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (device.FramesWritten() < 44100 && std::chrono::steady_clock::now() < deadline) {
    // Read around the position: the device thread keeps writing meanwhile.
    const int64_t before = device.FramesWritten();
    const int64_t pos = device.Position();
    const int64_t after = device.FramesWritten();
    EXPECT_GE(pos, last);  // monotonic
    // At the DAC: what was written less what the device still holds.
    EXPECT_LE(pos, after);
    EXPECT_GE(pos, before - device.LatencyFrames() - AlsaPcmDevice::kPeriod);
    last = pos;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  device.Close();
  const int64_t written = device.FramesWritten();
  ASSERT_GE(written, 44100);
  EXPECT_EQ(device.Position(), written - device.LastDelayFrames());
  // The null sink takes frames as fast as they come and reports no delay.
  RecordProperty("last_delay_frames", std::to_string(device.LastDelayFrames()));
  ExpectFileIsTheStream(written);
}

// Pause in the program holds the stream: nothing more is written while it
// holds, the frames it had queued stay, and at the end of the hold the
// stream goes on with the next frame: in the file, every frame once and in
// order. Armed, a sound asked for ends the hold by itself.
TEST_F(AlsaFileTest, AHoldStopsWritingAndTheStreamGoesOnWithItsNextFrame) {
  AudioMixer mixer;
  CountingSource source;
  mixer.AddSource(&source);
  AlsaPcmDevice device("kftest");
  std::string error;
  ASSERT_TRUE(device.Open(&mixer, &error)) << error;
  auto waitWritten = [&](int64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.FramesWritten() < frames && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return device.FramesWritten() >= frames;
  };
  ASSERT_TRUE(waitWritten(8192));
  ASSERT_TRUE(device.Hold());
  const int64_t held = device.FramesWritten();
  const int64_t position = device.Position();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(device.FramesWritten(), held);
  EXPECT_EQ(device.Position(), position);
  EXPECT_EQ(device.FrameAtTime(NowUs() + 1'000'000), position);  // the clock's frame stands still too
  const int64_t stood = device.EndHold(true);
  EXPECT_GE(stood, 150'000);
  EXPECT_LT(stood, 1'000'000);
  EXPECT_EQ(device.EndHold(true), -1);  // nothing held any more
  ASSERT_TRUE(waitWritten(held + 8192));

  // Armed: a sound ends the hold.
  ASSERT_TRUE(device.Hold());
  device.LetSoundEndHold();
  const int64_t held2 = device.FramesWritten();
  mixer.Wake();
  EXPECT_TRUE(waitWritten(held2 + 8192));
  EXPECT_EQ(device.EndHold(true), -1);
  device.Close();

  ExpectFileIsTheStream(device.FramesWritten());
}

// The output opens its ALSA device with the buffer wanted, and opens it again
// when that changes, but not under a wave that plays on the stream (its place
// would move): that waits for the next EnsureOpen after the wave.
TEST_F(AlsaFileTest, TheOutputReopensItsDeviceWithTheBufferWantedWhenNoWavePlays) {
  AudioOutput output;
  output.SetAlsaDeviceName("kftest");
  ASSERT_TRUE(output.EnsureOpen());
  ASSERT_STREQ(output.Device()->Kind(), "alsa");
  auto buffer = [&] { return static_cast<AlsaPcmDevice*>(output.Device())->BufferFrames(); };
  EXPECT_EQ(buffer(), kRobustOutputBuffer.Frames());
  output.SetOutputBuffer(kLiveOutputBuffer);
  ASSERT_TRUE(output.Device() && output.Device()->IsOpen());
  EXPECT_EQ(buffer(), kLiveOutputBuffer.Frames());
  EXPECT_EQ(static_cast<AlsaPcmDevice*>(output.Device())->PeriodFrames(), kLiveOutputBuffer.periodFrames);
  EXPECT_EQ(output.LatencyFrames(), kLiveOutputBuffer.Frames());

  output.LockStream(NowUs(), 100000);  // a wave plays
  output.SetOutputBuffer(kRobustOutputBuffer);
  EXPECT_EQ(buffer(), kLiveOutputBuffer.Frames());
  EXPECT_TRUE(output.EnsureOpen());
  EXPECT_EQ(buffer(), kLiveOutputBuffer.Frames());
  output.UnlockStream();
  ASSERT_TRUE(output.EnsureOpen());
  EXPECT_EQ(buffer(), kRobustOutputBuffer.Frames());
  output.Close();
}
}  // namespace
