// Pitch spelling against a key built independently: the major scale of the
// key, spelled letter by letter from its tonic around the circle of fifths.
#include <gtest/gtest.h>

#include <string>

#include "notation/NotationSpelling.h"
#include "shared/EntryChecks.h"
#include "tests/song/SongTestSupport.h"

namespace {

constexpr int kNaturalPc[7] = {0, 2, 4, 5, 7, 9, 11};  // C D E F G A B
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};

// Alteration (-1, 0, +1) of each letter C..B in the major key with `key`
// sharps (negative: flats).
std::array<int, 7> LetterAlterations(int key) {
  static constexpr int kFifthsLetters[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  const int tonicLetter = kFifthsLetters[((1 + key) % 7 + 7) % 7];
  const int tonicPc = ((7 * key) % 12 + 12) % 12;
  std::array<int, 7> alter{};
  for (int d = 0; d < 7; ++d) {
    const int letter = (tonicLetter + d) % 7;
    int a = ((tonicPc + kMajor[d] - kNaturalPc[letter]) % 12 + 12) % 12;
    if (a > 6) a -= 12;
    alter[size_t(letter)] = a;
  }
  return alter;
}

int LetterOf(char c) { return std::string("CDEFGAB").find(c); }

}  // namespace

// Every note of every major scale and of its relative (natural) minor, in
// every octave, is written with the scale's own letter and sign, and the
// signature is what gives that sign.
TEST(PitchSpelling, EveryMajorAndMinorScaleIsSpelledWithItsOwnNotes) {
  static constexpr int kFifthsLetters[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  for (int key = -7; key <= 7; ++key) {
    const std::array<int, 7> alter = LetterAlterations(key);
    const int majorLetter = kFifthsLetters[((1 + key) % 7 + 7) % 7];
    for (int mode = 0; mode < 2; ++mode) {
      const int tonicLetter = (majorLetter + (mode ? 5 : 0)) % 7;  // the minor starts on the sixth
      for (int octave = 1; octave <= 9; ++octave) {
        for (int d = 0; d < 7; ++d) {
          const int letter = (tonicLetter + d) % 7;
          const int letterOctave = octave + (tonicLetter + d) / 7;
          const int pitch = letterOctave * 12 + kNaturalPc[letter] + alter[size_t(letter)];
          if (pitch < 0 || pitch > 127) continue;
          SCOPED_TRACE("key " + std::to_string(key) + (mode ? " minor" : " major") + " pitch " +
                       std::to_string(pitch));
          const TSpelledPitch sp = SpellPitch(pitch, 0, key);
          EXPECT_EQ(sp.letter, letter);
          EXPECT_EQ(sp.alter, alter[size_t(letter)]);
          EXPECT_EQ(sp.octave, letterOctave);
          EXPECT_EQ(PitchToStaffStep(pitch, 0, key), letterOctave * 7 + letter - 37);
          EXPECT_EQ(KeySignatureAlters(pitch, key), alter[size_t(letter)]);
          EXPECT_EQ(IsNaturalInKey(pitch, key), alter[size_t(letter)] == 0);
          EXPECT_EQ(KeyLetterAlter(letter, key), alter[size_t(letter)]);
          // The four-character name reads back as the same pitch.
          std::string name = PitchNameWithOctave(pitch, 0, key);
          ASSERT_EQ(name.size(), 4u);
          EXPECT_EQ(LetterOf(name[0]), letter) << name;
          EXPECT_EQ(name[1] == '#' ? 1 : name[1] == 'b' ? -1 : 0, alter[size_t(letter)]) << name;
          EXPECT_EQ(ParseNoteName(name), pitch) << name;
        }
      }
    }
  }
}

// The harmonic minor of every minor key, spelled as a minor key: the natural
// minor's notes as before, the raised seventh on the letter under the tonic
// with one sign more than the signature gives it (C# in D minor, E# in F#
// minor, F double sharp in G# minor, B in C minor); the signature never
// gives that sign.
TEST(PitchSpelling, TheRaisedSeventhOfEveryMinorKeyIsTheLeadingNote) {
  static constexpr int kFifthsLetters[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  for (int key = -7; key <= 7; ++key) {
    const std::array<int, 7> alter = LetterAlterations(key);
    const int tonicLetter = (kFifthsLetters[((1 + key) % 7 + 7) % 7] + 5) % 7;
    for (int octave = 2; octave <= 8; ++octave) {
      for (int d = 0; d < 7; ++d) {
        const int letter = (tonicLetter + d) % 7;
        const int letterOctave = octave + (tonicLetter + d) / 7;
        const int raised = d == 6 ? 1 : 0;
        const int pitch = letterOctave * 12 + kNaturalPc[letter] + alter[size_t(letter)] + raised;
        SCOPED_TRACE("key " + std::to_string(key) + " minor, degree " + std::to_string(d + 1) + " pitch " +
                     std::to_string(pitch));
        const TSpelledPitch sp = SpellPitch(pitch, 0, key, true);
        EXPECT_EQ(sp.letter, letter);
        EXPECT_EQ(sp.alter, alter[size_t(letter)] + raised);
        EXPECT_EQ(sp.octave, letterOctave);
        EXPECT_EQ(PitchToStaffStep(pitch, 0, key, true), letterOctave * 7 + letter - 37);
        EXPECT_EQ(KeySignatureAlters(pitch, key, true), raised ? 0 : alter[size_t(letter)]);
        EXPECT_EQ(IsNaturalInKey(pitch, key, true), !raised && alter[size_t(letter)] == 0);
      }
    }
  }
  // Named examples; the same pitches in the major key keep their names.
  EXPECT_EQ(SpellPitch(67, 0, 5, true).alter, 2);   // F double sharp in G# minor
  EXPECT_EQ(SpellPitch(67, 0, 5, false).letter, 4); // G in B major
  EXPECT_EQ(SpellPitch(61, 0, -1, true).letter, 0); // C# in D minor
  EXPECT_EQ(SpellPitch(61, 0, -1, false).letter, 1); // Db in F major
  EXPECT_EQ(SpellPitch(62, 0, 6, true).alter, 2);   // C double sharp in D# minor
  EXPECT_EQ(SpellPitch(69, 0, 7, true).letter, 4);  // G double sharp in A# minor
}

// Notes outside the scale: black keys follow the key's sign (the neutral two
// lean to their names in C); every name still reads back as its pitch.
TEST(PitchSpelling, ChromaticNotesFollowTheSignOfTheKey) {
  for (int key = -7; key <= 7; ++key)
    for (int pitch = 0; pitch <= 127; ++pitch) {
      SCOPED_TRACE("key " + std::to_string(key) + " pitch " + std::to_string(pitch));
      const int pc = pitch % 12;
      const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
      if (black) {
        const int expected = key > 0 ? 1 : key < 0 ? -1 : (pc == 1 || pc == 6) ? 1 : -1;
        EXPECT_EQ(DefaultAccidental(pitch, key), expected);
      }
      std::string name = PitchNameWithOctave(pitch, 0, key);
      EXPECT_EQ(ParseNoteName(name), pitch) << name;
      // The step is the letter's line or space.
      EXPECT_EQ(StaffStepToPitch(PitchToStaffStep(pitch, 0, key) + 2) % 12,
                kNaturalPc[SpellPitch(pitch, 0, key).letter]);
    }
}

TEST(PitchSpelling, ExamplesOfTheNotation) {
  EXPECT_EQ(PitchNameWithOctave(60, 0, 0), "C 5 ");
  EXPECT_EQ(PitchNameWithOctave(61, 0, 0), "C#5 ");
  EXPECT_EQ(PitchNameWithOctave(120, 0, 0), "C 10");
  EXPECT_EQ(PitchNameWithOctave(127, 0, 0), "G 10");
  EXPECT_EQ(PitchToStaffStep(61, 0, 0), -2);
  EXPECT_EQ(PitchToStaffStep(60, 0, 0), -2);
  EXPECT_EQ(PitchToStaffStep(63, 0, 0), 0);
  EXPECT_EQ(PitchToStaffStep(64, 0, 0), 0);
  EXPECT_EQ(PitchNameWithOctave(66, 0, -1).substr(0, 2), "Gb");
  EXPECT_EQ(PitchNameWithOctave(70, 0, 1).substr(0, 2), "A#");
  EXPECT_EQ(KeySignatureAlters(70, -1), -1);
  EXPECT_EQ(KeySignatureAlters(61, -3), 0);
  EXPECT_FALSE(IsNaturalInKey(71, -1));
  EXPECT_TRUE(IsNaturalInKey(64, 2));
  // Inputs outside the ranges are cut, never read past a table.
  EXPECT_EQ(PitchNameWithOctave(-5, 0, 0), "C 0 ");
  EXPECT_EQ(PitchNameWithOctave(300, 0, 99), "G 10");
}

TEST(PitchSpelling, StepsAndOffsetsToPitches) {
  const struct { int step, pitch; } kSteps[] = {{0, 60}, {1, 62}, {-1, 59}, {-36, 0}, {-35, 0}, {-37, 0},
                                                {7, 72}, {39, 127}, {40, 127}, {-1000000, 0}, {1000000, 127}};
  for (const auto& c : kSteps) EXPECT_EQ(StaffStepToPitch(c.step), c.pitch) << c.step;
  // Every white key comes back from its own step (counted from middle C).
  for (int pitch = 0; pitch <= 127; ++pitch) {
    if (KeySignatureAlters(pitch, 7) != 0 || !IsNaturalInKey(pitch, 0)) continue;
    EXPECT_EQ(StaffStepToPitch(PitchToStaffStep(pitch, 0, 0) + 2), pitch);
  }
  EXPECT_EQ(OffsetToPitch(0), 60);
  EXPECT_EQ(OffsetToPitch(-61), 0);
  EXPECT_EQ(OffsetToPitch(68), 127);
  EXPECT_EQ(OffsetToPitch(-7), 53);
}

class ChordText : public SongModelTest {};

TEST_F(ChordText, AChordOverridesTheKey) {
  // G#/Ab against an E major chord is its third, G#; without the chord, in C, Ab.
  const uint16_t eMajor = MakeChordCode(0, 5, 0);
  EXPECT_EQ(PitchNameWithOctave(68, 0, 0), "Ab5 ");
  EXPECT_EQ(PitchToStaffStep(68, 0, 0), 3);
  EXPECT_EQ(AccidentalOfPitch(68, eMajor, 0), 1);
  EXPECT_EQ(PitchNameWithOctave(68, eMajor, 0), "G#5 ");
  EXPECT_EQ(PitchToStaffStep(68, eMajor, 0), 2);
}

TEST_F(ChordText, TheRunCarriesEachChordUntilTheNext) {
  const uint16_t c = MakeChordCode(0, 1, 0), g = MakeChordCode(0, 8, 0);
  BeatChords[6] = c;
  BeatChords[9] = g;
  TChordRun run{};
  run.fill(77);
  // Line starting at beat 4 (tick 4 x 480), filled from beat 2.
  FillChordRun(run, 2 * 480, 4 * 480);
  for (int r = -4; r <= 100; ++r) {
    SCOPED_TRACE(r);
    const int beat = 4 + r;
    const int expected = beat < 2 ? 0 : beat < 6 ? 0 : beat < 9 ? c : g;
    EXPECT_EQ(run[size_t(r + 4)], int16_t(expected));
  }
  // From inside a chord: the chord before the first tick is in force.
  FillChordRun(run, 7 * 480, 7 * 480);
  EXPECT_EQ(run[4], int16_t(c));
  EXPECT_EQ(run[0], 0);  // before the first tick
  EXPECT_EQ(run[6], int16_t(g));
  // Ticks past the table's last beat are held at it.
  FillChordRun(run, 1 << 23, 1 << 23);
  EXPECT_EQ(run[4], int16_t(g));
}

TEST_F(ChordText, SymbolsAndTheHighestPitch) {
  BeatChords[3] = MakeChordCode(0, 1, 0);  // C
  EXPECT_EQ(ChordSymbolText(2, 0), "");
  EXPECT_EQ(ChordSymbolText(3, 0), ChordName(BeatChords[3]));
  EXPECT_EQ(ChordSymbolText(3, 2), ChordName(TransposeChord(BeatChords[3], 2, KeySignature)));
  EXPECT_NE(ChordSymbolText(3, 2), ChordSymbolText(3, 0));
  EXPECT_EQ(ChordSymbolText(-1, 0), "");
  EXPECT_EQ(ChordSymbolText(kBeatChordCount, 0), "");

  EXPECT_EQ(FindEventAtTick(1, 0), 0);
  EXPECT_EQ(HighestPitchInBar(1, 0, 0), 0);
  InsertEvent(1, 0xB0, 7, 100, 100, 0, false);     // beat 0: a controller only
  InsertEvent(1, 0x90, 60, 90, 960 - 10, 100, false);  // 10 ticks before beat 2: counts
  InsertEvent(1, 0x90, 72, 90, 960 + 100, 100, false);
  InsertEvent(1, 0x90, 84, 0, 960 + 200, 100, false);  // velocity 0: not a note-on
  InsertEvent(1, 0x90, 79, 90, 1440, 100, false);    // next beat
  EXPECT_EQ(FindEventAtTick(1, 0), 0);
  EXPECT_EQ(FindEventAtTick(1, 101), 1);
  EXPECT_EQ(FindEventAtTick(1, 100000), 5);
  EXPECT_EQ(HighestPitchInBar(1, 0, 0), 0);  // the controller alone
  EXPECT_EQ(HighestPitchInBar(1, 1, 0), 60);
  EXPECT_EQ(HighestPitchInBar(1, 2, 0), 72);
  EXPECT_EQ(HighestPitchInBar(1, 2, 12), 84);
  EXPECT_EQ(HighestPitchInBar(1, 3, 0), 79);
  EXPECT_EQ(HighestPitchInBar(0, 2, 0), 0);
  EXPECT_EQ(HighestPitchInBar(49, 2, 0), 0);
}
