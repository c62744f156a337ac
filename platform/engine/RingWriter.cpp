#include "platform/engine/RingWriter.h"

#include <vector>

#include "platform/engine/ThreadRole.h"

bool RingWriter::Write(TCircBuf* ring, const TCircBufEntry& e) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!ring) return false;
  if (backlog_.empty() && ring->TryPush(e)) return true;
  if (MustKeep(e.kind) && backlog_.size() < kMaxBacklog) {
    backlog_.push_back(e);
    return true;
  }
  ++dropped_;
  return false;
}

void RingWriter::FlushBacklog(TCircBuf* ring) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!ring) return;
  uint32_t gen = CurrentLoadGeneration();
  while (!backlog_.empty()) {
    const TCircBufEntry& e = backlog_.front();
    if (e.loadGeneration != gen) {  // an older song's: the program would ignore it
      backlog_.pop_front();
      continue;
    }
    if (!ring->TryPush(e)) break;
    backlog_.pop_front();
  }
}

void RingWriter::Compact(TCircBuf* ring) {
  if (!ring) return;
  uint32_t gen = CurrentLoadGeneration();
  std::vector<TCircBufEntry> keep;
  while (!ring->Empty()) {
    TCircBufEntry e = ring->Front();
    ring->Pop();
    if (e.kind == kRingRecorded && e.loadGeneration == gen) keep.push_back(e);
  }
  for (const TCircBufEntry& e : backlog_)
    if (e.kind == kRingRecorded && e.loadGeneration == gen) keep.push_back(e);
  backlog_.clear();
  for (const TCircBufEntry& e : keep)
    if (!ring->TryPush(e)) backlog_.push_back(e);
}
