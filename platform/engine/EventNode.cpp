/*
 * Hands out event nodes by index from chunks made on demand, and takes them back. Allocate reuses
 * the most recently freed slot first and only then a fresh index. Free and Clear raise the
 * generation of a used slot, and Resolve compares it with the one HandleOf stored.
 */
#include "platform/engine/EventNode.h"

#include <new>

NodeIndex EventPool::Allocate() {
  NodeIndex index;
  if (freeHead_ != kNilNode) {
    index = freeHead_;
    freeHead_ = Slot(index).next;
  } else {
    uint32_t c = nextFresh_ >> kChunkBits;
    if (c >= kMaxChunks) return kNilNode;
    if (c >= chunkCount_) {
      auto chunk = MakeZeroed<Chunk>();  // as Chunk{}: all zero
      if (!chunk) return kNilNode;
      chunks_[c] = std::move(chunk);
      chunkCount_ = c + 1;
    }
    index = nextFresh_++;
  }
  Chunk* chunk = ChunkOf(index);
  // The low 16 bits pick the slot and the rest the chunk: index 70000 is slot 4464 of chunk 1.
  uint32_t i = index & (kChunkSize - 1);
  chunk->nodes[i] = TEventNode{};
  chunk->used[i] = true;
  ++live_;
  return index;
}

void EventPool::Free(NodeIndex index) {
  Chunk* chunk = ChunkOf(index);
  if (index == kNilNode || !chunk) return;
  uint32_t i = index & (kChunkSize - 1);
  if (!chunk->used[i]) return;  // double free: ignore rather than corrupt the free list
  chunk->used[i] = false;
  ++chunk->generation[i];
  chunk->nodes[i] = TEventNode{};
  // The free list runs through the freed nodes' own next fields, so this must follow the zeroing.
  chunk->nodes[i].next = freeHead_;
  freeHead_ = index;
  --live_;
}

void EventPool::Clear() {
  for (uint32_t c = 0; c < chunkCount_; ++c) {
    Chunk& chunk = *chunks_[c];
    for (uint32_t i = 0; i < kChunkSize; ++i) {
      // Slots already free were bumped in Free. Generations are not reset, so old handles do not
      // match once the index is handed out again.
      if (chunk.used[i]) ++chunk.generation[i];
      chunk.used[i] = false;
    }
  }
  // Keep the chunks for the next song; hand out slots from the start again.
  nextFresh_ = 1;
  freeHead_ = kNilNode;
  live_ = 0;
}

EventHandle EventPool::HandleOf(NodeIndex index) const {
  Chunk* chunk = ChunkOf(index);
  if (index == kNilNode || !chunk) return {};
  return {index, chunk->generation[index & (kChunkSize - 1)]};
}

const TEventNode* EventPool::Resolve(EventHandle handle) const {
  Chunk* chunk = ChunkOf(handle.index);
  if (handle.index == kNilNode || !chunk) return nullptr;
  uint32_t i = handle.index & (kChunkSize - 1);
  if (!chunk->used[i] || chunk->generation[i] != handle.generation) return nullptr;
  return &chunk->nodes[i];
}

EventPool& Events() {
  static EventPool pool;
  return pool;
}
