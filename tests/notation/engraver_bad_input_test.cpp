// Damaged tables from the window, and shown pitches out of range: the engine
// gives a defined result (the bar is still tiled, a second bar spells) and
// reads no table out of bounds (these run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "EngraverFixture.h"
#include "notation/NotationPitch.h"

namespace {
// Each kind of damage is a pair of callbacks that a window runs right after its normal gathering,
// so the engine spells from tables overwritten in the middle of its own call. The parameterized
// test does this for every mix of beat count and clean mode, checks the tiling and the carries,
// then spells an undamaged bar with the same engine to show that no damage lingers. Two plain
// tests cover beat counts that draw nothing and the folding of shown pitches into 0 to 127.
class DamagingWindow : public RecordingWindow {
public:
  std::function<void(TEngraver&)> damageBar = [](TEngraver&) {};
  std::function<void(TEngraver&)> damageBeat = [](TEngraver&) {};
  void GatherBar(TEngraver& e) override {
    RecordingWindow::GatherBar(e);
    damageBar(e);
  }
  void GatherBeat(TEngraver& e) override {
    RecordingWindow::GatherBeat(e);
    damageBeat(e);
  }
};

TNoteRef AnyNote() { return TNoteRef{EventHandle{1, 0}, 0, 0}; }

struct Damage {
  // Also the suffix of the gtest test name, so it must be unique and hold only letters and digits.
  const char* name;
  std::function<void(TEngraver&)> bar;
  std::function<void(TEngraver&)> beat;
};

const Damage kDamages[] = {
    {"LengthsBeyondTheBar",
     [](TEngraver& e) {
       e.SlotLength[0] = 1000;
       // Adding the slot index to INT_MAX would overflow an int, so the length has to be limited
       // before any end slot is computed.
       e.SlotLength[5] = INT_MAX;
       e.SlotLength[9] = -7;
       e.SlotLength[15] = INT_MAX;
       for (int s : {0, 5, 9, 15}) e.SlotEvents[s][60] = AnyNote();
     },
     {}},
    {"NoPositions",
     [](TEngraver& e) {
       e.IrregularBeatFlag[e.StaffIndex][1] = 1;
       e.IrregularBeatNotes[e.StaffIndex][1] = 0;
       // Slot 4 is the first slot of beat 1, so this length lies inside the beat flagged with zero
       // positions.
       e.SlotLength[4] = 2;
     },
     {}},
    {"ThirtyThreePositions",
     [](TEngraver& e) {
       // In the two-beat rounds beat 2 is past the end of the bar, so there the flag itself is the
       // damage.
       e.IrregularBeatFlag[e.StaffIndex][2] = 1;
       e.IrregularBeatNotes[e.StaffIndex][2] = 33;
     },
     [](TEngraver& e) {
       for (int p = 0; p < kMaxPositions; ++p) {
         e.IrregularGroup.events[p][70] = AnyNote();
         e.IrregularGroup.lowPitch[p] = e.IrregularGroup.highPitch[p] = 70;
         e.IrregularGroup.length[p] = INT_MAX;
       }
       e.IrregularGroup.n = 200;  // the window must not change the count
       e.IrregularGroup.beat = 9;
     }},
    {"TieOrigins",
     [](TEngraver& e) {
       e.SlotTiedFrom[3] = 16;
       e.SlotTiedFrom[4] = 99;
       e.SlotTiedFrom[7] = 255;
       e.SlotLength[3] = 1;
       e.BarCarry[e.StaffIndex].origin = 200;
       e.IrregularCarry[e.StaffIndex] = {};
       e.IrregularCarry[e.StaffIndex].length = INT_MAX;
       e.IrregularCarry[e.StaffIndex].origin = 150;
       // Flags a beat as irregular so that the engine has one to gather and the beat callback
       // below can act.
       e.IrregularBeatFlag[e.StaffIndex][0] = 1;
       e.IrregularBeatNotes[e.StaffIndex][0] = 7;
     },
     [](TEngraver& e) { e.IrregularGroup.tiedFrom.fill(250); }},
    {"NotesWithAnEmptyPitchRange",
     [](TEngraver& e) {
       e.SlotLength[0] = 4;  // a length without notes
       e.SlotLength[6] = 2;  // notes, but the range says empty
       e.SlotEvents[6][64] = AnyNote();
       e.SlotLowPitch[8] = 250;  // a range past the table
       e.SlotHighPitch[8] = 251;
       e.SlotLength[8] = 3;
       e.IrregularBeatFlag[e.StaffIndex][3] = 1;
       e.IrregularBeatNotes[e.StaffIndex][3] = 5;
     },
     [](TEngraver& e) {
       e.IrregularGroup.length[1] = 3;
       e.IrregularGroup.lowPitch[2] = 255;
       e.IrregularGroup.highPitch[2] = 255;
       // The note sits at 127 while the range of its position says 255 to 255, so range and table
       // disagree.
       e.IrregularGroup.events[2][127] = AnyNote();
     }},
    {"SubdivisionOutOfRange", [](TEngraver& e) {
       // Written during gathering, after the engine has set its own value from the resolution.
       e.BeatSubdivision = 77;
       e.SlotLength[3] = 5;
     }, {}},
    {"PastTheBarsSlots", [](TEngraver& e) {
       e.SlotLength[13] = 2;  // a two-beat bar has 8 slots
       e.SlotRestMarker[14] = 1;
       e.IrregularBeatFlag[e.StaffIndex][3] = 1;
       e.IrregularBeatNotes[e.StaffIndex][3] = 3;
     }, {}},
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class BadInput : public testing::TestWithParam<Damage> {};

TEST_P(BadInput, GivesATiledBarAndTheNextBarSpells) {
  const Damage& d = GetParam();
  for (int beats : {4, 2}) {
    for (bool cleanMode : {false, true}) {
      SCOPED_TRACE(testing::Message() << beats << " beats, clean mode " << cleanMode);
      auto engine = std::make_unique<TEngraver>();
      engine->Settings.CleanMode = cleanMode;
      DamagingWindow window;
      // An empty callback must not replace the do-nothing default, since calling an empty
      // std::function throws.
      if (d.bar) window.damageBar = d.bar;
      if (d.beat) window.damageBeat = d.beat;
      engine->SpellBar(window, true, beats, 4);
      InvariantOptions o;
      o.beats = beats;
      // The fixture passed below is empty, so the damaged lengths have no input lengths to add up
      // to.
      o.checkTiedLengths = false;
      EXPECT_TRUE(CheckInvariants(*engine, {}, window.spelled, o)) << Text(window.spelled);
      for (const TCarry& c : {engine->BarCarry[0], engine->IrregularCarry[0]}) {
        EXPECT_GE(c.length, 0);
        EXPECT_LE(c.length, kMaxNoteLength);
        EXPECT_TRUE(c.origin < kMaxPositions || c.origin == kNotTied);
      }
      // Has no notes of its own; whatever is drawn as a note here comes from the carry of the
      // damaged bar.
      RecordingWindow next;
      engine->SpellBar(next, true, 4, 4);
      // The second bar has four beats even when the damaged one had two.
      o.beats = 4;
      EXPECT_TRUE(CheckInvariants(*engine, {}, next.spelled, o)) << Text(next.spelled);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engraver, BadInput, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(EngraverBadInput, BarsOfNoOrFiveBeatsDrawNothing) {
  for (int beats : {0, 5, -1, 255}) {
    SCOPED_TRACE(beats);
    auto engine = std::make_unique<TEngraver>();
    RecordingWindow window;
    EXPECT_EQ(engine->SpellBar(window, true, beats, 4), 0);
    EXPECT_TRUE(window.spelled.empty());
  }
}

// The pitch class always follows the transposition; octaves move the note
// into range.
TEST(NotationPitch, TransposeForNotationFoldsByOctaves) {
  struct Row {
    int pitch, transpose, shown;
  };
  // The pitch is first limited to 0..127, then the sum moves by whole octaves: 120 + 10 = 130
  // becomes 118, and 2 - 5 = -3 becomes 9. That is why 200 gives 127 and not 116. With INT_MAX the
  // plain int sum would overflow; the expected 127 keeps its pitch class, 7.
  for (const Row& r : {Row{60, 0, 60}, Row{60, 5, 65}, Row{60, -12, 48}, Row{120, 10, 118}, Row{127, 1, 116},
                       Row{127, 12, 127}, Row{2, -5, 9}, Row{0, -1, 11}, Row{200, 0, 127}, Row{-5, 0, 0},
                       Row{60, -1000, 8}, Row{60, INT_MAX, 127}, Row{60, INT_MIN, 4}}) {
    SCOPED_TRACE(testing::Message() << r.pitch << " " << r.transpose);
    int shown = TransposeForNotation(r.pitch, r.transpose);
    EXPECT_EQ(shown, r.shown);
    EXPECT_GE(shown, 0);
    EXPECT_LE(shown, 127);
  }
}
}  // namespace
