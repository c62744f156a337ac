// The one-slot mailbox that carries requests from the window thread to the
// engine's timing thread (start, stop, loop points, chase, song start). The
// engine applies the slot at the top of its tick, so a request never lands
// in the middle of one.
//
// A new request merges into a slot the engine has not taken yet: the later
// value of each field wins, a stop cancels a pending start (and what came
// with it), a start supersedes pending loop, chase and song-start requests
// (its plan carries its own). Every Post gets a sequence number; the engine
// publishes the last one it applied, so a caller can wait for "its" request.
//
// Threads: Post on the window thread, Take on the timing thread. The slot is
// guarded by an atomic flag: the window thread spins only while the engine
// copies the slot out (a few hundred nanoseconds); the engine never spins:
// a busy slot is simply taken on the next tick.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/engine/ChaseState.h"
#include "platform/engine/SongPlayer.h"

struct EngineRequest {
  enum : uint32_t { kStop = 1, kStart = 2, kLoop = 4, kChase = 8, kSongStart = 16, kShift = 32 };
  uint32_t ops = 0;
  uint64_t seq = 0;
  std::shared_ptr<const PlayPlan> plan;              // kStart
  bool loopEnabled = false;                          // kLoop
  int32_t loopStart = 0, loopEnd = 0;
  std::shared_ptr<const ChaseSnapshot> loopChase;
  std::shared_ptr<const ChaseSnapshot> chase;        // kChase
  int64_t chaseUs = 0;
  int32_t songStartTick = 0;                         // kSongStart
  int64_t songStartUs = 0;
  int64_t shiftUs = 0;                               // kShift: adds up


  void MergeFrom(const EngineRequest& r) {
    if (r.ops & kStop) {
      ops &= ~uint32_t(kStart | kLoop | kChase | kSongStart | kShift);
      shiftUs = 0;
      plan.reset();
    }
    if (r.ops & kStart) {
      ops &= ~uint32_t(kLoop | kChase | kSongStart | kShift);
      shiftUs = 0;
    }
    ops |= r.ops;
    seq = r.seq;
    if (r.ops & kStart) plan = r.plan;
    if (r.ops & kLoop) {
      loopEnabled = r.loopEnabled;
      loopStart = r.loopStart;
      loopEnd = r.loopEnd;
      loopChase = r.loopChase;
    }
    if (r.ops & kChase) {
      chase = r.chase;
      chaseUs = r.chaseUs;
    }
    if (r.ops & kShift) shiftUs += r.shiftUs;
    if (r.ops & kSongStart) {
      songStartTick = r.songStartTick;
      songStartUs = r.songStartUs;
    }
  }
};

class EngineMailbox {
public:
  // Window thread. Returns the request's sequence number.
  uint64_t Post(EngineRequest r) {
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    r.seq = ++posted_;
    slot_.MergeFrom(r);
    full_.store(true, std::memory_order_relaxed);
    busy_.clear(std::memory_order_release);
    return r.seq;
  }

  // Timing thread. False when empty or busy (try again next tick).
  bool Take(EngineRequest& out) {
    if (busy_.test_and_set(std::memory_order_acquire)) return false;
    bool had = full_.load(std::memory_order_relaxed);
    if (had) {
      out = std::move(slot_);
      slot_ = EngineRequest{};
      full_.store(false, std::memory_order_relaxed);
    }
    busy_.clear(std::memory_order_release);
    return had;
  }

private:
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::atomic<bool> full_{false};  // read and written under busy_
  EngineRequest slot_;             // guarded by busy_
  uint64_t posted_ = 0;            // guarded by busy_
};
