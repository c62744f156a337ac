/*
 * Turns written frames and device delay into a DAC position and shares it between threads. Publish
 * makes the counter odd, stores the fields and makes it even again. Read retries until it finds
 * the same even value before and after its loads, and Position and FrameAtTime work from that
 * snapshot.
 */
#include "platform/audio/DacPosition.h"

#include <algorithm>
#include <thread>

#include "platform/audio/AudioDevice.h"

int64_t DacPosition::DacFrame(int64_t written, int64_t delay, int64_t previous) {
  // With 1000 frames written, a delay of 300 gives 700 and a delay of 1200 gives 0; a `previous`
  // of 750 then wins over either.
  int64_t dac = std::clamp<int64_t>(written - delay, 0, std::max<int64_t>(written, 0));
  return std::max(dac, previous);
}

void DacPosition::Reset(int64_t nowUs) {
  seq_.store(0, std::memory_order_relaxed);
  us_.store(nowUs, std::memory_order_relaxed);
  frame_.store(0, std::memory_order_relaxed);
  advancing_.store(false, std::memory_order_release);
}

void DacPosition::Publish(int64_t nowUs, int64_t frame, bool advancing) {
  uint32_t s = seq_.load(std::memory_order_relaxed);
  seq_.store(s + 1, std::memory_order_relaxed);
  // Release on each field: a reader that takes one also sees the odd counter.
  us_.store(nowUs, std::memory_order_release);
  frame_.store(frame, std::memory_order_release);
  advancing_.store(advancing, std::memory_order_release);
  seq_.store(s + 2, std::memory_order_release);
}

void DacPosition::SetAdvancing(bool advancing) {
  // Reading and publishing are two steps, so this belongs on the publishing thread: a Publish in
  // between would be overwritten by the older pair.
  Snap s = Read();
  Publish(s.us, s.frame, advancing);
}

DacPosition::Snap DacPosition::Read() const {
  for (;;) {
    uint32_t before = seq_.load(std::memory_order_acquire);
    Snap s{us_.load(std::memory_order_acquire), frame_.load(std::memory_order_acquire),
           advancing_.load(std::memory_order_acquire)};
    if ((before & 1) == 0 && seq_.load(std::memory_order_relaxed) == before) return s;
    std::this_thread::yield();
  }
}

int64_t DacPosition::Position() const { return Read().frame; }

int64_t DacPosition::FrameAtTime(int64_t timeUs) const {
  Snap s = Read();
  return s.advancing ? s.frame + FramesInUs(timeUs - s.us) : s.frame;
}
