// The program's millisecond clock and the engine's time source.
//
// NowMs() is 64-bit and monotonic (steady_clock), so it never wraps during a
// run. Tests replace it with a virtual clock so that playback, waits and the
// event pump give the same result every run, faster than real time.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary start point; monotonic, signed 64-bit.
int64_t NowMs();
// Microseconds on the same clock (engine timing, benchmarks).
int64_t NowUs();

// A virtual clock: time moves only when a test advances it. Installing one
// makes NowMs()/NowUs() read it; Uninstall (or the destructor) restores the
// real clock. Thread-safe: the engine thread may read while a test advances.
class VirtualClock {
public:
  explicit VirtualClock(int64_t startUs = 1'000'000);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  void AdvanceMs(int64_t ms) { AdvanceUs(ms * 1000); }
  void AdvanceUs(int64_t us) { nowUs_.fetch_add(us, std::memory_order_acq_rel); }
  void SetUs(int64_t us) { nowUs_.store(us, std::memory_order_release); }
  int64_t Us() const { return nowUs_.load(std::memory_order_acquire); }

private:
  std::atomic<int64_t> nowUs_;
};

// True while a VirtualClock is installed.
bool VirtualClockActive();
