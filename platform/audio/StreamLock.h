// A fixed map from engine time to stream frames while a song's wave plays.
//
// Without it the synthesizer stamps each MIDI message with the frame at the
// DAC at its due time, extrapolated from the device's last (time, frame)
// snapshot: that moves with every period the device writes, so MIDI wanders
// a few milliseconds against the wave. With it, time t goes to frame
// `frame + (t - timeUs) x 44.1 kHz` exactly, and the wave starts at the frame
// of the song's start time on that same map: both are placed in the one
// mixed stream by frame number, whatever the device or the thread timing.
//
// Threads: Set/Clear on the window thread; FrameAt on any thread (the pair
// is published under a sequence counter, never read torn).
#pragma once
#include <atomic>
#include <cstdint>

class StreamLock {
public:
  void Set(int64_t timeUs, int64_t frame);
  void Clear();
  bool Active() const { return active_.load(std::memory_order_acquire); }
  // The frame of `timeUs` on the map; false (frame untouched) when no map is set.
  bool FrameAt(int64_t timeUs, int64_t* frame) const;

private:
  std::atomic<uint32_t> seq_{0};
  std::atomic<bool> active_{false};
  std::atomic<int64_t> us_{0};
  std::atomic<int64_t> frame_{0};
};
