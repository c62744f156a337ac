// A field shared by the engine thread and the window thread.
//
// Every access is std::memory_order_relaxed: each such field is an independent
// value (a flag, a count, a position). Anything that must be seen in order with
// other data travels through the event ring (acquire/release) or the engine's
// request mailbox instead.
#pragma once
#include <atomic>

template <class T>
class Relaxed {
public:
  constexpr Relaxed() noexcept : v_(T{}) {}
  constexpr Relaxed(T v) noexcept : v_(v) {}
  Relaxed(const Relaxed& o) noexcept : v_(o.load()) {}
  Relaxed& operator=(const Relaxed& o) noexcept { store(o.load()); return *this; }

  T load() const noexcept { return v_.load(std::memory_order_relaxed); }
  void store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
  // For the sequence-counted groups (the tempo segment): a reader that sees a
  // released field also sees the counter the writer set before it.
  T load_acquire() const noexcept { return v_.load(std::memory_order_acquire); }
  void store_release(T v) noexcept { v_.store(v, std::memory_order_release); }
  T exchange(T v) noexcept { return v_.exchange(v, std::memory_order_relaxed); }
  // Stores `desired` only when the value is `expected`; else `expected` := the value.
  bool compare_exchange(T& expected, T desired) noexcept {
    return v_.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
  }
  operator T() const noexcept { return load(); }
  Relaxed& operator=(T v) noexcept { store(v); return *this; }

private:
  std::atomic<T> v_;
};
