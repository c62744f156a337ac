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
// Threads: Set/Clear on the window thread, Shift on the engine's timing
// thread (writers take the sequence counter by compare-and-swap, never a
// lock); FrameAt on any thread (never reads a pair torn).
#pragma once
#include <atomic>
#include <cstdint>

class StreamLock {
public:
  void Set(int64_t timeUs, int64_t frame);
  void Clear();
  // Moves the map `deltaUs` later in time (the same frame now belongs to a
  // later time): the engine's clock shifted by as much keeps every note on
  // its frame. Nothing without a map.
  void Shift(int64_t deltaUs);
  bool Active() const { return active_.load(std::memory_order_acquire); }
  // The frame of `timeUs` on the map; false (frame untouched) when no map is set.
  bool FrameAt(int64_t timeUs, int64_t* frame) const;
  // The map's (time, frame) pair; false when none is set.
  bool Get(int64_t* timeUs, int64_t* frame) const;

private:
  uint32_t BeginWrite();
  void EndWrite(uint32_t odd) { seq_.store(odd + 1, std::memory_order_release); }
  std::atomic<uint32_t> seq_{0};
  std::atomic<bool> active_{false};
  std::atomic<int64_t> us_{0};
  std::atomic<int64_t> frame_{0};
};
