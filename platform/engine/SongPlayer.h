// Playback of one song on the timing thread.
//
// Time: the player keeps anchors (engine time, tick); an event's due time is
// the latest anchor's time + (song time of its tick - song time of the
// anchor's tick) / PlaybackRatio. Play start, every loop jump and
// CalcSongStart add an anchor. A loop jump happens at the exact due time of
// the loop end, so the overshoot of a coarse tick is carried, not lost.
//
// Order at one tick: the loop jump, note-offs (earliest started first), a
// tempo change, the tracks' events (lower track first), then the song-end
// check. Every step's due time is exact whatever the tick period, so a
// virtual clock stepping 1 ms or 50 ms produces the same timeline.
//
// Per event: TrackMode 0 skips it (not reported either), 1 mutes it (not
// sent, still reported); with SoloSwitch only CurrentTrack is sent (the
// others count as muted); TrackVelocityOverride makes a track's notes silent
// but reported (MIDI drives the display while the audio sounds); statuses
// below 0x80 (texts, lyrics) are never sent.
//
// Threads: every method but the const readers noted below runs on the
// timing thread (checked). The player holds node indexes of the song lists
// only while it plays; Stop drops them. It never allocates or frees while
// playing: its lists are reserved up front (SongPlayer()), and the plan and
// snapshots it lets go of go to the context's retire bin.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/ChaseState.h"
#include "platform/engine/CircBuf.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EngineTempoMap.h"
#include "platform/engine/RetireBin.h"

class EngineOutput;
class RingWriter;

// Everything a play start needs, prepared on the window thread.
struct PlayPlan {
  EngineTempoMap tempo;
  std::shared_ptr<const ChaseSnapshot> startChase;  // state before startTick, resume points
  std::shared_ptr<const ChaseSnapshot> loopChase;   // the same at the loop start (may be null)
  TrackHeads heads{};
  int32_t startTick = 0;
  int64_t startUs = 0;        // engine time of the request
  double ratio = 1.0;         // song time per engine time
  bool countIn = false;
  int countInBeats = 4;       // the meter's numerator at startTick
  int32_t beatTicks = 480;    // trunc(4 / denominator x Resolution)
  bool loopEnabled = false;
  int32_t loopStart = 0, loopEnd = 0;
  uint32_t loadGeneration = 0;
};

// The blocks and outputs one tick works on (pointers borrowed for the tick).
struct EngineContext {
  TTrackVars* track = nullptr;
  TPortVars* ports = nullptr;
  TSwitches* sw = nullptr;
  TTimeVars* time = nullptr;
  TTempoVars* tempo = nullptr;
  TCircBuf* ring = nullptr;
  EngineOutput* out = nullptr;
  RingWriter* writer = nullptr;
  RetireBin* retire = nullptr;  // what the tick lets go of is freed on the window thread
  bool shutOffSustain = false;

  int64_t LatencyUs() const;
  bool Write(const TCircBufEntry& e) const;
  template <class T>
  void Retire(std::shared_ptr<T>& p) const {
    if (retire) retire->Put(std::move(p));
    p.reset();
  }
};

class SongPlayer {
public:
  SongPlayer();
  void Start(std::shared_ptr<const PlayPlan> plan, const EngineContext& cx, int64_t nowUs);
  // Ends the song's sounding notes and forgets the song lists.
  void Stop(const EngineContext& cx, int64_t nowUs);
  void Advance(const EngineContext& cx, int64_t nowUs);

  // Moves every track to the snapshot's resume points and sends its state.
  void Chase(std::shared_ptr<const ChaseSnapshot> snap, const EngineContext& cx, int64_t nowUs);
  void Reanchor(const EngineContext& cx, int32_t tick, int64_t timeUs);
  // Everything still to come `deltaUs` later (the sound device fell behind
  // the clock, or ran ahead of it).
  void ShiftTime(int64_t deltaUs);
  void SetLoop(const EngineContext& cx, bool enabled, int32_t start, int32_t end,
               std::shared_ptr<const ChaseSnapshot> snap);

  bool Playing() const { return playing_; }
  // Any thread (atomic): true while the count-in bar runs.
  bool InCountIn() const { return countInFlag_.load(std::memory_order_acquire); }
  // The earliest time at which Advance has something to do (INT64_MAX: nothing).
  int64_t NextDueUs(const EngineContext& cx) const;
  // The tick heard at `timeUs` (that time minus the synth latency), never
  // before the play start; for recorded input.
  int64_t HeardTickAt(int64_t timeUs, int64_t latencyUs) const;
  uint32_t Generation() const { return plan_ ? plan_->loadGeneration : 0; }
  // Any thread (atomic): the engine time at which the start tick of the
  // last Start is due (after its count-in).
  int64_t SongStartUs() const { return songStartUs_.load(std::memory_order_acquire); }

private:
  struct Anchor {
    int64_t timeUs = 0;
    int64_t tick = 0;
    double songUs = 0.0;
  };
  struct ActiveNote {
    int64_t endTick;
    int64_t seq;           // start order
    EventHandle handle;
    int track;
    int port;
    uint8_t channel, note;
    bool sent;
  };
  struct Click {
    int64_t timeUs;
    uint8_t bytes[3];
  };

  int64_t DueOf(int64_t tick) const;
  int64_t TickAtTime(int64_t timeUs) const;
  void AddAnchor(int64_t tick, int64_t timeUs);
  bool SendAllowed(const EngineContext& cx, int track) const;
  int TrackPort(const EngineContext& cx, int track) const;
  int TrackChannel(const EngineContext& cx, int track, uint8_t status) const;

  void PlayEvent(const EngineContext& cx, int track, int64_t dueUs, int64_t nowUs);
  void EndNote(const EngineContext& cx, size_t index, int64_t dueUs, int64_t nowUs, bool report);
  void EndAllNotes(const EngineContext& cx, int64_t dueUs, int64_t nowUs);
  void LoopJump(const EngineContext& cx, int64_t dueUs, int64_t nowUs);
  void SendChase(const EngineContext& cx, const ChaseSnapshot& snap, int64_t dueUs, int64_t nowUs);
  void SendPatches(const EngineContext& cx, int64_t dueUs, int64_t nowUs);
  void EnterSegment(const EngineContext& cx, int index, int64_t dueUs);
  void CheckSongEnd(const EngineContext& cx, int64_t dueUs);
  void ReportNote(const EngineContext& cx, const ActiveNote& n, bool off, int64_t dueUs);
  void Positions(const EngineContext& cx, int64_t nowUs);
  int64_t SongEndTick(const EngineContext& cx) const;

  std::shared_ptr<const PlayPlan> plan_;
  bool playing_ = false;
  // Read by the window thread at will: on a cache line of its own, so its
  // reads do not pull the lines the tick writes away from the timing thread.
  alignas(64) std::atomic<bool> countInFlag_{false};
  alignas(64) bool countIn_ = false;
  std::atomic<int64_t> songStartUs_{0};
  std::vector<Click> clicks_;
  size_t nextClick_ = 0;

  std::vector<Anchor> anchors_;              // oldest first, at most kMaxAnchors
  std::array<NodeIndex, kTrackCount + 1> cursor_{};
  std::vector<ActiveNote> active_;
  int64_t noteSeq_ = 0;
  int segment_ = 0;                          // tempo segment in force

  bool loopEnabled_ = false;
  int32_t loopStart_ = 0, loopEnd_ = 0;
  std::shared_ptr<const ChaseSnapshot> loopChase_;

  bool songEndReported_ = false;
  bool songEndPending_ = false;              // passed the end, waiting for notes to end
  int64_t lastNowUs_ = 0;
  int64_t nextPositionUs_ = 0;
};
