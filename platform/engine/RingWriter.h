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
// holds its tick lock or the timing thread has been joined).
#pragma once
#include <cstdint>
#include <deque>

#include "platform/engine/CircBuf.h"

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

  size_t BacklogSize() const { return backlog_.size(); }
  uint64_t Dropped() const { return dropped_; }
  void Reset() {
    backlog_.clear();
    dropped_ = 0;
  }

private:
  static bool MustKeep(uint8_t kind) { return kind == kRingRecorded || kind == kRingSongEnd; }
  std::deque<TCircBufEntry> backlog_;  // timing thread (or window thread while no tick runs)
  uint64_t dropped_ = 0;
};
