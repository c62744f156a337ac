// TEngraver, the rhythm-notation engine: turns the notes of one bar of one
// staff into engraved rhythm. Beat by beat it decides which notes and rests
// are written, with which values, dots, beams, tuplet numbers and ties, and
// hands every finished group to the window (IEngraverWindow), which draws it.
//
// The engine reads no song data: the window fills the slot tables (16 slots x
// 128 shown pitches, see EngraverRecords.h) when asked, and the engine's
// output is the sequence of DrawGroup / DrawColumns calls with CurrentGroup or
// IrregularResult, plus the slot tables as the groups leave them (ties split
// at group ends carry SlotTiedFrom). The record is a plain value: spelling is
// a function of the record, the settings and what the window gathers, and it
// allocates nothing. Bars of 1..4 quarter-note beats; bars must be spelled in
// order, because the carries (a held note into the next bar or beat) are the
// state that passes from bar to bar. After a jump, or over a bar the engine
// does not spell (another meter), call SkipBar or both resets.
//
// Ownership: one engine per notation window, owned by it (the record is large,
// hold it in a unique_ptr). Main thread only; the window calls run inside
// SpellBar.
#pragma once
#include <array>
#include <cstdint>

#include "notation/EngraverRecords.h"
#include "notation/EngraverWindow.h"

struct TRunPattern;

struct TEngraverSettings {
  bool MinimizeRests = true;          // a note lasts up to the next onset
  bool CleanMode = false;             // drop ornament notes gathered into a chord
  bool DetectIrregularRhythms = true;  // spell flagged beats as irregular groups
  int32_t PPQ = 480;                  // the song's ticks per quarter note (>= 1)
};

class TEngraver {
public:
  using SlotNotes = std::array<TPitchNotes, kBarSlots>;
  using SlotFlags = std::array<TPitchFlags, kBarSlots>;
  static constexpr int kStaves = 2;  // index 0 upper, 1 lower

  TEngraverSettings Settings;

  // ---- run analysis of the current window (ComputeRuns) ----
  int32_t BarPos = 0;  // the current slot in the bar
  std::array<uint8_t, kBarSlots + 1> Runs{};
  uint8_t RunCount = 0;
  int32_t RunTotal = 0;      // slots covered
  int32_t Overhang = 0;      // slots the last run's note reaches past the window
  int32_t OverhangSlot = 0;  // where that note starts

  int32_t Beats = 4;      // 1..4
  int32_t Slots = 16;     // Beats x 4
  int32_t PrevSlots = 16;  // Slots of the bar spelled before (the window writes it)
  // Slots used per beat: 4 sixteenths; 3 triplet eighths (the fourth slot of
  // each beat stays empty); 1 or 2 coarser grids. The window sets it when
  // gathering a bar; the engine keeps it in 1..4.
  int32_t BeatSubdivision = 4;

  // ---- carries, per staff ----
  std::array<TCarry, kStaves> BarCarry{};        // slots into the next bar
  std::array<TCarry, kStaves> IrregularCarry{};  // positions into the next irregular beat

  uint8_t UpperStaff = 1;
  uint8_t FirstStaffOfBar = 1;
  uint8_t LastStaffOfBar = 1;
  uint8_t SpacingPass = 0;
  uint8_t StaffIndex = 0;

  TBeatGroup CurrentGroup{};

  // ---- slot tables of the current bar and staff ----
  SlotNotes SlotEvents{};
  SlotFlags SlotPitchFlags{};
  std::array<int32_t, kBarSlots> SlotLength{};   // 0 = no note starts here
  std::array<uint8_t, kBarSlots> SlotTiedFrom{};  // kNotTied = not tied
  std::array<uint8_t, kBarSlots> SlotRestMarker{};
  std::array<uint8_t, kBarSlots> SlotLowPitch{};
  std::array<uint8_t, kBarSlots> SlotHighPitch{};

  // Per staff: the groups of the bar by first slot (the window's spacing pass
  // fills them; the engine clears them per bar).
  std::array<std::array<TBeatGroup, kBarSlots>, kStaves> StaffGroups{};

  // ---- irregular beats ----
  TIrregularGroup IrregularGroup{};
  TIrregularResult IrregularResult{};
  std::array<double, kMaxPositions> IrregularX{};  // percent of the bar
  std::array<std::array<double, kMaxPositions>, kStaves> LastIrregularX{};
  // Per staff: 0 = the last irregular group before this bar, 1..4 = beats.
  std::array<std::array<std::array<double, kMaxPositions>, kMaxBeats + 1>, kStaves> IrregularXHistory{};
  std::array<std::array<uint8_t, kMaxBeats>, kStaves> IrregularBeatFlag{};
  std::array<std::array<uint8_t, kMaxBeats>, kStaves> IrregularBeatNotes{};  // n, 1..32
  std::array<std::array<uint8_t, kMaxBeats>, kStaves> IrregularBeatKind{};   // 2, 3 or 5
  std::array<uint8_t, kStaves> LastBeatIrregularNotes{};
  std::array<uint8_t, kStaves> PrevLastBeatIrregularNotes{};

  // ---- column tables of the window's micro-chord gathering ----
  std::array<int32_t, kMaxBeats> BeatLastOnset{};
  std::array<int32_t, kStaves> LastBeatLastOnset{};
  std::array<int32_t, kStaves> PrevLastBeatLastOnset{};
  std::array<uint8_t, kStaves> LastBeatHasColumns{};
  std::array<uint8_t, kStaves> PrevLastBeatHasColumns{};
  std::array<uint8_t, kMaxBeats> BeatColumnCountWork{};
  std::array<uint8_t, kMaxBeats> BeatColumnCount{};

  // ---- spacing tables the engine resets ----
  std::array<uint8_t, kMaxBeats> BeatStartPercent{0, 25, 50, 75};
  std::array<uint8_t, kMaxBeats> BeatWidthPercent{};
  std::array<uint8_t, kBarSlots> LastBarSlotPercent{};

  TEngraver();

  // Spells one bar of one staff: gathers it through the window, cleans it up,
  // spells it group by group and keeps the carries. A bar of other than 1..4
  // beats is not spelled: it is skipped (SkipBar) and nothing is drawn.
  // resolution: the window's slots per beat (kept in 1..4). Returns the last
  // beat's column flag (1 when the window gathered columns in it).
  uint8_t SpellBar(IEngraverWindow& window, bool upperStaff, int beats, int resolution);

  // A bar the engine does not spell (another meter): nothing may be carried
  // across it, so both resets. Counts as a jump.
  void SkipBar();
  // Clears both bar carries, LastBarSlotPercent := DefaultSlotPercent, BarPos 0.
  void ResetTieCarry();
  // Clears the irregular carries, the last-beat values and every irregular
  // beat flag, BarPos 0.
  void ResetGroupState();
  // BeatStartPercent 0, 25, 50, 75; BeatWidthPercent 0.
  void ResetBeatTables();

  // Run analysis of Width slots from BarPos (slots past the bar read empty).
  void ComputeRuns(int width);
  // True when no note starts from BarPos over Width slots (within the bar).
  bool IsWindowEmpty(int width) const;
  // Whole beats from the current beat to the staff's first irregular beat at
  // or after it (0 when it is irregular); 4 when none follows or detection is off.
  int BeatsBeforeIrregular() const;

  // The x of each slot in percent of the bar when no layout has set them.
  static const std::array<uint8_t, kBarSlots> DefaultSlotPercent;

private:
  void ProcessBar(IEngraverWindow& window);
  void ClearSlotTables();
  void BoundGatheredBar();
  void BringBarCarryIn();
  void TripletFix();
  void DropOrnamentNotes();
  void CutAtNextOnset();
  void MinimizeSlotRests();
  void BeatLoop(IEngraverWindow& window);
  void SaveBarCarry();
  uint8_t FinishLastBeat();

  bool SpellWholeBar(IEngraverWindow& window);
  bool SpellDottedHalf(IEngraverWindow& window);
  bool SpellHalf(IEngraverWindow& window);
  bool SpellBeat(IEngraverWindow& window);
  bool SpellFromTable(IEngraverWindow& window, int width, const TRunPattern* rows, int rowCount);
  void Emit(IEngraverWindow& window, const TRunPattern& row, int width);
  void EmitRest(IEngraverWindow& window, int code, int width);
  void StartGroupAndEmit(IEngraverWindow& window, int width, int code, int dots);
  void PostBeatGroup(IEngraverWindow& window, int width);

  void SpellIrregularBeat(IEngraverWindow& window);
  void BoundGatheredBeat(int n);
  void BringIrregularCarryIn(int n, int beat);
  void MinimizePositionRests(int n);
  void SpellPositions(int n);
  void AddItems(int position, int length, bool rest, int beamClass, int n);
  void CarryIrregularOut(int n, int beat);

  bool HasIrregularBeat() const;
  bool IsIrregularBeat(int beatIndex) const;
  bool PositionHasNote(int position) const;
  uint8_t BeatSlotOfPosition(int beat, int position, int n) const;
};
