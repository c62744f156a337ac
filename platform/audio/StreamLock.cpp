#include "platform/audio/StreamLock.h"

#include <thread>

#include "platform/audio/AudioDevice.h"

void StreamLock::Set(int64_t timeUs, int64_t frame) {
  uint32_t s = seq_.load(std::memory_order_relaxed);
  seq_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  us_.store(timeUs, std::memory_order_relaxed);
  frame_.store(frame, std::memory_order_relaxed);
  active_.store(true, std::memory_order_relaxed);
  seq_.store(s + 2, std::memory_order_release);
}

void StreamLock::Clear() {
  uint32_t s = seq_.load(std::memory_order_relaxed);
  seq_.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  active_.store(false, std::memory_order_relaxed);
  seq_.store(s + 2, std::memory_order_release);
}

bool StreamLock::FrameAt(int64_t timeUs, int64_t* frame) const {
  for (;;) {
    uint32_t before = seq_.load(std::memory_order_acquire);
    bool active = active_.load(std::memory_order_relaxed);
    int64_t us = us_.load(std::memory_order_relaxed);
    int64_t f = frame_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) != 0 || seq_.load(std::memory_order_relaxed) != before) {
      std::this_thread::yield();
      continue;
    }
    if (!active) return false;
    *frame = f + FramesInUs(timeUs - us);
    return true;
  }
}
