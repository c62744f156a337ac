// Test helpers for the rhythm-notation engine: a bar described as notes per
// slot (and irregular beats as notes per position), a window that fills the
// engine's tables from it and records what the engine hands back, a text
// form of the spelled bar, and the invariants every spelled bar must keep.
#pragma once
#include <string>
#include <vector>

#include "notation/Engraver.h"

struct FixtureNote {
  int at = 0;          // slot, or position in an irregular beat
  int length = 1;      // slots or positions
  std::vector<int> pitches{60};
  int tick = 0;        // heard start tick (for the clean mode)
  int duration = 0;
};

struct FixtureBeat {
  int beat = 0;  // 0-based
  int n = 3;
  std::vector<FixtureNote> notes;
  std::vector<int> restMarkers;
};

struct BarFixture {
  int subdivision = 4;
  std::vector<FixtureNote> notes;
  std::vector<int> restMarkers;
  std::vector<FixtureBeat> irregular;
};

// One group or irregular beat as the window received it.
struct SpelledItem {
  int at = 0;  // absolute slot, or position
  int code = 0;
  int dots = 0;
  bool beam = false;
  bool tiedToNext = false;  // irregular pieces
  bool continues = false;   // the note continues an earlier one (a tie ends here)
};
struct Spelled {
  bool irregular = false;
  int start = 0;   // first slot
  int length = 0;  // slots
  int tuplet = 0;
  int n = 0;       // irregular positions
  std::vector<SpelledItem> items;
};

class RecordingWindow : public IEngraverWindow {
public:
  BarFixture bar;
  std::vector<Spelled> spelled;
  int gatherBarCalls = 0;
  int subdivisionSeen = 0;  // BeatSubdivision when the window was asked

  void GatherBar(TEngraver& e) override;
  void DrawGroup(TEngraver& e) override;
  void GatherBeat(TEngraver& e) override;
  void DrawColumns(TEngraver& e) override;
};

// Spells one bar of the upper staff from the fixture; returns what was drawn.
std::vector<Spelled> SpellFixture(TEngraver& engine, const BarFixture& bar, int beats = 4);

// "[108 4.][102]": a group per bracket, "{5: 16 4}" an irregular beat; an item
// is its code, a "." per dot, "b" when beamed, "~" when tied on, "^" in front
// when it continues a tied note; "3:" opens a tuplet.
std::string Text(const std::vector<Spelled>& spelled);

struct InvariantOptions {
  int beats = 4;
  int subdivision = 4;
  bool checkTiedLengths = true;  // the input lengths the pieces must add up to
};
// Checks that the groups tile the bar, that written values fill each group
// (or n positions under a tuplet) and put every note at its time, that every
// onset of the fixture is drawn, that tied pieces add up to the input length
// (cut at the next onset; what passes the bar's end is in the bar carry), and
// that only eighths and shorter are beamed. Reports through gtest; false at
// the first failure.
bool CheckInvariants(const TEngraver& engine, const BarFixture& bar, const std::vector<Spelled>& spelled,
                     const InvariantOptions& options);
