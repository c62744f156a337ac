// The notes of one track, bar by bar, put into the engine's slot tables: the
// tool's own plain gathering (no micro-chords, no glitch filter). A bar whose
// onsets all lie on the sixteenth grid is gathered on it; one whose onsets
// all lie on the triplet-eighth grid is gathered with BeatSubdivision 3;
// otherwise each beat off the sixteenth grid becomes an irregular beat of the
// fewest positions that hold its onsets exactly (at most 32; beyond that the
// onsets are rounded to 32 positions).
#pragma once
#include <cstdint>
#include <vector>

#include "notation/Engraver.h"

struct TrackNote {
  int32_t tick;
  int32_t duration;  // ticks, at least 1
  int pitch;
};

class TrackGatherer : public IEngraverWindow {
public:
  TrackGatherer(const std::vector<TrackNote>& notes, int32_t ppq) : notes_(notes), ppq_(ppq) {}

  // The bar to gather next: its first tick and its beats (quarters).
  void SetBar(int32_t startTick, int beats);

  void GatherBar(TEngraver& e) override;
  void GatherBeat(TEngraver& e) override;

private:
  void Put(TPitchNotes& events, uint8_t& low, uint8_t& high, const TrackNote& n, int32_t& length, int32_t l);

  const std::vector<TrackNote>& notes_;
  int32_t ppq_;
  int32_t barStart_ = 0;
  int beats_ = 4;
  int subdivision_ = 4;
  uint8_t positions_[kMaxBeats] = {};  // 0 = regular beat
};
