/*
 * Turns the notes gathered for one staff of a bar into written groups of notes and rests. SpellBar
 * has the window fill tables of four slots per beat, tidies them, and BeatLoop then tries the
 * widest group first, handing each one to the window to draw. Beats flagged irregular are spelled
 * from position tables with their own count instead. A note running past a group is split and
 * tied; one running past the bar waits in BarCarry or IrregularCarry, kept per staff. Bars must
 * therefore be spelled in playing order, with SkipBar or the resets wherever that continuity
 * breaks.
 */
#include "notation/Engraver.h"

#include <algorithm>

#include "notation/EngraverPatterns.h"
#include "song/Rounding.h"

// Each beat takes 25 and its four slots stand at 5, 10, 15 and 20 within it. The multiples of 25
// are left out, so the step across a beat boundary is 10 instead of 5.
const std::array<uint8_t, kBarSlots> TEngraver::DefaultSlotPercent{5,  10, 15, 20, 30, 35, 40, 45,
                                                                   55, 60, 65, 70, 80, 85, 90, 95};

namespace {
int Bounded(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// A pitch byte as a table index.
int PitchIndex(uint8_t pitch) { return std::min<int>(pitch, kShownPitches - 1); }

// The ornament filter of the clean mode over one chord (a slot or a
// position): a short note struck 4..15 hundred-twentieths of a quarter before
// a neighbour one or two semitones above it, or one semitone below it, is a
// grace note that the gathering caught in the chord; it is dropped.
void DropOrnaments(TPitchNotes& events, TPitchFlags& flags, uint8_t& low, uint8_t& high, int32_t ppq) {
  // A single note has low equal to high and no neighbour to ornament, so it is left alone.
  if (low >= high || high >= kShownPitches) return;
  struct Entry {
    int pitch;
    int32_t tick;
    int32_t duration;
  };
  constexpr int kMaxEntries = 20;
  Entry list[kMaxEntries];
  int count = 0;
  for (int p = low; p <= high && count < kMaxEntries; ++p) {
    const TNoteRef& n = events[p];
    if (!n.IsNote()) continue;
    int at = count;  // before the first collected note that starts later
    for (int i = 0; i < count; ++i)
      if (list[i].tick > n.tick) { at = i; break; }
    // Insertion by onset. Only a strictly later note makes room, so notes struck together stay in
    // rising pitch order.
    for (int i = count; i > at; --i) list[i] = list[i - 1];
    list[at] = {p, n.tick, n.duration};
    ++count;
  }
  bool drop[kMaxEntries] = {};
  for (int i = 0; i + 1 < count; ++i) {
    const Entry& first = list[i];
    // The distance to the next onset in 120ths of a quarter. At 480 ticks per quarter, 40 ticks
    // give 10, which is in range; 12 ticks give 3, which counts as struck together.
    long double gap = 120.0L / ppq * ((long double)list[i + 1].tick - first.tick);
    int64_t g = RoundEven(gap);
    if (g < 4 || g > 15) continue;
    // The limit is a third of a quarter, 160 ticks at 480 per quarter. The products are 64-bit so
    // that long durations cannot overflow.
    if ((int64_t)first.duration * 120 >= (int64_t)ppq * 40) continue;  // not short
    // Goes through all notes that share the next onset, since the main note may be any member of a
    // chord.
    for (int j = i + 1; j < count && list[j].tick == list[i + 1].tick; ++j) {
      int d = list[j].pitch - first.pitch;
      if (d == 1 || d == 2 || d == -1) drop[i] = true;
    }
  }
  bool any = false;
  for (int i = 0; i < count; ++i)
    if (drop[i]) {
      events[list[i].pitch] = {};
      flags[list[i].pitch] = 0;
      any = true;
    }
  if (!any) return;
  // The dropped note may have been the lowest or highest, so the range is found afresh. The last
  // collected note is never dropped, so at least one remains to be found.
  low = kEmptyLowPitch;
  high = kEmptyHighPitch;
  for (int p = 0; p < kShownPitches; ++p)
    if (events[p].IsNote()) {
      low = std::min<uint8_t>(low, uint8_t(p));
      high = std::max<uint8_t>(high, uint8_t(p));
    }
}

// The power of two at or below n, capped at 5. Five positions give class 2, and AddItems writes a
// position as 2^(2+2), a sixteenth; three give class 1, an eighth.
int BeamClassOf(int n) {
  if (n <= 1) return 0;
  if (n <= 3) return 1;
  if (n <= 7) return 2;
  if (n <= 15) return 3;
  if (n <= 31) return 4;
  return 5;
}

// The longest single written value (plain, dotted or double-dotted) of at
// most `length` positions, where one position is worth `base` (a code:
// 4 = quarter ... 128). Gives the code, the dots and the positions it covers.
struct Piece {
  int32_t code;
  uint8_t dots;
  int32_t positions;
};
// Each k doubles the plain value. With base 16, length 7 gives a double-dotted quarter (4+2+1),
// while length 5 gives a plain quarter and leaves one position for the next call. A dot needs k of
// at least 1 and a second dot at least 2, as the added part would otherwise be a fraction of a
// position.
Piece LongestPiece(int length, int base) {
  Piece best{base, 0, 1};
  for (int k = 0; (1 << k) <= base && (1 << k) <= length; ++k) {
    int32_t code = base >> k;
    int plain = 1 << k;
    int candidates[3] = {plain, k >= 1 ? plain + plain / 2 : 0, k >= 2 ? plain + plain / 2 + plain / 4 : 0};
    for (uint8_t dots = 0; dots < 3; ++dots) {
      int c = candidates[dots];
      if (c > 0 && c <= length && c > best.positions) best = {code, dots, c};
    }
  }
  return best;
}
}  // namespace

TEngraver::TEngraver() {
  LastBarSlotPercent = DefaultSlotPercent;
  ClearSlotTables();
}

// ---------------------------------------------------------------- resets

void TEngraver::ResetTieCarry() {
  // Clears both staves at once, so that the next bar spelled on either begins without a tie from
  // BarCarry.
  BarCarry = {};
  LastBarSlotPercent = DefaultSlotPercent;
  BarPos = 0;
}

// Forgets how the last beats of both staves ended. BarCarry is untouched; SkipBar needs both
// resets because a held note can wait in either carry.
void TEngraver::ResetGroupState() {
  IrregularCarry = {};
  LastBeatIrregularNotes = {};
  PrevLastBeatIrregularNotes = {};
  LastBeatLastOnset = {};
  PrevLastBeatLastOnset = {};
  LastBeatHasColumns = {};
  PrevLastBeatHasColumns = {};
  IrregularBeatFlag = {};
  BarPos = 0;
}

void TEngraver::SkipBar() {
  ResetTieCarry();
  ResetGroupState();
}

void TEngraver::ResetBeatTables() {
  BeatStartPercent = {0, 25, 50, 75};
  BeatWidthPercent = {};
}

// ---------------------------------------------------------------- bar

uint8_t TEngraver::SpellBar(IEngraverWindow& window, bool upperStaff, int beats, int resolution) {
  if (beats < 1 || beats > kMaxBeats) {
    // The window draws such a bar empty between its bar lines; a note held
    // into it must not reappear tied in the next spelled bar.
    SkipBar();
    return 0;
  }
  // Slots bounds the loops that follow, so it has to be set before gathering: three beats give 12
  // slots.
  Beats = beats;
  Slots = beats * kSlotsPerBeat;
  UpperStaff = upperStaff ? 1 : 0;
  // Slots per beat are at most 4: a finer resolution still spells on the
  // sixteenth grid (the window says so again when gathering).
  BeatSubdivision = Bounded(resolution, 1, kSlotsPerBeat);
  // Only the first staff resets the beat tables; the second goes on with what the first left in
  // them.
  if (FirstStaffOfBar) ResetBeatTables();
  ProcessBar(window);
  return FinishLastBeat();
}

// The order matters. StaffIndex picks the tables to clear, and gathered values are bounded before
// anything indexes with them. The carry comes in before the clean-up so that a held note is cut
// and lengthened like the others. The carry out is saved last, because BeatLoop splits notes and
// fills slots.
void TEngraver::ProcessBar(IEngraverWindow& window) {
  StaffIndex = UpperStaff ? 0 : 1;
  ClearSlotTables();
  BarPos = 0;
  // Entry 0 of the history stands for the beat before this bar; the bar's own beats use the
  // entries from 1.
  if (Settings.DetectIrregularRhythms) IrregularXHistory[StaffIndex][0] = LastIrregularX[StaffIndex];
  window.GatherBar(*this);
  BoundGatheredBar();

  BringBarCarryIn();
  if (BeatSubdivision == 3) TripletFix();
  if (Settings.CleanMode) DropOrnamentNotes();
  CutAtNextOnset();
  if (Settings.MinimizeRests) MinimizeSlotRests();

  BeatLoop(window);
  SaveBarCarry();
}

// Clears the slot tables and the current staff's irregular beats, so StaffIndex must be set
// already. The two carries are left alone, as they still hold the note from the bar before.
void TEngraver::ClearSlotTables() {
  for (TPitchNotes& s : SlotEvents) s.fill(TNoteRef{});
  for (TPitchFlags& s : SlotPitchFlags) s.fill(0);
  SlotLength.fill(0);
  SlotTiedFrom.fill(kNotTied);
  SlotRestMarker.fill(0);
  SlotLowPitch.fill(kEmptyLowPitch);
  SlotHighPitch.fill(kEmptyHighPitch);
  IrregularGroup.tiedFrom.fill(kNotTied);
  IrregularGroup.restMarker.fill(0);
  StaffGroups[StaffIndex] = {};
  IrregularBeatFlag[StaffIndex] = {};
  IrregularBeatNotes[StaffIndex] = {};
  IrregularBeatKind[StaffIndex] = {};
}

// What the window gathered, brought into the ranges the engine indexes with.
void TEngraver::BoundGatheredBar() {
  BeatSubdivision = Bounded(BeatSubdivision, 1, kSlotsPerBeat);
  for (int s = 0; s < kBarSlots; ++s) {
    // A length may reach past the bar's end, which is how a held note is recognised later; only
    // slots outside the bar are emptied.
    SlotLength[s] = s < Slots ? Bounded(SlotLength[s], 0, kMaxNoteLength) : 0;
    SlotRestMarker[s] = SlotRestMarker[s] != 0 && s < Slots;
    if (SlotTiedFrom[s] >= kBarSlots) SlotTiedFrom[s] = kNotTied;
    SlotLowPitch[s] = uint8_t(PitchIndex(SlotLowPitch[s]));
    SlotHighPitch[s] = uint8_t(PitchIndex(SlotHighPitch[s]));
  }
  for (int b = 0; b < kMaxBeats; ++b) {
    uint8_t& flag = IrregularBeatFlag[StaffIndex][b];
    uint8_t& n = IrregularBeatNotes[StaffIndex][b];
    flag = flag != 0 && b < Beats;
    n = uint8_t(std::min<int>(n, kMaxPositions));
    if (n == 0) flag = 0;  // a beat of no positions cannot be spelled irregular
  }
}

void TEngraver::BringBarCarryIn() {
  // A new note or a rest marker in the first slot ends the held note, so the carry is dropped
  // unused.
  if (SlotLength[0] > 0 || SlotRestMarker[0]) {
    BarCarry[StaffIndex] = {};
    return;
  }
  const TCarry& carry = BarCarry[StaffIndex];
  if (carry.length > 0) {
    // A note of length 4 at slot 14 of a 16-slot bar left length 2 and origin 14; here it becomes
    // a note of two slots at slot 0, tied from slot 14.
    SlotLength[0] = std::min(carry.length, kMaxNoteLength);
    SlotTiedFrom[0] = carry.origin < kBarSlots ? carry.origin : kNotTied;
    SlotEvents[0] = carry.events;
    SlotPitchFlags[0] = carry.flags;
    SlotLowPitch[0] = uint8_t(PitchIndex(carry.lowPitch));
    SlotHighPitch[0] = uint8_t(PitchIndex(carry.highPitch));
  }
  // An irregular first beat takes its carry later, in BringIrregularCarryIn, so it is used up here
  // only for a regular one.
  if (!IsIrregularBeat(0)) {
    IrregularGroup.length.fill(0);
    TCarry& irregular = IrregularCarry[StaffIndex];
    if (LastBeatIrregularNotes[StaffIndex] != 0 && irregular.length > 0) {
      // Where the tie into this regular beat comes from in the last beat.
      IrregularGroup.length[0] = std::min(irregular.length, kMaxNoteLength);
      IrregularGroup.tiedFrom[0] = irregular.origin < kMaxPositions ? irregular.origin : kNotTied;
      IrregularGroup.events[0] = irregular.events;
      IrregularGroup.flags[0] = irregular.flags;
      IrregularGroup.lowPitch[0] = irregular.lowPitch;
      IrregularGroup.highPitch[0] = irregular.highPitch;
      irregular = {};
    }
  }
  // Used up now; SaveBarCarry or CarryIrregularOut fills it again if a note runs past this bar
  // too.
  BarCarry[StaffIndex] = {};
}

// Triplets use slots 0 to 2 of a beat and leave the fourth void. Nothing may start there, and a
// note ending just before it is stretched over it: slot 1 with length 2 ends at 3 and becomes
// length 3, reaching the beat's end.
void TEngraver::TripletFix() {
  for (int s = 0; s < Slots; ++s) {
    if (s % kSlotsPerBeat == 3) SlotLength[s] = 0;
    else if (SlotLength[s] > 0 && (s + SlotLength[s]) % kSlotsPerBeat == 3) ++SlotLength[s];
  }
}

// A tick resolution of at least 1 is passed on because DropOrnaments divides by it.
void TEngraver::DropOrnamentNotes() {
  for (int s = 0; s < Slots; ++s)
    DropOrnaments(SlotEvents[s], SlotPitchFlags[s], SlotLowPitch[s], SlotHighPitch[s],
                  std::max(1, Settings.PPQ));
}

// Ends each note at the next onset or rest marker, so that no two lengths overlap: length 6 at
// slot 0 with an onset at slot 4 becomes 4. ComputeRuns steps by these lengths and would jump over
// an onset lying under a longer note.
void TEngraver::CutAtNextOnset() {
  for (int s = 0; s + 1 < Slots; ++s) {
    if (SlotLength[s] <= 1) continue;
    int end = std::min(s + SlotLength[s], Slots);
    for (int t = s + 1; t < end; ++t)
      if (SlotLength[t] > 0 || SlotRestMarker[t]) {
        SlotLength[s] = t - s;
        break;
      }
  }
}

void TEngraver::MinimizeSlotRests() {
  for (int s = 0; s + 1 < Slots; ++s) {
    if (SlotLength[s] <= 0) continue;
    int next = -1;
    for (int t = s + 1; t < Slots && next < 0; ++t)
      if (SlotLength[t] > 0 || SlotRestMarker[t]) next = t;
    if (next >= 0) {
      // Fills the gap up to the next onset; a rest marker also stops it, so a marked rest
      // survives.
      SlotLength[s] = next - s;
    } else {
      // With nothing after it, the note is rounded up to the end of its beat: slot 8 with length 3
      // ends at 11, r is 3, and the length becomes 3 - 3 + 4 = 4. A note already ending on a beat
      // keeps its length.
      int r = (s + SlotLength[s]) % kSlotsPerBeat;
      if (r != 0) SlotLength[s] = std::min(SlotLength[s] - r + kSlotsPerBeat, kMaxNoteLength);
    }
  }
}

// Looks for the note that reaches the bar's end. One ending exactly there gives length 0, which
// brings nothing into the next bar. Notes starting in an irregular beat are passed over, since
// CarryIrregularOut has saved those; if no note is found, what it saved stays in place.
void TEngraver::SaveBarCarry() {
  for (int s = 0; s < Slots; ++s) {
    if (SlotLength[s] <= 0 || s + SlotLength[s] < Slots || IsIrregularBeat(s / kSlotsPerBeat)) continue;
    TCarry& carry = BarCarry[StaffIndex];
    carry.length = s + SlotLength[s] - Slots;
    carry.origin = uint8_t(s);
    carry.events = SlotEvents[s];
    carry.flags = SlotPitchFlags[s];
    carry.lowPitch = SlotLowPitch[s];
    carry.highPitch = SlotHighPitch[s];
    return;
  }
}

// Moves the last beat's record back by one bar before writing the new one, so each Prev value must
// be copied first. It has to run after SaveBarCarry: a regular last beat hands its carry on to
// IrregularCarry too, in case the next bar opens with an irregular beat.
uint8_t TEngraver::FinishLastBeat() {
  int last = Beats - 1;
  PrevLastBeatIrregularNotes[StaffIndex] = LastBeatIrregularNotes[StaffIndex];
  LastBeatIrregularNotes[StaffIndex] = IsIrregularBeat(last) ? IrregularBeatNotes[StaffIndex][last] : 0;
  if (LastBeatIrregularNotes[StaffIndex] == 0) IrregularCarry[StaffIndex] = BarCarry[StaffIndex];
  PrevLastBeatLastOnset[StaffIndex] = LastBeatLastOnset[StaffIndex];
  LastBeatLastOnset[StaffIndex] = BeatLastOnset[last];
  PrevLastBeatHasColumns[StaffIndex] = LastBeatHasColumns[StaffIndex];
  LastBeatHasColumns[StaffIndex] = BeatColumnCountWork[last] != 0;
  return LastBeatHasColumns[StaffIndex];
}

// ---------------------------------------------------------------- runs

void TEngraver::ComputeRuns(int width) {
  // Turns the slots from BarPos into a list of runs: a note gives its length, each silent slot a
  // 0. A note of 1, a silent slot and a note of 2 give 1, 0, 2 over a width of 4. The pattern rows
  // are compared with this list.
  Runs.fill(0);
  RunCount = 0;
  RunTotal = 0;
  Overhang = 0;
  OverhangSlot = 0;
  width = Bounded(width, 0, kBarSlots);
  int covered = 0;
  while (covered < width && RunCount < Runs.size()) {
    int s = BarPos + covered;
    int length = (s >= 0 && s < Slots) ? SlotLength[s] : 0;
    int step = length > 0 ? length : 1;
    if (covered + step > width) {
      // Only a note can cross the window's edge, as silence advances by one slot. Length 6 at the
      // start of a width of 4 gives a run of 4 and an overhang of 2, which PostBeatGroup moves to
      // the next group.
      OverhangSlot = s;
      Overhang = covered + step - width;
      step = width - covered;
    }
    Runs[RunCount++] = uint8_t(length > 0 ? step : 0);
    covered += step;
  }
  RunTotal = covered;
}

// Looks for note starts only. That is enough because PostBeatGroup makes the rest of a held note
// start at the edge of the next group.
bool TEngraver::IsWindowEmpty(int width) const {
  int last = std::min(BarPos + width - 1, Slots - 1);
  for (int s = std::max(BarPos, 0); s <= last; ++s)
    if (SlotLength[s] > 0) return false;
  return true;
}

// Any index outside the bar gives false, so callers need not check it first.
bool TEngraver::IsIrregularBeat(int beatIndex) const {
  return beatIndex >= 0 && beatIndex < std::min(Beats, kMaxBeats) && IrregularBeatFlag[StaffIndex][beatIndex];
}

bool TEngraver::HasIrregularBeat() const {
  for (int b = 0; b < Beats; ++b)
    if (IsIrregularBeat(b)) return true;
  return false;
}

// The number of regular beats from BarPos on; 0 means the beat at BarPos is irregular itself. At
// BarPos 4 with beat index 3 irregular the result is 2, so a half may be tried but not a dotted
// half. The 4 for "none ahead" says nothing of the beats left in the bar; callers test that
// themselves.
int TEngraver::BeatsBeforeIrregular() const {
  if (!Settings.DetectIrregularRhythms) return 4;
  int b = std::min(15, std::max(BarPos, 0)) / kSlotsPerBeat;
  for (int k = b; k < Beats; ++k)
    if (IsIrregularBeat(k)) return k - b;
  return 4;
}

// ---------------------------------------------------------------- beat loop

void TEngraver::BeatLoop(IEngraverWindow& window) {
  BarPos = 0;
  while (BarPos <= Slots - 1) {
    // The carry is meant for an irregular beat that follows directly. A regular beat takes its
    // held note from the slots, and PostBeatGroup sets the carry again if a note runs on.
    if (BeatsBeforeIrregular() >= 1) IrregularCarry[StaffIndex] = {};
    // Widest first, as each method returns false without moving when its group does not fit. One
    // that succeeds has already advanced BarPos through PostBeatGroup, hence the continue.
    if (SpellWholeBar(window) || SpellDottedHalf(window) || SpellHalf(window) || SpellBeat(window)) continue;
    if (BeatsBeforeIrregular() == 0) SpellIrregularBeat(window);
    // Reached only for an irregular beat, whose spelling does not move BarPos.
    BarPos += kSlotsPerBeat;
  }
}

bool TEngraver::SpellWholeBar(IEngraverWindow& window) {
  // Needs four regular beats from the start of the bar. A bar that matches no row falls through to
  // the narrower groups.
  if (BarPos != 0 || BeatsBeforeIrregular() < 4 || Slots < 16) return false;
  ComputeRuns(16);
  if (IsWindowEmpty(16)) {
    EmitRest(window, kWholeRestCode, 16);
    return true;
  }
  TPatternTable t = WholeBarPatterns();
  return SpellFromTable(window, 16, t.rows, t.count);
}

bool TEngraver::SpellDottedHalf(IEngraverWindow& window) {
  if (Slots < 12 || BeatsBeforeIrregular() < 3 || BarPos + 12 > Slots) return false;
  ComputeRuns(12);
  // One note filling all twelve slots is a dotted half, on beat 1 or, in a four-beat bar, on beat
  // 2. Other rhythms are left to the narrower groups.
  if (RunCount == 1 && Runs[0] == 12) {
    StartGroupAndEmit(window, 12, 2, 1);
    return true;
  }
  if (IsWindowEmpty(12) && Slots == 12) {
    EmitRest(window, kWholeRestCode, 12);  // a whole rest fills an empty three-beat bar
    return true;
  }
  return false;
}

bool TEngraver::SpellHalf(IEngraverWindow& window) {
  if (BarPos + 8 > Slots || BeatsBeforeIrregular() < 2) return false;
  ComputeRuns(8);
  if (BarPos == 4) {
    // Beats 2 and 3 of a longer bar: only a plain half note.
    if (RunCount == 1 && Runs[0] == 8) {
      StartGroupAndEmit(window, 8, 2, 0);
      return true;
    }
    return false;
  }
  // From here the window starts on beat 1 or 3, because groups advance by whole beats and beat 2
  // was dealt with above.
  if (IsWindowEmpty(8)) {
    EmitRest(window, kHalfRestCode, 8);
    return true;
  }
  TPatternTable t = HalfPatterns();
  return SpellFromTable(window, 8, t.rows, t.count);
}

bool TEngraver::SpellBeat(IEngraverWindow& window) {
  if (BarPos >= Slots || BeatsBeforeIrregular() < 1) return false;
  ComputeRuns(4);
  if (IsWindowEmpty(4)) {
    EmitRest(window, kQuarterRestCode, 4);
    return true;
  }
  TPatternTable t = BeatPatterns();
  if (SpellFromTable(window, 4, t.rows, t.count)) return true;
  // Every pattern of a beat is a row; this cannot be reached, but a beat
  // must never be left unspelled.
  StartGroupAndEmit(window, 4, 4, 0);
  return true;
}

// The first matching row wins, so the order of the table is a priority. Triplet rows count only at
// a subdivision of 3 and duple rows only at the others; the number of runs and every run must
// agree.
bool TEngraver::SpellFromTable(IEngraverWindow& window, int width, const TRunPattern* rows, int rowCount) {
  for (int r = 0; r < rowCount; ++r) {
    const TRunPattern& row = rows[r];
    if (row.grid == TPatternGrid::Triplet && BeatSubdivision != 3) continue;
    if (row.grid == TPatternGrid::Duple && BeatSubdivision == 3) continue;
    if (row.runCount != RunCount || !std::equal(row.runs, row.runs + row.runCount, Runs.begin())) continue;
    Emit(window, row, width);
    return true;
  }
  return false;
}

// Rows hold offsets from the start of the group; adding BarPos makes them slots of the bar.
// Drawing and advancing are left to PostBeatGroup, so each call writes exactly one group.
void TEngraver::Emit(IEngraverWindow& window, const TRunPattern& row, int width) {
  CurrentGroup = {};
  CurrentGroup.count = row.count;
  CurrentGroup.length = uint8_t(width);
  CurrentGroup.tuplet = row.tuplet;
  for (int i = 0; i < row.count; ++i) {
    CurrentGroup.slot[i] = uint8_t(BarPos + row.offset[i]);
    CurrentGroup.code[i] = row.code[i];
    CurrentGroup.dots[i] = row.dots[i];
    CurrentGroup.beam[i] = row.beam[i];
  }
  PostBeatGroup(window, width);
}

void TEngraver::EmitRest(IEngraverWindow& window, int code, int width) {
  TRunPattern row{};
  row.count = 1;
  row.code[0] = code;
  Emit(window, row, width);
}

void TEngraver::StartGroupAndEmit(IEngraverWindow& window, int width, int code, int dots) {
  TRunPattern row{};
  row.count = 1;
  row.code[0] = code;
  row.dots[0] = uint8_t(dots);
  Emit(window, row, width);
}

// Splits a note crossing the group's end, draws the group and moves on. At the bar's end nothing
// is split: the full length stays in the slot for SaveBarCarry.
void TEngraver::PostBeatGroup(IEngraverWindow& window, int width) {
  int end = BarPos + width;
  if (Overhang > 0 && end <= Slots - 1 && OverhangSlot >= 0 && OverhangSlot < end) {
    // The note runs on past the group: what lies inside is written here, the
    // rest starts after the group, tied to it.
    int s = OverhangSlot;
    // A note of length 5 at slot 2 in a group ending at 4 has an overhang of 3: slot 2 keeps 2,
    // and slot 4 gets 3, tied from slot 2. This comes before drawing so that the window sees the
    // shortened note.
    SlotLength[s] = end - s;
    SlotLength[end] = Overhang;
    SlotTiedFrom[end] = uint8_t(s);
    SlotEvents[end] = SlotEvents[s];
    SlotPitchFlags[end] = SlotPitchFlags[s];
    SlotLowPitch[end] = SlotLowPitch[s];
    SlotHighPitch[end] = SlotHighPitch[s];
    // The next beat may be irregular and would not read the slots, so the remainder is offered in
    // this carry as well.
    if (Settings.DetectIrregularRhythms && HasIrregularBeat()) {
      TCarry& carry = IrregularCarry[StaffIndex];
      carry.length = Overhang;
      carry.origin = uint8_t(s);
      carry.events = SlotEvents[s];
      carry.flags = SlotPitchFlags[s];
      carry.lowPitch = SlotLowPitch[s];
      carry.highPitch = SlotHighPitch[s];
      IrregularGroup.carryLength = Overhang;
      IrregularGroup.carryPosition = uint8_t(s);
    }
  }
  window.DrawGroup(*this);
  // Moved only after drawing, so BarPos still names the group's start while the window draws.
  BarPos += width;
}

// ---------------------------------------------------------------- irregular beats

uint8_t TEngraver::BeatSlotOfPosition(int beat, int position, int n) const {
  // The beat counts from 1. Position 4 of 5 in beat 2 gives 4 * 4 / 5 = 3 and so slot 7.
  int inBeat = std::min(kSlotsPerBeat - 1, position * kSlotsPerBeat / std::max(n, 1));
  return uint8_t(Bounded((beat - 1) * kSlotsPerBeat + inBeat, 0, kBarSlots - 1));
}

// Testing the lowest pitch is enough, as it names a sounding note whenever the position has any.
bool TEngraver::PositionHasNote(int position) const {
  if (position < 0 || position >= kMaxPositions) return false;
  return IrregularGroup.events[position][PitchIndex(IrregularGroup.lowPitch[position])].IsNote();
}

void TEngraver::SpellIrregularBeat(IEngraverWindow& window) {
  int beat = std::min(15, BarPos) / kSlotsPerBeat + 1;
  int n = Bounded(IrregularBeatNotes[StaffIndex][beat - 1], 1, kMaxPositions);
  IrregularGroup = {};
  IrregularGroup.lowPitch.fill(kEmptyLowPitch);
  IrregularGroup.highPitch.fill(kEmptyHighPitch);
  IrregularGroup.tiedFrom.fill(kNotTied);
  IrregularResult = {};
  BoundGatheredBeat(n);  // n, beam class and beat
  window.GatherBeat(*this);
  // Bounded a second time because the window has now filled the tables; this also clears any carry
  // before the spelling sets its own.
  BoundGatheredBeat(n);

  BringIrregularCarryIn(n, beat);
  IrregularX.fill(0);
  // Spaces the positions evenly inside the beat's 25 with a margin at both ends: three positions
  // in beat 2 stand at 31.25, 37.5 and 43.75.
  for (int i = 0; i < n; ++i) IrregularX[i] = 25.0 / (n + 1) * (i + 1) + 25.0 * (beat - 1);
  if (Settings.CleanMode)
    for (int i = 0; i < n; ++i)
      DropOrnaments(IrregularGroup.events[i], IrregularGroup.flags[i], IrregularGroup.lowPitch[i],
                    IrregularGroup.highPitch[i], std::max(1, Settings.PPQ));
  if (Settings.MinimizeRests) MinimizePositionRests(n);

  SpellPositions(n);
  int carryPosition = IrregularGroup.carryPosition;
  // BringIrregularCarryIn has emptied the carry, so it can be filled for the following beat. With
  // no note running on, the position is kNoCarryPosition and this is skipped.
  if (carryPosition < n) {
    TCarry& carry = IrregularCarry[StaffIndex];
    carry.length = IrregularGroup.carryLength;
    carry.origin = uint8_t(carryPosition);
    carry.events = IrregularGroup.events[carryPosition];
    carry.flags = IrregularGroup.flags[carryPosition];
    carry.lowPitch = IrregularGroup.lowPitch[carryPosition];
    carry.highPitch = IrregularGroup.highPitch[carryPosition];
  }
  // Must precede CarryIrregularOut, which clears the tie origins and rest markers the group holds
  // for drawing.
  window.DrawColumns(*this);
  CarryIrregularOut(n, beat);

  IrregularXHistory[StaffIndex][beat - 1] = LastIrregularX[StaffIndex];
  LastIrregularX[StaffIndex] = IrregularX;
  IrregularXHistory[StaffIndex][beat] = IrregularX;
}

// Called before gathering to give the window the count, beam class and beat, and after it to bring
// what was gathered into index range.
void TEngraver::BoundGatheredBeat(int n) {
  TIrregularGroup& g = IrregularGroup;
  g.n = uint8_t(n);
  g.beamClass = uint8_t(BeamClassOf(n));
  g.beat = uint8_t(std::min(15, BarPos) / kSlotsPerBeat + 1);
  g.carryPosition = kNoCarryPosition;
  g.carryLength = 0;
  for (int i = 0; i < kMaxPositions; ++i) {
    g.length[i] = i < n ? Bounded(g.length[i], 0, kMaxNoteLength) : 0;
    g.restMarker[i] = g.restMarker[i] != 0 && i < n;
    if (g.tiedFrom[i] >= kMaxPositions) g.tiedFrom[i] = kNotTied;
    g.lowPitch[i] = uint8_t(PitchIndex(g.lowPitch[i]));
    g.highPitch[i] = uint8_t(PitchIndex(g.highPitch[i]));
  }
}

void TEngraver::BringIrregularCarryIn(int n, int beat) {
  TCarry& carry = IrregularCarry[StaffIndex];
  TIrregularGroup& g = IrregularGroup;
  // A new note or a rest marker at position 0 ends the held note; the carry is then cleared below
  // without being used.
  if (g.length[0] == 0 && !g.restMarker[0] && carry.length > 0) {
    long double length = carry.length;
    int origin = carry.origin;
    // Positions of the beat before: its irregular count, 0 when it was regular.
    int m = beat == 1 ? LastBeatIrregularNotes[StaffIndex]
                      : (IsIrregularBeat(beat - 2) ? IrregularBeatNotes[StaffIndex][beat - 2] : 0);
    if (origin != kNotTied) {
      // After a regular beat the carry is measured in slots. For six positions, 2 slots become 2 *
      // 6 / 4 = 3 positions, and an origin two slots into its beat becomes position 3. The true
      // slot is kept in tiedFromSlot.
      if (m == 0) {
        g.tiedFromSlot = uint8_t(origin);
        origin = int(RoundEven((origin % kSlotsPerBeat) * (long double)n / kSlotsPerBeat));
        length = length * n / kSlotsPerBeat;
      } else if (m != n) {
        // Between two irregular beats the length is scaled by their counts: 5 positions of 5
        // become 3 of 3.
        length = length * n / m;
      }
    }
    // Rounding could give 0 for a short remainder; the lower bound of 1 keeps the tied note.
    g.length[0] = int32_t(std::clamp<int64_t>(RoundEven(length), 1, kMaxNoteLength));
    g.tiedFrom[0] = origin < kMaxPositions ? uint8_t(origin) : kNotTied;
    g.events[0] = carry.events;
    g.flags[0] = carry.flags;
    g.lowPitch[0] = uint8_t(PitchIndex(carry.lowPitch));
    g.highPitch[0] = uint8_t(PitchIndex(carry.highPitch));
  }
  carry = {};
}

// Stretches each note to the next onset or marked rest. With five positions and onsets at 1 and 3,
// the first gets length 2 and the last at least 2.
void TEngraver::MinimizePositionRests(int n) {
  TIrregularGroup& g = IrregularGroup;
  for (int i = 0; i < n; ++i) {
    if (!PositionHasNote(i)) continue;
    int next = -1;
    for (int j = i + 1; j < n && next < 0; ++j)
      if (PositionHasNote(j) || g.restMarker[j]) next = j;
    // Up to the next onset; with none, at least to the beat's end (a note
    // carried past it keeps its length).
    g.length[i] = next >= 0 ? next - i : std::max(g.length[i], n - i);
  }
}

// Walks the positions once and writes notes and the silences between them. With n = 5, a note of 2
// at position 0 and another at 4, the items are the note, a rest of 2 from position 2, and the
// last note. The previousWasRest flag keeps position 3 from starting a second rest.
void TEngraver::SpellPositions(int n) {
  TIrregularGroup& g = IrregularGroup;
  int covered = 0;
  bool previousWasRest = false;
  for (int i = 0; i < n; ++i) {
    if (PositionHasNote(i)) {
      int length = std::max(1, g.length[i]);
      for (int j = i + 1; j < std::min(i + length, n); ++j)
        if (PositionHasNote(j) || g.restMarker[j]) {
          length = j - i;
          break;
        }
      if (i + length > n) {
        // Only the part inside the beat is written: length 4 at position 3 of 5 is written as 2
        // and carries 2 over.
        g.carryPosition = uint8_t(i);
        g.carryLength = i + length - n;
        length = n - i;
      }
      AddItems(i, length, false, g.beamClass, n);
      covered = i + length;
      previousWasRest = false;
    } else if (i >= covered && !previousWasRest) {
      int length = n - i;
      for (int j = i + 1; j < n; ++j)
        if (PositionHasNote(j)) {
          length = j - i;
          break;
        }
      AddItems(i, length, true, g.beamClass, n);
      previousWasRest = true;
    }
  }
  TIrregularResult& r = IrregularResult;
  r.n = uint8_t(n);
  // Every item's written value is exact, rests included, so the items fill
  // the beat whenever there is more than one.
  r.tuplet = r.itemCount > 1 ? uint8_t(n) : 0;
  // Beams join eighths and shorter notes, and only two or more of them.
  int beamed = 0;
  for (int k = 0; k < r.itemCount; ++k) {
    // Codes grow as values get shorter, and a rest has kRestCode added, so this picks notes of an
    // eighth or shorter.
    r.beam[k] = r.code[k] < kRestCode && r.code[k] >= kEighthCode;
    beamed += r.beam[k];
  }
  if (beamed < 2) r.beam.fill(0);
}

// A note or rest of `length` positions from `position`, written as the fewest
// exact values (tied for a note): one position is worth 2^(beam class + 2).
// An item over the whole beat is a quarter.
void TEngraver::AddItems(int position, int length, bool rest, int beamClass, int n) {
  TIrregularResult& r = IrregularResult;
  int base = 1 << (beamClass + 2);
  int lastNote = -1;
  // The limit on items keeps the result arrays from overflowing.
  while (length > 0 && r.itemCount < kMaxPositions) {
    // With base 16 and n = 7, length 5 is written as a quarter and then a sixteenth, the two tied
    // if it is a note.
    Piece piece = length >= n ? Piece{4, 0, length} : LongestPiece(length, base);
    int k = r.itemCount++;
    r.position[k] = uint8_t(position);
    r.code[k] = (piece.code == 128 ? kHundredTwentyEighthCode : piece.code) + (rest ? kRestCode : 0);
    r.dots[k] = piece.dots;
    if (!rest && lastNote >= 0) r.tiedToNext[lastNote] = 1;
    if (!rest) lastNote = k;
    position += piece.positions;
    length -= piece.positions;
  }
}

// Passes a note running out of an irregular beat to the regular slots: into BarCarry after the
// bar's last beat, otherwise into the first slot of the next beat.
void TEngraver::CarryIrregularOut(int n, int beat) {
  TIrregularGroup& g = IrregularGroup;
  int carryPosition = g.carryPosition;
  bool carried = carryPosition < n && g.carryLength > 0;
  long double positionsPerSlot = (long double)n / kSlotsPerBeat;
  // Turns positions back into slots: with six positions per beat there are 1.5 to a slot, so 3
  // carried positions give 2 slots. At least one slot is kept so that the tie has somewhere to
  // end.
  int32_t slots = carried ? int32_t(std::clamp<int64_t>(RoundEven(g.carryLength / positionsPerSlot), 1,
                                                        kMaxNoteLength))
                          : 0;
  // The slot that stands for the carried note's start, in this bar's grid
  // (a tie drawn from it indexes the bar's slot tables).
  uint8_t originSlot = BeatSlotOfPosition(beat, carryPosition, n);
  if (carried && beat == Beats) {
    TCarry& bar = BarCarry[StaffIndex];
    bar.length = slots;
    bar.origin = originSlot;
    bar.events = g.events[carryPosition];
    bar.flags = g.flags[carryPosition];
    bar.lowPitch = g.lowPitch[carryPosition];
    bar.highPitch = g.highPitch[carryPosition];
  }
  g.tiedFrom.fill(kNotTied);
  g.restMarker.fill(0);
  if (!carried) return;
  // The first slot after the beat.
  int a = beat * kSlotsPerBeat;
  // The note enters the slots only where the next beat is regular and its first slot is free. An
  // irregular one takes it from IrregularCarry instead.
  if (a >= Slots || SlotLength[a] > 0 || SlotRestMarker[a] || IsIrregularBeat(a / kSlotsPerBeat)) return;
  SlotLength[a] = slots;
  SlotTiedFrom[a] = originSlot;
  // The same origin as a position of the irregular beat, beside the slot number in SlotTiedFrom.
  g.tiedFrom[0] = uint8_t(carryPosition);
  SlotEvents[a] = g.events[carryPosition];
  SlotPitchFlags[a] = g.flags[carryPosition];
  SlotLowPitch[a] = g.lowPitch[carryPosition];
  SlotHighPitch[a] = g.highPitch[carryPosition];
  // The new note may reach over later onsets that were cut before it was there, so the cutting is
  // repeated.
  CutAtNextOnset();
}
