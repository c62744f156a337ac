// The engine's side of the event ring: writes entries, never overwrites.
//
// When the ring is full, entries that must not be lost (recorded input, kind
// 1, and the song end, kind 6) wait in a backlog that is written first on
// the next tick; display entries (tempo, position, notes) are dropped and
// counted. While the backlog holds entries, new ones queue behind it, so the
// program still sees kept entries in order.
//
// Threads: Write/FlushBacklog run on the timing thread (checked). Compact
// runs on the window thread, and only while no tick can run (the engine
// holds its tick lock or the timing thread has been joined). The backlog is
// allocated once, on the thread that makes the writer: the timing thread
// never allocates here. Its pages are the system's zeroed ones, written for
// the first time only where a backlog first grows (the window having left
// the ring full): 4 MB at every start for a backlog that is seldom used. BacklogSize and Dropped may be read from any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/engine/CircBuf.h"
#include "platform/engine/ZeroedArray.h"

class RingWriter {
public:
  static constexpr size_t kMaxBacklog = 1u << 17;

  // Timing thread. Returns false when the entry was dropped.
  bool Write(TCircBuf* ring, const TCircBufEntry& e);
  // Timing thread: moves backlog entries into the ring while it has room;
  // entries of an older load generation are discarded.
  void FlushBacklog(TCircBuf* ring);

  // Window thread, no tick running: drops every unread entry except
  // recorded input of the current load generation (the take keeps its last
  // notes when playback stops), which stays in order. Acts as both sides of
  // the ring, which is safe only because no tick runs.
  void Compact(TCircBuf* ring);

  size_t BacklogSize() const { return size_.load(std::memory_order_relaxed); }
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  void Reset() {
    head_ = 0;
    size_.store(0, std::memory_order_relaxed);
    dropped_.store(0, std::memory_order_relaxed);
  }

private:
  static bool MustKeep(uint8_t kind) { return kind == kRingRecorded || kind == kRingSongEnd; }
  bool Empty() const { return size_.load(std::memory_order_relaxed) == 0; }
  TCircBufEntry& Front() { return backlog_[head_]; }
  void PopFront();
  bool PushBack(const TCircBufEntry& e);

  // A ring of kMaxBacklog entries: head_ the oldest, size_ how many.
  ZeroedArray<TCircBufEntry> backlog_ = NewBacklog();
  static ZeroedArray<TCircBufEntry> NewBacklog() {
    auto b = MakeZeroedArray<TCircBufEntry>(kMaxBacklog);
    if (!b) throw std::bad_alloc();
    return b;
  }
  size_t head_ = 0;
  // Read by the window thread (diagnostics): away from the tick's hot data.
  alignas(64) std::atomic<size_t> size_{0};
  std::atomic<uint64_t> dropped_{0};
};
