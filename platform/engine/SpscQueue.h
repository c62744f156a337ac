// A bounded single-producer single-consumer queue.
//
// The producer owns `write_`, the consumer owns `read_`; each publishes its
// index with release order and reads the other's with acquire order, so an
// element is fully written before the consumer can see it. Never overwrites:
// TryPush fails when the queue is full. Capacity must be a power of two.
//
// Threads: exactly one producer thread and one consumer thread at a time
// (callers with several producers serialise them with their own mutex).
//
// Plain records are held in the system's zeroed pages (ZeroedArray.h): a
// page is first touched by the producer that first writes there, not all at
// construction (a slot is always written before it is read).
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

#include "platform/engine/ZeroedArray.h"

template <class T, size_t Capacity>
class SpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
  SpscQueue() : slots_(NewSlots()) {}
  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  // Producer. False when full (nothing is written).
  bool TryPush(const T& v) {
    size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= Capacity) return false;
    slots_[w & (Capacity - 1)] = v;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }

  // Consumer. The oldest element, or nullptr when empty; valid until Pop.
  T* Front() {
    size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[r & (Capacity - 1)];
  }
  void Pop() { read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  bool TryPop(T& out) {
    T* f = Front();
    if (!f) return false;
    out = *f;
    Pop();
    return true;
  }

  // Producer side: true when TryPush would fail.
  bool Full() const { return write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire) >= Capacity; }
  // Either side; exact only on the consumer side when the producer is idle.
  bool Empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
  }
  // Elements pushed so far (producer's count) and taken so far (consumer's).
  size_t Pushed() const { return write_.load(std::memory_order_acquire); }
  size_t Popped() const { return read_.load(std::memory_order_acquire); }

private:
  struct Release {
    void operator()(T* p) const {
      if constexpr (kZeroedArrayFits<T>) ZeroedFree()(p);
      else delete[] p;
    }
  };
  static T* NewSlots() {
    if constexpr (kZeroedArrayFits<T>) {
      T* p = MakeZeroedArray<T>(Capacity).release();
      if (!p) throw std::bad_alloc();
      return p;
    } else {
      return new T[Capacity];
    }
  }
  std::unique_ptr<T[], Release> slots_;
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};
