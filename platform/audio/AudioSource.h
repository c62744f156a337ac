// Something that renders into the mixed output stream (the built-in
// synthesizer, later the wave player).
//
// Threads: Render runs on the audio device's thread only (or the thread that
// pumps a virtual device). A source must not block there.
#pragma once
#include <cstdint>

class AudioSource {
public:
  virtual ~AudioSource() = default;
  // Adds `frames` stereo frames (interleaved float L R, full scale 1.0) into
  // `out`, which already holds the sum of the sources rendered before it.
  // `firstFrame` is the stream frame of out[0]; consecutive calls continue
  // where the last one ended unless the device was replaced (then the frame
  // numbers start again, from 0).
  virtual void Render(float* out, int frames, int64_t firstFrame) = 0;
};
