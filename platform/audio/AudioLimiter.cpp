#include "platform/audio/AudioLimiter.h"

#include <cmath>

namespace {
// Per-frame approach of the gain to 1: 1 - exp(-1 / (0.08 s x 44.1 kHz)).
constexpr float kRelease = 2.83e-4f;
}  // namespace

void AudioLimiter::Process(float* s, int frames) {
  // The gain's distance below 1 decays; kept as a distance so that it does
  // not stall short of 1 in float arithmetic.
  float cut = 1.0f - gain_;
  for (int i = 0; i < frames; ++i, s += 2) {
    const float peak = std::fmax(std::fabs(s[0]), std::fabs(s[1]));
    if (cut > 0.0f) {
      cut *= 1.0f - kRelease;
      if (cut < 1e-5f) cut = 0.0f;  // under a third of a 16-bit step at full scale
    }
    if (peak * (1.0f - cut) > kCeiling) {
      cut = 1.0f - kTarget / peak;
      ++limited_;
    }
    if (cut > 0.0f) {
      const float g = 1.0f - cut;
      s[0] *= g;
      s[1] *= g;
    }
  }
  gain_ = 1.0f - cut;
}
