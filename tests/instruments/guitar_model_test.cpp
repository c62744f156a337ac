#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "instruments/GuitarModel.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "song/ChordCodes.h"
#include "song/Transport.h"
#include "../song/SongTestSupport.h"

namespace {
std::set<std::pair<int, int>> LitSet(const GuitarModel& m) {
  std::set<std::pair<int, int>> s;
  for (FretPos p : m.LitPositions()) s.insert({p.string, p.fret});
  return s;
}
// Key signature whose major tonic has the pitch class.
int KeyFor(int pc) {
  for (int k = -7; k <= 7; ++k)
    if (SpellingPitch(KeyTonicSpelling(k)) == pc) return k;
  return 0;
}
}  // namespace

TEST(GuitarModel, StandardTuningAndNoteMapping) {
  ResetUserSettings();
  SetBinarySettingsDefaults();
  GuitarModel m;
  m.cfg = GuitarConfigFromSettings(0);
  EXPECT_EQ(m.cfg.tuning, (std::array<uint8_t, 6>{64, 59, 55, 50, 45, 40}));
  EXPECT_TRUE(m.StandardTuning());
  m.IndexFingerFret = -1;
  m.ShowNote(1, 64, 100);
  EXPECT_EQ(LitSet(m), (std::set<std::pair<int, int>>{{1, 0}, {2, 5}, {3, 9}, {4, 14}, {5, 19}, {6, 24}}));
  m.ShowNote(1, 64, 0);
  EXPECT_TRUE(m.LitPositions().empty());
  m.ShowNote(1, 40, 100);
  EXPECT_EQ(LitSet(m), (std::set<std::pair<int, int>>{{6, 0}}));
  m.ClearLitPositions();
  // Notes outside 0..127 change nothing.
  for (int bad : {-1, 128, 1000}) EXPECT_EQ(m.ShowNote(1, bad, 100).count, 0);
  EXPECT_TRUE(m.LitPositions().empty());
}

// Positions (what the notation's tablature writes) are the positions
// ShowNote lights, under every filter and channel.
TEST(GuitarModel, PositionsAreWhatShowNoteLights) {
  struct Case {
    int finger, channel, note;
    std::set<std::pair<int, int>> want;
  } cases[] = {
      {5, 1, 64, {{2, 5}}},                                          // the box at the fifth fret
      {0, 1, 64, {{1, 0}}},                                          // open position
      {-1, 1, 40, {{6, 0}}},                                         // every position: only one string has it
      {-1, 1, 64, {{1, 0}, {2, 5}, {3, 9}, {4, 14}, {5, 19}, {6, 24}}},
      {7, 13, 57, {{3, 2}}},                                         // a string channel, filter not applied
      {5, 1, 200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    GuitarModel m;
    m.IndexFingerFret = c.finger;
    std::set<std::pair<int, int>> got;
    for (FretPos p : m.Positions(c.channel, c.note)) got.insert({p.string, p.fret});
    EXPECT_EQ(got, c.want);
    m.ShowNote(c.channel, c.note, 100);
    EXPECT_EQ(LitSet(m), c.want);
  }
}

TEST(GuitarModel, StringChannelsLightOneStringUnshifted) {
  GuitarModel m;
  m.IndexFingerFret = 7;  // the position rules do not apply to string channels
  m.OctaveShift = 2;
  m.cfg.baseChannel = 11;
  m.ShowNote(13, 57, 100);  // string 3 (G3) fret 2
  EXPECT_EQ(LitSet(m), (std::set<std::pair<int, int>>{{3, 2}}));
  m.ClearLitPositions();
  m.ShowNote(13, 40, 100);  // below string 3: nothing
  EXPECT_TRUE(m.LitPositions().empty());
  m.cfg.baseChannel = 1;
  m.ShowNote(6, 45, 100);  // string 6 fret 5
  EXPECT_EQ(LitSet(m), (std::set<std::pair<int, int>>{{6, 5}}));
}

TEST(GuitarModel, OctaveShiftAndFolding) {
  GuitarModel m;
  m.IndexFingerFret = -1;
  m.OctaveShift = -1;  // shown a octave up
  m.ShowNote(1, 28, 100);  // E1 -> E2, string 6 open
  EXPECT_TRUE(m.Lit(6, 0));
  m.ClearLitPositions();
  m.OctaveShift = 0;
  m.ShowNote(1, 100, 100);  // above string 1 fret 24 (88): lowered an octave and more
  for (FretPos p : m.LitPositions()) EXPECT_EQ((m.Open(p.string) + p.fret) % 12, 100 % 12);
  EXPECT_FALSE(m.LitPositions().empty());
  m.ClearLitPositions();
  m.ShowNote(1, 5, 100);
  EXPECT_FALSE(m.LitPositions().empty());
  // With a position and no out-of-range option, a high note is not folded.
  m.IndexFingerFret = 5;
  m.ClearLitPositions();
  m.ShowNote(1, 100, 100);
  EXPECT_TRUE(m.LitPositions().empty());
}

TEST(GuitarModel, PositionFilterWithTheIndexFinger) {
  GuitarModel m;
  m.IndexFingerFret = 5;
  m.ShowNote(1, 67, 100);
  EXPECT_EQ(LitSet(m), (std::set<std::pair<int, int>>{{2, 8}}));
  // The shown frets of every string at position b.
  auto frets = [&](int s) {
    std::vector<int> v;
    for (int f = 0; f < 25; ++f)
      if (m.FretAllowed(f, s)) v.push_back(f);
    return v;
  };
  const int b = 5;
  EXPECT_EQ(frets(3), (std::vector<int>{b - 1, b, b + 1, b + 2, b + 3}));
  EXPECT_EQ(frets(4), frets(3));
  EXPECT_EQ(frets(5), frets(3));
  EXPECT_EQ(frets(2), (std::vector<int>{b, b + 1, b + 2, b + 3}));
  EXPECT_EQ(frets(1).front(), b - 1);
  EXPECT_EQ(frets(1).back(), 24);
  EXPECT_EQ(frets(6).front(), 0);
  EXPECT_EQ(frets(6).back(), b + 3);
  m.cfg.useIndexFinger = false;
  EXPECT_EQ(frets(2), (std::vector<int>{b, b + 1, b + 2, b + 3, b + 4}));
  EXPECT_EQ(frets(3), (std::vector<int>{b, b + 1, b + 2, b + 3}));
  EXPECT_EQ(frets(6).back(), b + 4);
  EXPECT_TRUE(m.FretAllowed(0, 3, 13));  // string channels are not filtered
}

TEST(GuitarModel, PositionFretsOfTheKey) {
  GuitarModel m;
  struct Case {
    int pc, aeolian, phrygian;
  } cases[] = {{0, 5, 12}, {4, 9, 4}, {10, 3, 10}, {2, 7, 14}, {11, 4, 11}};
  for (const Case& c : cases) {
    m.cfg.keySignature = KeyFor(c.pc);
    EXPECT_EQ(m.TonicPitchClass(), c.pc);
    EXPECT_EQ(m.AeolianPositionFret(), c.aeolian) << c.pc;
    EXPECT_EQ(m.PhrygianPositionFret(), c.phrygian) << c.pc;
  }
  // The audio pitch moves the key: C up two semitones is D.
  m.cfg.keySignature = 0;
  m.cfg.pitchSemitones = 2;
  EXPECT_EQ(m.TonicPitchClass(), 2);
  m.cfg.pitchSemitones = 0;
  m.cfg.keySignature = -1;
  EXPECT_EQ(m.PitchNameOfNote(70), "Bb");
  m.cfg.keySignature = 2;
  EXPECT_EQ(m.PitchNameOfNote(66), "F#");
  EXPECT_EQ(m.PitchNameOfNote(60), "C ");
}

TEST(GuitarModel, ScaleMarksOfCMajor) {
  GuitarModel m;
  for (bool finger : {true, false}) {
    m.cfg.useIndexFinger = finger;
    m.FillScaleMarks(false, {});
    int ones = 0, twos = 0;
    std::set<int> onePitches;
    for (int s = 1; s <= 6; ++s)
      for (int f = 0; f < 25; ++f) {
        const int mark = m.Mark(s, f), pc = (m.Open(s) + f) % 12;
        if (mark == 0) continue;
        EXPECT_FALSE(m.IsOutsideScale(s, f)) << s << "/" << f;
        EXPECT_TRUE(mark == 1 || mark == 2);
        EXPECT_TRUE(f >= 4 && f <= 17) << f;  // Aeolian 5 and Phrygian 12 boxes
        if (mark == 1) {
          ++ones;
          onePitches.insert(pc);
        } else {
          ++twos;
        }
      }
    EXPECT_EQ(onePitches, (std::set<int>{0, 4, 7})) << finger;
    EXPECT_GT(ones, 0);
    EXPECT_GT(twos, 0);
  }
  // Neither position shown: no marks; a tuning that is not standard: none.
  m.cfg.showAeolian = m.cfg.showPhrygian = false;
  m.FillScaleMarks(false, {});
  for (int s = 1; s <= 6; ++s)
    for (int f = 0; f < 25; ++f) EXPECT_EQ(m.Mark(s, f), 0);
  m.cfg.showAeolian = m.cfg.showPhrygian = true;
  m.cfg.tuning[5] = 38;  // drop D
  m.FillScaleMarks(false, {});
  EXPECT_EQ(m.Mark(1, 8), 0);
}

TEST(GuitarModel, FillScaleMarksClearsMarkedLitPositionsAndSetsThePosition) {
  GuitarModel m;
  m.IndexFingerFret = -1;
  m.FillScaleMarks(false, {});
  ASSERT_EQ(m.Mark(1, 8), 1);
  m.ShowNote(1, 72, 100);  // C5: string 1 fret 8 is a mark in C
  m.ShowNote(1, 41, 100);  // F2 string 6 fret 1: no mark
  std::vector<FretPos> cleared = m.FillScaleMarks(false, {});
  EXPECT_NE(std::find(cleared.begin(), cleared.end(), FretPos{1, 8}), cleared.end());
  EXPECT_TRUE(m.Lit(6, 1));
  EXPECT_FALSE(m.Lit(1, 8));
  m.cfg.autoSetPosition = 2;
  m.FillScaleMarks(true, {});
  EXPECT_EQ(m.IndexFingerFret, 12);
  Options.AutoSetPosition = 2;
  m.cfg.showPhrygian = false;
  m.ValidateAutoPosition();
  EXPECT_EQ(m.cfg.autoSetPosition, 1);
  EXPECT_EQ(Options.AutoSetPosition, 1) << "the stored setting kept a position that cannot be shown";
  m.cfg.showAeolian = false;
  m.ValidateAutoPosition();
  EXPECT_EQ(m.cfg.autoSetPosition, 0);
  EXPECT_EQ(Options.AutoSetPosition, 0);
}

TEST(GuitarModel, ChooseOctave) {
  GuitarModel m;
  m.cfg.autoSetOctave = true;
  int choice = 99, zero = -1;
  // Fewer than two events: no shift.
  m.OctaveShift = 2;
  EXPECT_FALSE(m.ChooseOctave(5, {1, {60}}, choice, zero));
  EXPECT_EQ(m.OctaveShift, 0);
  // At position 5 (index finger) the reach is 44..72: notes around C6 fit
  // two and three octaves down; -3 weighs 100, -2 only 80.
  TrackNotes high{10, {84, 86, 88, 89, 91}};
  ASSERT_TRUE(m.ChooseOctave(5, high, choice, zero));
  EXPECT_EQ(choice, -3);
  EXPECT_EQ(zero, 0);
  m.ApplyAutoOctave(false, high);
  m.IndexFingerFret = 5;
  m.ApplyAutoOctave(false, high);
  EXPECT_EQ(m.OctaveShift, 3);
  // Nothing fits any shift: the octave stays as it was, on every relayout.
  TrackNotes none{10, {}};
  for (int before : {-2, 0, 1, 3}) {
    m.OctaveShift = before;
    for (int i = 0; i < 3; ++i) m.ApplyAutoOctave(false, none);
    EXPECT_EQ(m.OctaveShift, before);
  }
  // Off without the window or without the option.
  m.windowShown = false;
  EXPECT_FALSE(m.ChooseOctave(5, high, choice, zero));
  m.windowShown = true;
  m.cfg.autoSetOctave = false;
  EXPECT_FALSE(m.ChooseOctave(5, high, choice, zero));
}

TEST(GuitarModel, ChooseOctaveTieKeepsTheSmallerShiftFirstFound) {
  GuitarModel m;
  m.cfg.autoSetOctave = true;
  m.OctaveShift = 0;
  // Position 0: reach 40..67. Note 30 fits at +1 (42), note 78 at -1 (66): one each, equal weights.
  int choice = 0, zero = 0;
  ASSERT_TRUE(m.ChooseOctave(0, {4, {30, 78}}, choice, zero));
  EXPECT_EQ(choice, -1);
}

class GuitarTrackTest : public SongModelTest {};

TEST_F(GuitarTrackTest, TrackWithoutSoundingNotesKeepsTheOctave) {
  InsertEvent(4, 0xB3, 7, 100, 0, 0, false);
  InsertEvent(4, 0x93, 60, 0, 10, 0, false);  // velocity 0: not sounding
  InsertEvent(4, 0x93, 62, 90, 20, 0, false);  // no duration: not sounding
  TrackNotes notes = ReadTrackNotes(4);
  EXPECT_EQ(notes.eventCount, 3);
  EXPECT_TRUE(notes.sounding.empty());
  GuitarModel m;
  m.cfg.autoSetOctave = true;
  m.IndexFingerFret = 5;
  m.OctaveShift = 1;
  m.FillScaleMarks(false, notes);
  EXPECT_EQ(m.OctaveShift, 1);
  InsertEvent(4, 0x93, 96, 90, 30, 120, false);
  notes = ReadTrackNotes(4);
  EXPECT_EQ(notes.sounding, (std::vector<uint8_t>{96}));
  m.FillScaleMarks(false, notes);
  // 96 fits at -2 (72, weight 80) and -3 (60, weight 100): both weigh 2 after
  // rounding, and the smaller shift wins the tie.
  EXPECT_EQ(m.OctaveShift, 2);
}

TEST(FretboardLayout, FretRuleAndMinimumSizes) {
  FretboardLayout g = LayoutFretboard(100, 400);
  EXPECT_EQ(g.length, 550);
  EXPECT_EQ(g.firstColumn, 40);
  EXPECT_EQ(g.fretX[0], 45);
  EXPECT_EQ(g.fretX[1] - g.fretX[0], 40);
  EXPECT_EQ(g.fretX[2] - g.fretX[1], 38);  // round((715 - 40) / 17.835)
  EXPECT_EQ(LayoutFretboard(10, 550).bottom, 85);
  for (int len = 550; len <= 1400; len += 10) {
    FretboardLayout b = LayoutFretboard(120, len);
    const double R = std::lround(len * 1.3);
    for (int i = 0; i < 25; ++i) {
      const double ideal = R * (1 - std::pow(2.0, -i / 12.0));
      EXPECT_NEAR(b.fretX[size_t(i)] - b.fretX[0], ideal, 3.0) << len << " fret " << i;
    }
    EXPECT_EQ(b.controlWidth, b.fretX[24] + 1);
    // Columns and cells stay in order; note rectangles inside their columns.
    for (int i = 1; i < 25; ++i) {
      EXPECT_GT(b.fretX[size_t(i)], b.fretX[size_t(i - 1)]);
      for (int s = 1; s <= 6; ++s) {
        const BoardRect& n = b.note[size_t(s)][size_t(i)];
        EXPECT_GT(n.left, b.fretX[size_t(i - 1)]);
        EXPECT_LT(n.right, b.fretX[size_t(i)]);
        EXPECT_GE(n.top, b.top + 1);
        EXPECT_LE(n.bottom, b.top + b.boardHeight - 1);
      }
    }
  }
}

TEST(FretboardLayout, RelayoutKeepsTheSize) {
  // The window's size gives the values; laying out again and again from the
  // window the layout made never shrinks the board.
  int hv = 0, wv = 0;
  FretboardSizeValues(700, 140, hv, wv);
  FretboardLayout g = LayoutFretboard(hv, wv);
  for (int i = 0; i < 20; ++i) {
    FretboardSizeValues(wv + 81, g.controlHeight, hv, wv);
    FretboardLayout again = LayoutFretboard(hv, wv);
    EXPECT_EQ(again.bottom, g.bottom);
    EXPECT_EQ(again.controlHeight, g.controlHeight);
    g = again;
  }
  FretboardSizeValues(10, 10, hv, wv);
  EXPECT_EQ(hv, 80);
  EXPECT_EQ(wv, 550);
  EXPECT_EQ(LayoutFretboard(hv, wv).bottom, 85);
}

TEST(FretboardLayout, CellsAndLabels) {
  FretboardLayout g = LayoutFretboard(120, 700);
  const int y = (g.rowTop + g.rowBottom) / 2;
  EXPECT_EQ(g.CellAt(g.allCell.left + 1, y), -1);
  for (int i = 0; i < 25; ++i) {
    const BoardRect& c = g.numberCell[size_t(i)];
    EXPECT_EQ(g.CellAt((c.left + c.right) / 2, y), i);
  }
  EXPECT_EQ(g.CellAt(g.fretX[3], g.rowTop - 1), -2);
  EXPECT_EQ(FretLabel(2), "-");
  EXPECT_EQ(FretLabel(12), "12");
  EXPECT_EQ(FretLabel(23), "-");
  EXPECT_EQ(FretLabel(0), "0");
}

TEST(FretboardLayout, AllCellStaysOnTheWindowAtEveryWidth) {
  // The smallest board keeps its cells: "All" 9..25, the open strings 25..45.
  FretboardLayout small = LayoutFretboard(120, 550);
  EXPECT_EQ(small.allCell.left, 9);
  EXPECT_EQ(small.allCell.right, 25);
  EXPECT_EQ(small.numberCell[0].left, 25);
  // Wider boards (up to a 1920-pixel screen) have a first column far wider
  // than 49 pixels: "All" still lies inside the window, clickable, left of
  // the open-string cell.
  for (int len = 550; len <= 1839; len += 17) {
    FretboardLayout g = LayoutFretboard(120, len);
    const int y = (g.rowTop + g.rowBottom) / 2;
    EXPECT_GE(g.allCell.left, 0) << len;
    EXPECT_GE(g.allCell.Width(), 16) << len;
    EXPECT_EQ(g.allCell.right, g.numberCell[0].left) << len;
    EXPECT_GE(g.numberCell[0].Width(), 16) << len;
    EXPECT_EQ(g.numberCell[0].right, g.fretX[0]) << len;
    EXPECT_EQ(g.CellAt((g.allCell.left + g.allCell.right) / 2, y), -1) << len;
    EXPECT_EQ(g.CellAt((g.numberCell[0].left + g.numberCell[0].right) / 2, y), 0) << len;
    EXPECT_GE(g.panel[1].left, 0) << len;
  }
}

// The fretboard's rounds take halves to the even neighbour: on a board 1024
// wide fret 5 stands at x 378 after a column of 59 pixels, so its inlay's
// left is 378 - round(57 / 2) - round(12 / 2) = 378 - 28 - 6 = 344.
TEST(FretboardLayout, RoundsHalvesToTheEvenNeighbour) {
  const FretboardLayout g = LayoutFretboard(120, 1024);
  ASSERT_EQ(g.fretX[5], 378);
  ASSERT_EQ(g.fretX[5] - g.fretX[4], 59);
  EXPECT_EQ(g.inlay[1].left, 344);
}
