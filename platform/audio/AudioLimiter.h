// The output stream's peak limiter: keeps the mixed stream below full scale,
// so the synthesizer can play louder than the loudest General MIDI sounds
// would allow without clipping.
//
// Up to full scale it is transparent (gain exactly 1, samples unchanged: a
// full-scale wave file plays bit for bit). A frame that would pass full
// scale lowers the gain at once so that its peak sits at kTarget (no
// overshoot, so nothing clips); the gain then comes back towards 1 with a
// release time of about 80 ms.
//
// Threads: one; the mixer's render (audio) thread.
#pragma once
#include <cstdint>

class AudioLimiter {
public:
  static constexpr float kCeiling = 1.0f;  // above this a sample would clip
  static constexpr float kTarget = 0.98f;  // where a limited peak goes: -0.18 dBFS

  // Limits `frames` interleaved stereo frames in place.
  void Process(float* stereo, int frames);
  float Gain() const { return gain_; }
  // Frames that were lowered since the start (for measurement).
  uint64_t LimitedFrames() const { return limited_; }
  void Reset() { gain_ = 1.0f; }

private:
  float gain_ = 1.0f;
  uint64_t limited_ = 0;
};
