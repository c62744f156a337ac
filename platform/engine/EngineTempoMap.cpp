/*
 * Turns a tempo chain into a list of segments, each with a start tick and a start time, and
 * converts between ticks and microseconds by binary search in that list. Build visits the nodes in
 * order, since each start time adds the length of the segment before it. The list is never left
 * empty, which the lookups rely on.
 */
#include "platform/engine/EngineTempoMap.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/EventNode.h"

uint16_t EngineTempoMap::TicksPerSecond(int32_t tempo, int32_t resolution) {
  // Exact rational rounding: tempo x resolution / 60, halves to even.
  int64_t n = int64_t(tempo) * resolution;
  bool negative = n < 0;
  if (negative) n = -n;
  int64_t q = n / 60, r = n % 60;
  // A remainder of exactly 30 is a tie and rounds up only when q is odd: 90 / 60 gives 2, and 150
  // / 60 also gives 2.
  if (2 * r > 60 || (2 * r == 60 && (q & 1))) ++q;
  if (negative) q = -q;
  return uint16_t(uint64_t(q) & 0xFFFF);  // held in 16 bits, as the program holds it
}

void EngineTempoMap::Build(const TTempoNode* first, int32_t resolution) {
  resolution_ = resolution > 0 ? resolution : 480;
  segs_.clear();
  int guard = 0;
  for (const TTempoNode* n = first; n && guard < 1'000'000; n = n->next, ++guard) {
    Segment s;
    s.tempo = n->Tempo;
    s.ticksPerSecond = TicksPerSecond(n->Tempo, resolution_);
    if (segs_.empty()) {
      s.tick = 0;
      s.startUs = 0.0;
    } else {
      const Segment& p = segs_.back();
      s.tick = std::max<int64_t>(n->tick, p.tick);
      // At 960 ticks per second, a segment of 1920 ticks puts the next start 2,000,000 us later.
      s.startUs = p.startUs + double(s.tick - p.tick) * 1e6 / std::max<int>(p.ticksPerSecond, 1);
    }
    segs_.push_back(s);
  }
  if (segs_.empty()) {
    Segment s;
    s.ticksPerSecond = TicksPerSecond(120, resolution_);
    segs_.push_back(s);
  }
}

int EngineTempoMap::SegmentIndexAt(int64_t tick) const {
  // The last segment whose tick is at or before `tick`.
  auto it = std::upper_bound(segs_.begin(), segs_.end(), tick,
                             [](int64_t t, const Segment& s) { return t < s.tick; });
  return it == segs_.begin() ? 0 : int(it - segs_.begin()) - 1;
}

double EngineTempoMap::TickToUs(int64_t tick) const {
  const Segment& s = SegmentAt(tick);
  return s.startUs + double(tick - s.tick) * 1e6 / std::max<int>(s.ticksPerSecond, 1);
}

int64_t EngineTempoMap::UsToTick(double us) const {
  auto it = std::upper_bound(segs_.begin(), segs_.end(), us,
                             [](double u, const Segment& s) { return u < s.startUs; });
  const Segment& s = it == segs_.begin() ? segs_.front() : *(it - 1);
  double ticks = (us - s.startUs) * std::max<int>(s.ticksPerSecond, 1) / 1e6;
  // Flooring, unlike truncation, gives negative ticks for times before tick 0. The tiny addend
  // keeps a product just under a whole tick from losing that tick.
  int64_t t = s.tick + int64_t(std::floor(ticks + 1e-9));
  // Never report a tick whose time lies after `us` (floating-point guard).
  while (t > s.tick && TickToUs(t) > us + 1e-6) --t;
  return t;
}
