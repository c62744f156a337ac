// The engine's pattern tables: for a window of a whole bar, a dotted half, a
// half or a beat, the run pattern of its notes (ComputeRuns) and the group it
// is written as. Rows are tried in order; the first match wins. "All empty"
// windows are not rows: the engine tests them with IsWindowEmpty.
#pragma once
#include <cstdint>

#include "notation/EngraverRecords.h"

// Which BeatSubdivision a row applies to.
enum class TPatternGrid : uint8_t {
  Any,      // every subdivision
  Triplet,  // only BeatSubdivision 3
  Duple,    // every subdivision but 3 (a row whose notes would sit off the triplet grid)
};

struct TRunPattern {
  uint8_t runs[kBarSlots] = {};
  uint8_t runCount = 0;
  TPatternGrid grid = TPatternGrid::Any;
  uint8_t count = 0;
  uint8_t tuplet = 0;
  uint8_t offset[kGroupNotes] = {};
  int32_t code[kGroupNotes] = {};
  uint8_t dots[kGroupNotes] = {};
  uint8_t beam[kGroupNotes] = {};
};

struct TPatternTable {
  const TRunPattern* rows;
  int count;
};

TPatternTable WholeBarPatterns();
TPatternTable HalfPatterns();
TPatternTable BeatPatterns();
