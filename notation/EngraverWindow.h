// What the rhythm-notation engine asks of the window that owns it. Every call
// is made synchronously from inside TEngraver::SpellBar, with the data in the
// engine's record: the window fills the slot tables, the engine decides, the
// window draws. Tests use a recording implementation.
#pragma once

class TEngraver;

class IEngraverWindow {
public:
  virtual ~IEngraverWindow() = default;
  // Once per staff-bar, after the slot tables were cleared: fill SlotEvents,
  // SlotPitchFlags, SlotLength, SlotLowPitch, SlotHighPitch, SlotRestMarker,
  // the staff's irregular beat flags, counts and kinds, and BeatSubdivision.
  virtual void GatherBar(TEngraver& engine) = 0;
  // After each regular group is spelled (CurrentGroup).
  virtual void DrawGroup(TEngraver& engine) = 0;
  // For each irregular beat, after IrregularGroup was cleared: fill its
  // positions 0..n-1.
  virtual void GatherBeat(TEngraver& engine) = 0;
  // After the irregular beat is spelled (IrregularResult).
  virtual void DrawColumns(TEngraver& engine) = 0;
};
