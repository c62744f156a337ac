// The output's position at the DAC: the (time, frame) pair the device thread
// takes after every write, and the extrapolation readers make from it.
//
// The pair is published under a sequence counter (odd while a write is under
// way), so a reader on another thread never combines the time of one
// snapshot with the frame of another. The frame is kept monotonic: a delay
// that grows (the device refilled its buffer) never moves it back.
//
// Threads: Publish on one thread at a time (the device thread; Reset before
// it starts); Position and FrameAtTime on any thread, without locks.
#pragma once
#include <atomic>
#include <cstdint>

class DacPosition {
public:
  // The frame at the DAC from the frames written and the device's delay
  // (clamped to 0..written), never before `previous`.
  static int64_t DacFrame(int64_t written, int64_t delay, int64_t previous);

  // Back to frame 0 at `nowUs`, not advancing.
  void Reset(int64_t nowUs);
  // A new snapshot: `frame` is at the DAC at `nowUs`. `advancing` false
  // (paused, starved) freezes FrameAtTime at the frame.
  void Publish(int64_t nowUs, int64_t frame, bool advancing);
  // Only the advancing flag (pause, underrun) with the last pair kept.
  void SetAdvancing(bool advancing);

  int64_t Position() const;
  // The frame at the DAC at `timeUs`, extrapolated from the last snapshot at
  // 44.1 kHz while advancing.
  int64_t FrameAtTime(int64_t timeUs) const;

private:
  struct Snap {
    int64_t us, frame;
    bool advancing;
  };
  Snap Read() const;
  std::atomic<uint32_t> seq_{0};
  std::atomic<int64_t> us_{0};
  std::atomic<int64_t> frame_{0};
  std::atomic<bool> advancing_{false};
};
