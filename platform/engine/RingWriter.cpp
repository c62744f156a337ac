#include "platform/engine/RingWriter.h"

#include "platform/engine/ThreadRole.h"

void RingWriter::PopFront() {
  head_ = (head_ + 1) % kMaxBacklog;
  size_.store(size_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

bool RingWriter::PushBack(const TCircBufEntry& e) {
  size_t n = size_.load(std::memory_order_relaxed);
  if (n >= kMaxBacklog) return false;
  backlog_[(head_ + n) % kMaxBacklog] = e;
  size_.store(n + 1, std::memory_order_relaxed);
  return true;
}

bool RingWriter::Write(TCircBuf* ring, const TCircBufEntry& e) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!ring) return false;
  if (Empty() && ring->TryPush(e)) return true;
  if (MustKeep(e.kind) && PushBack(e)) return true;
  dropped_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void RingWriter::FlushBacklog(TCircBuf* ring) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!ring) return;
  uint32_t gen = CurrentLoadGeneration();
  while (!Empty()) {
    const TCircBufEntry& e = Front();
    if (e.loadGeneration != gen) {  // an older song's: the program would ignore it
      PopFront();
      continue;
    }
    if (!ring->TryPush(e)) break;
    PopFront();
  }
}

void RingWriter::Compact(TCircBuf* ring) {
  if (!ring) return;
  uint32_t gen = CurrentLoadGeneration();
  // Kept entries go to the back of the backlog in order (the ring's first,
  // then the backlog's own), then as many as fit into the ring.
  size_t old = size_.load(std::memory_order_relaxed);
  while (!ring->Empty()) {
    TCircBufEntry e = ring->Front();
    ring->Pop();
    if (e.kind == kRingRecorded && e.loadGeneration == gen && !PushBack(e)) dropped_.fetch_add(1);
  }
  for (size_t i = 0; i < old; ++i) {
    TCircBufEntry e = Front();
    PopFront();
    if (e.kind == kRingRecorded && e.loadGeneration == gen && !PushBack(e)) dropped_.fetch_add(1);
  }
  while (!Empty() && ring->TryPush(Front())) PopFront();
}
