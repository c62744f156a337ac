#include "notation/EngraverPatterns.h"

#include <array>

namespace {
// Builds a row from its written form at compile time: runs as in Runs ("0 0 6":
// two empty slots, then a note cut to 6 slots), notes as offset ":" code,
// one "." per dot and "b" for a beamed note ("0:108 2:4.").
constexpr TRunPattern Row(const char* runs, const char* notes, uint8_t tuplet = 0,
                          TPatternGrid grid = TPatternGrid::Any) {
  TRunPattern row{};
  row.grid = grid;
  row.tuplet = tuplet;
  for (const char* p = runs; *p;) {
    if (*p == ' ') { ++p; continue; }
    int v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    row.runs[row.runCount++] = uint8_t(v);
  }
  for (const char* p = notes; *p;) {
    if (*p == ' ') { ++p; continue; }
    int offset = 0, code = 0;
    while (*p >= '0' && *p <= '9') offset = offset * 10 + (*p++ - '0');
    ++p;  // ':'
    while (*p >= '0' && *p <= '9') code = code * 10 + (*p++ - '0');
    int i = row.count++;
    row.offset[i] = uint8_t(offset);
    row.code[i] = code;
    while (*p == '.' || *p == 'b') {
      if (*p == '.') ++row.dots[i];
      else row.beam[i] = 1;
      ++p;
    }
  }
  return row;
}

constexpr auto T = TPatternGrid::Triplet;
constexpr auto D = TPatternGrid::Duple;

constexpr std::array kWholeBar{
    Row("16", "0:1"),
    Row("5 5 6", "0:2 5:2 10:2", 3, T),
};

// A row marked D writes a note on the second or fourth eighth of a beat, or
// a note as long as a dotted quarter; with triplets those slots are the third
// triplet eighth and the lengths differ, so the row would put the note at the
// wrong time or give it the wrong value.
constexpr std::array kHalf{
    Row("0 0 4 2", "0:108 2:4 6:8", 0, D),
    Row("6 0 0", "0:4. 6:108", 0, D),
    // Kept as the table has it (eighth rest, dotted quarter across the
    // beat), like "2 6" below; a note that starts on an offbeat of the
    // second beat is spelled beat by beat with a tie instead.
    Row("0 0 6", "0:108 2:4.", 0, D),
    Row("7 0", "0:4.. 7:116"),
    Row("8", "0:2"),
    Row("2 2 2 2", "0:8b 2:8b 4:8b 6:8b", 0, D),
    Row("2 6", "0:8 2:4.", 0, D),
    Row("2 4 2", "0:8 2:4 6:8", 0, D),
    Row("2 4 0 0", "0:8 2:4 6:108", 0, D),
    Row("2 3 3", "0:4 2:4 5:4", 3, T),
    Row("6 1 1", "0:4. 6:16b 7:16b", 0, D),
    Row("6 2", "0:4. 6:8", 0, D),
    Row("2 0 0 0 3", "0:4 2:104 5:4", 3, T),
    Row("2 3 0 0 0", "0:4 2:4 5:104", 3, T),
    Row("0 0 3 3", "0:104 2:4 5:4", 3, T),
    Row("5 3", "0:2 5:4", 3, T),
};

// All 33 patterns of a beat with a note; a pair of rows gives the triplet
// form first. Every triplet form is written under a 3, so that its values
// are those of triplet eighths ("1 0 2", "1 0 0 0", "0 0 2", "2 0 0" and
// "2 2" would otherwise write duple eighths).
constexpr std::array kBeat{
    Row("0 0 0 1", "0:108. 3:16"),
    Row("0 0 1 0", "0:108 2:16 3:116"),
    Row("0 0 1 1", "0:108 2:16b 3:16b"),
    Row("0 1 0 0", "0:108 1:8 2:108", 3, T),
    Row("0 1 0 0", "0:116 1:16 2:108", 0, D),
    Row("0 1 0 1", "0:116 1:16b 2:116 3:16b"),
    Row("0 1 1 0", "0:116 1:16b 2:16b 3:116"),
    Row("0 1 1 1", "0:116 1:16b 2:16b 3:16b"),
    Row("1 0 0 0", "0:8 1:104", 3, T),
    Row("1 0 0 0", "0:16 1:108.", 0, D),
    Row("1 0 0 1", "0:16b 1:116 2:116 3:16b"),
    Row("1 0 1 0", "0:16b 1:116 2:16b 3:116"),
    Row("1 0 1 1", "0:16b 1:116 2:16b 3:16b"),
    Row("1 1 0 0", "0:8 1:8 2:108", 3, T),
    Row("1 1 0 0", "0:16b 1:16b 2:108", 0, D),
    Row("1 1 0 1", "0:16b 1:16b 2:116b 3:16b"),
    Row("1 1 1 0", "0:16b 1:16b 2:16b 3:116"),
    Row("1 1 1 1", "0:16b 1:16b 2:16b 3:16b"),
    Row("0 0 2", "0:104 2:8", 3, T),
    Row("0 0 2", "0:108 2:8", 0, D),
    Row("0 1 2", "0:108 1:8 2:8", 3, T),
    Row("0 1 2", "0:116 1:16b 2:8b", 0, D),
    Row("1 0 2", "0:8 1:108 2:8", 3, T),
    Row("1 0 2", "0:16b 1:116 2:8b", 0, D),
    Row("1 1 2", "0:8b 1:8b 2:8b", 3, T),
    Row("1 1 2", "0:16b 1:16b 2:8b", 0, D),
    Row("0 2 0", "0:116 1:8 3:116"),
    Row("0 2 1", "0:116 1:8b 3:16b"),
    Row("1 2 0", "0:16b 1:8b 3:116"),
    Row("1 2 1", "0:16b 1:8b 3:16b"),
    Row("2 0 0", "0:4 2:108", 3, T),
    Row("2 0 0", "0:8 2:108", 0, D),
    Row("2 0 1", "0:8b 2:116 3:16b"),
    Row("2 1 0", "0:8b 2:16b 3:116"),
    Row("2 1 1", "0:8b 2:16b 3:16b"),
    Row("2 2", "0:4 2:8", 3, T),
    Row("2 2", "0:8b 2:8b", 0, D),
    Row("0 3", "0:108 1:4", 3, T),
    Row("0 3", "0:116 1:8.", 0, D),
    Row("1 3", "0:8 1:4", 3, T),
    Row("1 3", "0:16b 1:8.b", 0, D),
    Row("3 0", "0:8. 3:116"),
    Row("3 1", "0:8.b 3:16b"),
    Row("4", "0:4"),
};
}  // namespace

TPatternTable WholeBarPatterns() { return {kWholeBar.data(), int(kWholeBar.size())}; }
TPatternTable HalfPatterns() { return {kHalf.data(), int(kHalf.size())}; }
TPatternTable BeatPatterns() { return {kBeat.data(), int(kBeat.size())}; }
