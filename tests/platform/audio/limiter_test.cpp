// The output limiter: bit-transparent up to full scale, never past it, and
// back to unity gain after a loud stretch.
#include "platform/audio/AudioLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/AudioMixer.h"

namespace {
std::vector<float> Sine(int frames, float amplitude, double hz) {
  std::vector<float> s(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = float(amplitude * std::sin(2 * M_PI * hz * i / 44100));
  return s;
}

TEST(AudioLimiter, LeavesFullScaleUntouchedAndHoldsLouderPeaksBelowIt) {
  AudioLimiter lim;
  std::vector<float> quiet = Sine(4410, 1.0f, 441);
  quiet[10] = -1.0f;  // a 16-bit -32768 sample
  const std::vector<float> original = quiet;
  lim.Process(quiet.data(), 4410);
  EXPECT_EQ(quiet, original);
  EXPECT_EQ(lim.LimitedFrames(), 0u);

  // Three times full scale for a second, then quiet again.
  std::vector<float> loud = Sine(44100, 3.0f, 441);
  lim.Process(loud.data(), 44100);
  float peak = 0;
  for (float v : loud) peak = std::fmax(peak, std::fabs(v));
  EXPECT_LE(peak, AudioLimiter::kCeiling);
  EXPECT_GE(peak, AudioLimiter::kTarget);
  EXPECT_GT(lim.LimitedFrames(), 0u);
  EXPECT_LT(lim.Gain(), 0.4f);

  std::vector<float> after = Sine(2 * 44100, 0.5f, 441);
  lim.Process(after.data(), 2 * 44100);  // two seconds: far past the release time
  EXPECT_EQ(lim.Gain(), 1.0f);
  std::vector<float> tail = Sine(441, 0.5f, 441), tailOriginal = tail;
  lim.Process(tail.data(), 441);
  EXPECT_EQ(tail, tailOriginal);
}

TEST(AudioLimiter, TheMixerLimitsTheSumOfItsSources) {
  struct Loud : AudioSource {
    void Render(float* out, int frames, int64_t) override {
      for (int i = 0; i < 2 * frames; ++i) out[i] += 0.8f;
    }
  } a, b;
  AudioMixer mixer;
  mixer.AddSource(&a);
  mixer.AddSource(&b);
  std::vector<float> out(512);
  mixer.Render(out.data(), 256, 0);
  for (float v : out) ASSERT_LE(v, AudioLimiter::kCeiling);
  EXPECT_NEAR(out[0], AudioLimiter::kTarget, 1e-6);
}
}  // namespace
