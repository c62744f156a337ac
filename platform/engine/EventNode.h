// Song event nodes and the pool that owns them.
//
// TEventNode keeps its 12-byte layout: `next` is a 32-bit pool index, not a
// pointer (index 0 is nil). Nodes live in fixed chunks that never move, so the
// engine thread and the views may hold indexes or references while the model
// allocates more. Each slot carries a generation, bumped when the slot is
// freed, so a handle (index + generation) taken before a reload is detectably
// stale afterwards.
//
// Threads: allocation and freeing happen on the window thread only. The
// engine thread reads nodes it was handed (AssignTrackPointer publishes them
// with release order); it never allocates.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/engine/ZeroedArray.h"

using NodeIndex = uint32_t;
inline constexpr NodeIndex kNilNode = 0;

struct TEventNode {
  NodeIndex next;     // next event of the same track; kNilNode at the end
  uint8_t status;     // 0x80..0xEF channel status, or 127 lyric/text (126/125 reserved)
  uint8_t Data1;
  uint8_t Data2;
  uint8_t tickHigh;   // bits 16..23 of the tick
  uint16_t tickLow;   // bits 0..15 of the tick
  uint16_t word;      // note-on: duration in ticks; lyric/text: lyric slot number

  int32_t Tick() const { return (int32_t(tickHigh) << 16) | tickLow; }
  // Stores the low 24 bits; callers reject ticks past kMaxTick before this.
  void SetTick(int32_t tick) {
    tickHigh = uint8_t((uint32_t(tick) >> 16) & 0xFF);
    tickLow = uint16_t(uint32_t(tick) & 0xFFFF);
  }
};
static_assert(sizeof(TEventNode) == 12, "TEventNode is a 12-byte record");

inline constexpr int32_t kMaxTick = 0xFFFFFF;  // 16,777,215

// A reference to a node that survives a reload as detectably stale.
struct EventHandle {
  NodeIndex index = kNilNode;
  uint32_t generation = 0;
  bool operator==(const EventHandle&) const = default;
};

class EventPool {
public:
  static constexpr uint32_t kChunkBits = 16;
  static constexpr uint32_t kChunkSize = 1u << kChunkBits;  // nodes per chunk
  static constexpr uint32_t kMaxChunks = 512;               // 33.5 million nodes

  EventPool() = default;
  EventPool(const EventPool&) = delete;
  EventPool& operator=(const EventPool&) = delete;

  // A zero-filled node, or kNilNode when memory runs out.
  NodeIndex Allocate();
  // Returns the node to the free list and makes its handles stale. Freeing nil is a no-op.
  void Free(NodeIndex index);
  // Frees every node (a new song). All handles become stale.
  void Clear();

  TEventNode& operator[](NodeIndex index) { return Slot(index); }
  const TEventNode& operator[](NodeIndex index) const { return const_cast<EventPool*>(this)->Slot(index); }

  EventHandle HandleOf(NodeIndex index) const;
  // The node a handle names, or nullptr when it was freed since the handle was taken.
  const TEventNode* Resolve(EventHandle handle) const;
  bool IsLive(EventHandle handle) const { return Resolve(handle) != nullptr; }

  // Nodes in use (allocated and not freed).
  uint32_t LiveCount() const { return live_; }

private:
  struct Chunk {
    std::array<TEventNode, kChunkSize> nodes{};
    std::array<uint32_t, kChunkSize> generation{};
    std::array<bool, kChunkSize> used{};
  };
  TEventNode& Slot(NodeIndex index) {
    return chunks_[index >> kChunkBits]->nodes[index & (kChunkSize - 1)];
  }
  Chunk* ChunkOf(NodeIndex index) const {
    uint32_t c = index >> kChunkBits;
    return c < kMaxChunks ? chunks_[c].get() : nullptr;
  }

  // Zeroed pages (ZeroedArray.h): a song's first nodes touch only the pages
  // they use of a chunk of 1.1 MB.
  std::array<ZeroedPtr<Chunk>, kMaxChunks> chunks_{};
  uint32_t chunkCount_ = 0;
  NodeIndex nextFresh_ = 1;  // index 0 stays nil
  NodeIndex freeHead_ = kNilNode;
  uint32_t live_ = 0;
};

// The one pool of the song model; its nodes are what the engine plays.
EventPool& Events();
inline TEventNode& Node(NodeIndex index) { return Events()[index]; }

// One tempo change. The map is a chain from TempoFirst, never empty.
struct TTempoNode {
  TTempoNode* next = nullptr;
  int32_t Tempo = 120;   // quarter notes per minute
  int32_t tick = 0;      // where it starts
  double ms = 0.0;       // milliseconds at that tick
};

// One meter change. Doubly linked, never empty; first node bar 1, tick 0.
struct TMeterNode {
  TMeterNode* next = nullptr;
  TMeterNode* previous = nullptr;
  uint16_t bar = 1;
  int32_t tick = 0;
  uint8_t numerator = 4;
  uint8_t denominator = 4;  // note value 1, 2, 4, 8, 16 ...
};
