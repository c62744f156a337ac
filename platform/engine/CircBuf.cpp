/*
 * Passes entries from one thread to another without a lock. TryPush fills a place and then
 * publishes it through WriteIndex, while DrainRing looks at the front entry, decides whether it is
 * due, and pops it before acting on it. The load generation is a counter outside the ring,
 * compared as each entry is taken.
 */
#include "platform/engine/CircBuf.h"

bool TCircBuf::TryPush(const TCircBufEntry& e) {
  int32_t w = WriteIndex.load(std::memory_order_relaxed);  // only we write it
  int32_t next = NextIndex(w);
  if (next == ReadIndex.load(std::memory_order_acquire)) return false;  // full
  entries[w - 1] = e;
  WriteIndex.store(next, std::memory_order_release);
  return true;
}

int32_t TCircBuf::FreePlaces() const {
  int32_t w = WriteIndex.load(std::memory_order_relaxed);
  int32_t r = ReadIndex.load(std::memory_order_acquire);
  // Adding kEntries keeps the difference from going negative after a wrap: with w = 3 and r = 998,
  // five entries are used and 994 places are free.
  int32_t used = (w - r + kEntries) % kEntries;
  return kEntries - 1 - used;
}

bool TCircBuf::Empty() const {
  return ReadIndex.load(std::memory_order_relaxed) == WriteIndex.load(std::memory_order_acquire);
}

const TCircBufEntry& TCircBuf::Front() const {
  return entries[ReadIndex.load(std::memory_order_relaxed) - 1];
}

void TCircBuf::Pop() {
  int32_t r = ReadIndex.load(std::memory_order_relaxed);
  ReadIndex.store(NextIndex(r), std::memory_order_release);
}

void TCircBuf::Flush() {
  ReadIndex.store(WriteIndex.load(std::memory_order_acquire), std::memory_order_release);
}

int DrainRing(TCircBuf& ring, bool playing, int64_t nowMs,
              const std::function<void(const TCircBufEntry&)>& act) {
  int taken = 0;
  while (!ring.Empty()) {
    // Copy first: the producer may reuse the place once we pop it.
    TCircBufEntry e = ring.Front();
    // Leaving before Pop keeps the entry in front for the next call; entries behind it wait too,
    // even those already due.
    if (playing && e.due != 0 && e.due > nowMs) break;
    ring.Pop();
    ++taken;
    if (e.loadGeneration != CurrentLoadGeneration()) continue;  // an older song's
    act(e);
  }
  return taken;
}

namespace {
std::atomic<uint32_t> gLoadGeneration{1};
}

uint32_t CurrentLoadGeneration() { return gLoadGeneration.load(std::memory_order_acquire); }
void BumpLoadGeneration() { gLoadGeneration.fetch_add(1, std::memory_order_acq_rel); }
