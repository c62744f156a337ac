// The real ALSA backend on a PCM that, like a sound server answering a new
// stream late, takes nothing for half a second after each start
// (tests/support/alsa_stall). Until it takes more than the first fill the
// device says it is starting and its position stands still, so that what is
// timed by the clock waits with it; the same after an idle stop that had to
// start the stream again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/AlsaPcmDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/ui/Clock.h"
#include "tests/support/StallPcm.h"

namespace {
// Frame f: left (f x 7 mod 65536) - 32768, right its negation.
class CountingSource : public AudioSource {
public:
  static int16_t Left(int64_t f) { return int16_t((f * 7) % 65536 - 32768); }
  void Render(float* out, int frames, int64_t first) override {
    for (int i = 0; i < frames; ++i) {
      out[2 * i] += Left(first + i) / 32768.0f;
      out[2 * i + 1] += -(Left(first + i) + 1) / 32768.0f;
    }
  }
};

template <class F>
bool WaitFor(F done, int64_t timeoutUs) {
  const int64_t deadline = NowUs() + timeoutUs;
  while (!done()) {
    if (NowUs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class AlsaStallTest : public ::testing::Test {
protected:
  StallPcm pcm_{{{"kfstall", 500, true}, {"kfstall_nopause", 500, false}}};
};

TEST_F(AlsaStallTest, UntilThePcmTakesMoreThanTheFirstFillTheDeviceIsStartingAndStandsStill) {
  AudioMixer mixer;
  CountingSource source;
  mixer.AddSource(&source);
  AlsaPcmDevice device("kfstall");
  std::string error;
  const int64_t openUs = NowUs();
  ASSERT_TRUE(device.Open(&mixer, &error)) << error;
  const int64_t fill = device.BufferFrames();
  ASSERT_TRUE(WaitFor([&] { return device.FramesWritten() >= fill; }, 300'000));
  // The stall: the first fill is all the PCM has, and the device says so.
  int checks = 0;
  while (NowUs() < openUs + 350'000) {
    EXPECT_EQ(device.FramesWritten(), fill);
    EXPECT_TRUE(device.Starting());
    EXPECT_EQ(device.Position(), 0);
    EXPECT_EQ(device.FrameAtTime(NowUs() + 200'000), 0) << "the clock's frame ran on while nothing was heard";
    ++checks;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(checks, 5);
  // Then it takes frames, no longer starting, and the position runs.
  ASSERT_TRUE(WaitFor([&] { return !device.Starting(); }, 1'000'000));
  EXPECT_GE(NowUs() - openUs, 450'000);
  ASSERT_TRUE(WaitFor([&] { return device.Position() > 4410; }, 1'000'000));
  EXPECT_GT(device.FrameAtTime(NowUs() + 100'000), device.Position());
  device.Close();
  // Every frame once and in order, the stall notwithstanding.
  const std::vector<int16_t> s = pcm_.Samples("kfstall");
  ASSERT_EQ(int64_t(s.size()), device.FramesWritten() * 2);
  for (int64_t f = 0; f < device.FramesWritten(); ++f) ASSERT_EQ(s[size_t(f) * 2], CountingSource::Left(f)) << f;
}

// A PCM that cannot pause is dropped at an idle stop and started again on
// waking: that start waits like the first one.
TEST_F(AlsaStallTest, AStreamStartedAgainAfterIdleIsStartingAgain) {
  AudioMixer mixer;  // silence only
  AlsaPcmDevice device("kfstall_nopause");
  std::string error;
  ASSERT_TRUE(device.Open(&mixer, &error)) << error;
  ASSERT_TRUE(WaitFor([&] { return !device.Starting(); }, 1'500'000));
  ASSERT_TRUE(WaitFor([&] { return device.Idle(); }, int64_t(AlsaPcmDevice::kIdleSeconds) * 1'000'000 + 1'500'000));
  const int64_t before = device.FramesWritten();
  const int64_t wokeUs = NowUs();
  mixer.Wake();
  ASSERT_TRUE(WaitFor([&] { return device.FramesWritten() > before; }, 300'000));
  int checks = 0;
  while (NowUs() < wokeUs + 350'000) {
    EXPECT_TRUE(device.Starting());
    EXPECT_EQ(device.FrameAtTime(NowUs() + 200'000), device.Position()) << "the clock's frame ran on while nothing was heard";
    ++checks;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(checks, 5);
  ASSERT_TRUE(WaitFor([&] { return !device.Starting(); }, 1'000'000));
  EXPECT_GE(NowUs() - wokeUs, 450'000);
  EXPECT_EQ(device.IdleStops(), 1u);
  device.Close();
}
}  // namespace
