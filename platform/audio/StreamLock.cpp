/*
 * Keeps one (time, frame) pair and its active flag consistent between several writers and readers.
 * Each writer claims the counter in BeginWrite and releases it in EndWrite. Get repeats its loads
 * until the counter is even and unchanged, and FrameAt extrapolates from that pair.
 */
#include "platform/audio/StreamLock.h"

#include <thread>

#include "platform/audio/AudioDevice.h"

uint32_t StreamLock::BeginWrite() {
  for (;;) {
    uint32_t s = seq_.load(std::memory_order_relaxed);
    // From 4 the counter goes to 5, which is returned, and EndWrite stores 6. A second writer that
    // meets 5 yields and tries again.
    if ((s & 1) == 0 && seq_.compare_exchange_weak(s, s + 1, std::memory_order_acquire)) return s + 1;
    std::this_thread::yield();
  }
}

void StreamLock::Set(int64_t timeUs, int64_t frame) {
  uint32_t w = BeginWrite();
  // Release on each field: a reader that takes one also sees the odd counter.
  us_.store(timeUs, std::memory_order_release);
  frame_.store(frame, std::memory_order_release);
  active_.store(true, std::memory_order_release);
  EndWrite(w);
}

void StreamLock::Clear() {
  uint32_t w = BeginWrite();
  active_.store(false, std::memory_order_release);
  EndWrite(w);
}

void StreamLock::Shift(int64_t deltaUs) {
  uint32_t w = BeginWrite();
  // Tested inside the write section, so a Clear or Set cannot come between the test and the store.
  if (active_.load(std::memory_order_relaxed))
    us_.store(us_.load(std::memory_order_relaxed) + deltaUs, std::memory_order_release);
  EndWrite(w);
}

bool StreamLock::Get(int64_t* timeUs, int64_t* frame) const {
  for (;;) {
    uint32_t before = seq_.load(std::memory_order_acquire);
    bool active = active_.load(std::memory_order_acquire);
    int64_t us = us_.load(std::memory_order_acquire);
    int64_t f = frame_.load(std::memory_order_acquire);
    // The outputs are written only after this check, so a torn pair never reaches the caller.
    if ((before & 1) != 0 || seq_.load(std::memory_order_relaxed) != before) {
      std::this_thread::yield();
      continue;
    }
    if (!active) return false;
    *timeUs = us;
    *frame = f;
    return true;
  }
}

bool StreamLock::FrameAt(int64_t timeUs, int64_t* frame) const {
  int64_t us = 0, f = 0;
  if (!Get(&us, &f)) return false;
  *frame = f + FramesInUs(timeUs - us);
  return true;
}
