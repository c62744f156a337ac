// The event ring: the engine reports what it played, the window drains it.
//
// Single producer (the engine thread), single consumer (the window thread).
// Indexes are 1-based (1..1000); each side writes only its own index: the
// producer publishes an entry with a release store of WriteIndex, the consumer
// frees it with a release store of ReadIndex. The ring never overwrites an
// unread entry: TryPush fails when it is full, and the producer decides what
// to keep (song end and recorded input must never be dropped).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/engine/EventNode.h"

// Entry kinds.
enum : uint8_t {
  kRingRecorded = 1,  // recorded input event
  kRingTempo = 2,     // tempo in bpm
  kRingPosition = 3,  // position changed
  kRingSongEnd = 6,
  kRingUser5 = 7,     // WM_USER+5 to the main window (no receiver acts on it)
  kRingNothing = 8,
  kRingThruNote = 9,  // a note sounded (thru / immediate): packed message
  kRingSongNote = 12, // a song note on (or off): names its event
};

struct TCircBufEntry {
  uint8_t kind = 0;
  int64_t due = 0;      // ms on NowMs(); 0 = due at once
  uint16_t word = 0;    // kinds 9, 12: low byte track, high byte 1 = note-off; kind 1: tick bits 0..15
  uint32_t value = 0;   // kind 1: status | Data1<<8 | Data2<<16 | tick bits 16..23 <<24;
                        // kind 2: bpm; kind 9: packed message; kind 12: node index
  uint32_t extra = 0;   // kind 12: the node's pool generation (stale check)
  uint32_t loadGeneration = 0;  // song load the entry belongs to

  // For kind 12: the event it names (stale after a reload).
  EventHandle Handle() const { return {value, extra}; }
};

struct TCircBuf {
  static constexpr int32_t kEntries = 1000;

  std::array<TCircBufEntry, kEntries> entries{};
  std::atomic<int32_t> WriteIndex{1};
  std::atomic<int32_t> ReadIndex{1};

  static constexpr int32_t NextIndex(int32_t i) { return i >= kEntries ? 1 : i + 1; }

  // Producer side. False when the ring is full (the entry is not written).
  bool TryPush(const TCircBufEntry& e);
  // Producer side: number of free places (one place is always left empty).
  int32_t FreePlaces() const;

  // Consumer side.
  bool Empty() const;
  // The oldest unread entry; only valid when !Empty().
  const TCircBufEntry& Front() const;
  void Pop();
  // Drops every unread entry (stop and song load).
  void Flush();
};

// The drain rule: while the ring holds entries, take them one by one; while
// the engine plays (`playing`), an entry whose due time is non-zero and still
// in the future (`nowMs` below it) stops the drain until a later call.
// Returns the number of entries taken.
int DrainRing(TCircBuf& ring, bool playing, int64_t nowMs,
              const std::function<void(const TCircBufEntry&)>& act);

// The load generation stamped on every entry the engine writes; the program
// bumps it at every song load so that late entries of an old song are ignored.
uint32_t CurrentLoadGeneration();
void BumpLoadGeneration();
