/*
 * Sorts one track's notes into the engraver's slots, bar by bar. SetBar must run first: it picks
 * the bar's grid and, in a mixed bar, marks the beats off the sixteenth grid. GatherBar fills the
 * regular beats and flags the marked ones, whose notes GatherBeat places. The notes are held by
 * reference, so the caller's vector must outlive the gatherer.
 */
#include "TrackGatherer.h"

#include <algorithm>

#include "song/Rounding.h"

namespace {
// Whether an offset from a beat start lies on a grid of `divisions` per
// quarter, within a small tolerance: files written by other programs place
// notes a tick or two off the grid.
bool OnGrid(int64_t offset, int32_t ppq, int divisions) {
  long double spacing = (long double)ppq / divisions;
  // At 480 ticks per quarter this is 7.5 ticks. Above 16 divisions the quarter spacing takes over;
  // otherwise 32 divisions, 15 ticks apart, would accept every offset.
  long double tolerance = std::min<long double>(ppq / 64.0L, spacing / 4);
  long double off = offset - RoundEven(offset / spacing) * spacing;
  return off <= tolerance && off >= -tolerance;
}
}  // namespace

void TrackGatherer::SetBar(int32_t startTick, int beats) {
  barStart_ = startTick;
  beats_ = beats;
  bool sixteenths = true, triplets = true;
  for (const TrackNote& n : notes_) {
    int64_t r = int64_t(n.tick) - barStart_;
    if (r < 0 || r >= int64_t(beats) * ppq_) continue;
    sixteenths &= OnGrid(r, ppq_, 4);
    triplets &= OnGrid(r, ppq_, 3);
  }
  // Sixteenths win when both grids fit, as in an empty bar or one with onsets only on the beats.
  subdivision_ = sixteenths || !triplets ? 4 : 3;
  // Cleared before the early return, or GatherBar would see the previous bar's marks.
  std::fill(std::begin(positions_), std::end(positions_), 0);
  if (subdivision_ == 3 || sixteenths) return;
  for (int b = 0; b < beats; ++b) {
    int64_t beatStart = barStart_ + int64_t(b) * ppq_;
    int n = 0;
    // Counting upward finds the fewest positions: onsets at 0 and 160 of 480 fail 1 and 2 and give
    // 3.
    for (int candidate = 1; candidate <= kMaxPositions && n == 0; ++candidate) {
      bool fits = true;
      for (const TrackNote& note : notes_) {
        int64_t r = note.tick - beatStart;
        if (r >= 0 && r < ppq_) fits &= OnGrid(r, ppq_, candidate);
      }
      if (fits) n = candidate;
    }
    bool regular = n == 1 || n == 2 || n == 4;  // on the sixteenth grid
    positions_[b] = uint8_t(regular ? 0 : (n == 0 ? kMaxPositions : n));
  }
}

void TrackGatherer::Put(TPitchNotes& events, uint8_t& low, uint8_t& high, const TrackNote& n, int32_t& length,
                        int32_t l) {
  int p = std::clamp(n.pitch, 0, 127);
  // A second note of the same pitch in a slot replaces the first, though the slot keeps the longer
  // length.
  events[p] = {EventHandle{NodeIndex(p + 1), 0}, n.tick, n.duration};
  low = std::min<uint8_t>(low, uint8_t(p));
  high = std::max<uint8_t>(high, uint8_t(p));
  length = std::max(length, l);
}

void TrackGatherer::GatherBar(TEngraver& e) {
  e.BeatSubdivision = subdivision_;
  for (int b = 0; b < beats_; ++b)
    if (positions_[b]) {
      e.IrregularBeatFlag[e.StaffIndex][b] = 1;
      e.IrregularBeatNotes[e.StaffIndex][b] = positions_[b];
    }
  for (const TrackNote& n : notes_) {
    int64_t r = int64_t(n.tick) - barStart_;
    if (r < 0 || r >= int64_t(beats_) * ppq_) continue;
    int beat = int(r / ppq_);
    if (positions_[beat]) continue;
    int slot, length;
    if (subdivision_ == 3) {
      // Triplet eighths t map to slots (t div 3) x 4 + t mod 3; the fourth
      // slot of each beat stays empty.
      long double third = ppq_ / 3.0L;
      int64_t t = RoundEven(r / third);
      // The end is mapped like the start, so a length counts the empty slots it crosses: t = 2
      // lasting two thirds runs from slot 2 to 5, length 3.
      int64_t end = t + std::max<int64_t>(1, RoundEven(n.duration / third));
      slot = int(t / 3 * 4 + t % 3);
      length = int(end / 3 * 4 + end % 3) - slot;
    } else {
      slot = int(RoundEven((long double)r * 4 / ppq_));
      length = int(std::max<int64_t>(1, RoundEven((long double)n.duration * 4 / ppq_)));
    }
    if (slot < 0 || slot >= kBarSlots) continue;
    Put(e.SlotEvents[slot], e.SlotLowPitch[slot], e.SlotHighPitch[slot], n, e.SlotLength[slot],
        std::min(length, kMaxNoteLength));
  }
}

void TrackGatherer::GatherBeat(TEngraver& e) {
  TIrregularGroup& g = e.IrregularGroup;
  int n = g.n;
  int64_t beatStart = barStart_ + int64_t(g.beat - 1) * ppq_;
  for (const TrackNote& note : notes_) {
    int64_t r = note.tick - beatStart;
    if (r < 0 || r >= ppq_) continue;
    // An onset just before the next beat would round up to n, so it is held in the last position.
    int position = int(std::min<int64_t>(RoundEven((long double)r * n / ppq_), n - 1));
    int32_t length = int32_t(std::max<int64_t>(1, RoundEven((long double)note.duration * n / ppq_)));
    Put(g.events[position], g.lowPitch[position], g.highPitch[position], note, g.length[position],
        std::min(length, kMaxNoteLength));
  }
}
