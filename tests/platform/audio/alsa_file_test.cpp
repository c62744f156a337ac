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

  std::ifstream in(raw_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(int64_t(bytes.size()), written * 4);
  for (int64_t f = 0; f < written; ++f) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + f * 4);
    ASSERT_EQ(int16_t(p[0] | p[1] << 8), CountingSource::Left(f)) << "frame " << f;
    ASSERT_EQ(int16_t(p[2] | p[3] << 8), CountingSource::Right(f)) << "frame " << f;
  }
}
}  // namespace
