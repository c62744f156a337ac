// The audio device layer: the mixer, the virtual device's capture and
// position, the null device paced by the clock, and the fall-back when no
// sound device opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/AlsaPcmDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/ui/Clock.h"

namespace {
// A source that writes its own frame numbers (scaled) into the left channel
// and a constant into the right, so frames can be traced through the stream.
class RampSource : public AudioSource {
public:
  explicit RampSource(float right) : right_(right) {}
  void Render(float* out, int frames, int64_t firstFrame) override {
    for (int i = 0; i < frames; ++i) {
      out[2 * i] += float(firstFrame + i) * 1e-6f;
      out[2 * i + 1] += right_;
    }
  }
private:
  float right_;
};

TEST(AudioMixer, SumsItsSourcesAndDropsARemovedOne) {
  AudioMixer mixer;
  RampSource a(0.25f), b(0.5f);
  EXPECT_TRUE(mixer.AddSource(&a));
  EXPECT_TRUE(mixer.AddSource(&b));
  EXPECT_FALSE(mixer.AddSource(&a));  // already in
  float out[8];
  mixer.Render(out, 4, 100);
  EXPECT_FLOAT_EQ(out[1], 0.75f);
  EXPECT_FLOAT_EQ(out[6], 2 * 103e-6f);
  EXPECT_TRUE(mixer.RemoveSource(&b));
  mixer.Render(out, 4, 104);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  EXPECT_EQ(mixer.SourceCount(), 1);

  int16_t pcm[3];
  const float f[3] = {1.5f, -2.0f, 0.5f};
  AudioMixer::ToInt16(f, pcm, 3);
  EXPECT_EQ(pcm[0], 32767);
  EXPECT_EQ(pcm[1], -32768);
  EXPECT_EQ(pcm[2], 16384);
}

TEST(VirtualAudioDevice, CapturesEveryFrameUpToTheClockAndFreezesWhilePaused) {
  VirtualClock clock(5'000'000);
  AudioMixer mixer;
  RampSource src(0.0f);
  mixer.AddSource(&src);
  VirtualAudioDevice dev;
  ASSERT_TRUE(dev.Open(&mixer, nullptr));
  clock.AdvanceUs(10'000);  // 441 frames
  EXPECT_EQ(dev.Pump(clock.Us()), 441);
  EXPECT_EQ(dev.Position(), 441);
  EXPECT_EQ(dev.FrameAtTime(clock.Us() + 1'000'000), 441 + 44100);
  clock.AdvanceUs(1'000'000);
  dev.Pump(clock.Us());
  EXPECT_EQ(dev.Position(), 44541);
  dev.SetPaused(true);
  clock.AdvanceUs(500'000);
  EXPECT_EQ(dev.Pump(clock.Us()), 0);
  EXPECT_EQ(dev.Position(), 44541);
  dev.SetPaused(false);  // continues where it stopped: nothing skipped
  clock.AdvanceUs(10'000);
  dev.Pump(clock.Us());
  EXPECT_EQ(dev.Position(), 44541 + 441);
  const auto& pcm = dev.Captured();
  ASSERT_EQ(pcm.size(), size_t(dev.Position()) * 2);
  for (int64_t f : {0, 440, 441, 44540, 44541, 44981}) EXPECT_FLOAT_EQ(pcm[size_t(f) * 2], float(f) * 1e-6f) << f;
  EXPECT_EQ(FramesInUs(-1), -1);  // before the open time
}

TEST(NullAudioDevice, RendersAtThePaceOfTheClock) {
  VirtualClock clock(5'000'000);
  AudioMixer mixer;
  RampSource src(0.0f);
  mixer.AddSource(&src);
  NullAudioDevice dev;
  ASSERT_TRUE(dev.Open(&mixer, nullptr));
  auto waitFor = [&](int64_t frames) {
    for (int i = 0; i < 2000 && dev.Position() < frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return dev.Position();
  };
  clock.AdvanceUs(100'000);  // 4410 frames: 17 whole periods of 256
  EXPECT_EQ(waitFor(4352), 4352);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(dev.Position(), 4352);  // never ahead of the clock
  dev.SetPaused(true);
  clock.AdvanceUs(100'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(dev.Position(), 4352);
  dev.SetPaused(false);
  clock.AdvanceUs(100'000);
  EXPECT_EQ(waitFor(8704), 8704);
  dev.Close();
  EXPECT_FALSE(dev.IsOpen());
}

TEST(AudioOutput, FallsBackToTheNullDeviceWithOneNotice) {
  AudioOutput& out = AudioOutput::Shared();
  out.ResetForTests();
  int notices = 0;
  out.SetNoticeSink([&](int id, const std::string& text) {
    ++notices;
    EXPECT_EQ(id, kNoticeNoSoundDevice);
    EXPECT_NE(text.find("no_such_keyfolio_device"), std::string::npos);
  });
  out.SetAlsaDeviceName("no_such_keyfolio_device");
  ASSERT_TRUE(out.EnsureOpen());
  ASSERT_NE(out.Device(), nullptr);
  EXPECT_STREQ(out.Device()->Kind(), "null");
  out.Close();
  ASSERT_TRUE(out.EnsureOpen());
  EXPECT_EQ(notices, 1);
  out.ResetForTests();
}

TEST(AlsaPcmDevice, AMissingDeviceFailsCleanly) {
  AudioMixer mixer;
  AlsaPcmDevice dev("no_such_keyfolio_device");
  std::string error;
  EXPECT_FALSE(dev.Open(&mixer, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_EQ(dev.Position(), 0);
}

// The stream is robust (about 90 ms, which a loaded desktop does not starve)
// unless a MIDI input is open with thru on: then a few short periods, so a
// key is heard within about 20 ms.
TEST(OutputBuffer, SmallOnlyWhileALiveInputPlaysThrough) {
  struct Case {
    bool input, thru;
    OutputBuffer want;
  } cases[] = {
      {false, false, kRobustOutputBuffer},
      {false, true, kRobustOutputBuffer},
      {true, false, kRobustOutputBuffer},
      {true, true, kLiveOutputBuffer},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputBufferFor(c.input, c.thru), c.want) << "input " << c.input << " thru " << c.thru;
  const auto ms = [](OutputBuffer b) { return b.Frames() * 1000.0 / AudioDevice::kRate; };
  EXPECT_GE(ms(kRobustOutputBuffer), 80.0);
  EXPECT_LE(ms(kLiveOutputBuffer), 20.0);
  EXPECT_GE(kLiveOutputBuffer.periods, 2);
}
}  // namespace
