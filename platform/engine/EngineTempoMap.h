// The engine's own tick <-> time conversion over a song's tempo chain.
//
// Follows the program's formula exactly: a segment's ticks per second are
// round(tempo / 60 x Resolution) (halves to even), held in 16 bits, and a
// segment starts at the previous start + 1000 / previous ticks per second x
// its ticks (milliseconds). Times here are microseconds of song time from
// tick 0, kept as double so nothing is rounded to whole milliseconds.
//
// Edge cases: an empty chain acts as 120 bpm from tick 0; the first node
// covers ticks before it; a node whose tick is below its predecessor's is
// moved up to it; a tempo whose ticks per second come to 0 (tempo 0, or a
// 16-bit wrap) counts as 1 tick per second so time stays finite.
//
// Threads: built once (on the window thread, before playback) and read-only
// afterwards; the timing thread reads it without locks.
#pragma once
#include <cstdint>
#include <vector>

struct TTempoNode;

class EngineTempoMap {
public:
  struct Segment {
    int64_t tick = 0;
    int32_t tempo = 120;          // quarter notes per minute
    uint16_t ticksPerSecond = 960;
    double startUs = 0.0;         // song time at `tick`
  };

  EngineTempoMap() { segs_.push_back(Segment{}); }

  // round(tempo / 60 x resolution), halves to even, in 16 bits.
  static uint16_t TicksPerSecond(int32_t tempo, int32_t resolution);

  // From the chain starting at `first` (nullptr: 120 bpm). Walks at most
  // 1,000,000 nodes so a corrupt (cyclic) chain cannot hang the engine.
  void Build(const TTempoNode* first, int32_t resolution);

  double TickToUs(int64_t tick) const;
  // The last tick whose time is at or before `us` (floor); may be negative
  // for times before tick 0.
  int64_t UsToTick(double us) const;

  int SegmentIndexAt(int64_t tick) const;
  const Segment& SegmentAt(int64_t tick) const { return segs_[SegmentIndexAt(tick)]; }
  const std::vector<Segment>& Segments() const { return segs_; }
  int32_t Resolution() const { return resolution_; }

private:
  std::vector<Segment> segs_;
  int32_t resolution_ = 480;
};
