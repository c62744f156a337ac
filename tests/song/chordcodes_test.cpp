#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "song/ChordCodes.h"
#include "SongTestSupport.h"

namespace {
using ChordTest = SongModelTest;

TEST_F(ChordTest, Names) {
  struct Case {
    uint16_t code;
    const char* name;
  } cases[] = {
      {0x4001, "C7"},
      {MakeChordCode(16, 11, 7), "Bbm/F"},
      {MakeChordCode(18, 13, 7), "C#mMaj7/G#"},
      {MakeChordCode(2, 3, 4), "DMaj/F#"},
      {MakeChordCode(64, 0, 0), " 7"},
      {MakeChordCode(145, 17, 0), "A#7susb9#11b"},
      {MakeChordCode(145, 17, 11), "A#7susb9#11b/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChordName(c.code), c.name);
    EXPECT_LE(ChordName(c.code).size(), 16u);
  }
  EXPECT_EQ(ChordRoot(MakeChordCode(16, 11, 7)), 11);
  EXPECT_EQ(ChordBass(MakeChordCode(16, 11, 7)), 7);
  EXPECT_EQ(ChordType(MakeChordCode(16, 11, 7)), 16);
  EXPECT_EQ(ChordBass(MakeChordCode(16, 11, 12)), 0) << "a bass of 12 or more is no bass";
}

// Each dominant family is base, 13, b13, #11, 13#11, #11b13 (the b5 and #5
// families leave out what they imply): these four broke the pattern.
TEST_F(ChordTest, TypeNamesFollowTheirFamilies) {
  EXPECT_EQ(ChordTypeName(85), "7#9#11");
  EXPECT_EQ(ChordTypeName(110), "13#5#9");
  EXPECT_EQ(ChordTypeName(149), "7sus#9#11");
  EXPECT_EQ(ChordTypeName(174), "13sus#5#9");
  EXPECT_EQ(ChordTypeName(0), "");
  EXPECT_EQ(ChordTypeName(30), "");
  std::map<std::string, int> seen;
  for (int type = 0; type < 256; ++type) {
    std::string name(ChordTypeName(type));
    EXPECT_LE(name.size(), 10u) << type;
    if (name.empty()) continue;
    auto [it, fresh] = seen.emplace(name, type);
    // 74 and 138 name, in the 9 families, the chords 68 and 132 name.
    if (!fresh) {
      EXPECT_TRUE((type == 74 && it->second == 68) || (type == 138 && it->second == 132)) << name << " " << type;
    }
  }
}

TEST_F(ChordTest, Transposition) {
  uint16_t d7 = MakeChordCode(64, 3, 0);
  EXPECT_EQ(ChordRoot(TransposeChord(d7, 2, 0)), 5) << "D7 up 2 in C: E7";
  EXPECT_EQ(TransposeChord(d7, 12, 0), d7);
  EXPECT_EQ(TransposeChord(d7, -12, 3), d7);
  EXPECT_EQ(TransposeChord(0, 3, 0), 0);
  EXPECT_EQ(ChordName(TransposeChord(MakeChordCode(16, 11, 7), -1, -2)), "Am/E");
  EXPECT_EQ(ChordName(TransposeChord(MakeChordCode(64, 1, 0), 1, 0)), "Db7") << "to Db: flats";
  EXPECT_EQ(ChordName(TransposeChord(MakeChordCode(64, 8, 0), 2, 0)), "A7");
  EXPECT_EQ(ChordName(TransposeChord(MakeChordCode(64, 8, 0), -1, 0)), "F#7") << "to B: sharps";
  uint16_t rootless = MakeChordCode(59, 0, 0);
  EXPECT_EQ(TransposeChord(rootless, 5, 0), rootless) << "no root: nothing to move";
}

TEST_F(ChordTest, KeySignatures) {
  EXPECT_EQ(TransposeKeySignature(6, 0), -6) << "to F#: written as Gb";
  EXPECT_EQ(TransposeKeySignature(7, 0), 1);
  EXPECT_EQ(TransposeKeySignature(-2, 2), 0);
  EXPECT_EQ(TransposeKeySignature(1, 7), 2) << "C# + 1: D";
  for (int k = -7; k <= 7; ++k) {
    SCOPED_TRACE(k);
    int back = TransposeKeySignature(0, k);
    EXPECT_GE(back, -6);
    EXPECT_LE(back, 5);
  }
  EXPECT_EQ(KeyTonicSpelling(-7), 12);
  EXPECT_EQ(KeyTonicSpelling(6), 15);
  EXPECT_EQ(KeyTonicSpelling(40), 1) << "out of range: C";
}

// The tension map read against the chord names themselves: every named
// type whose name alters the fifth or raises the eleventh has that tension,
// and no other type has it.
TEST_F(ChordTest, TensionMapFollowsTheNames) {
  TTensionMap map;
  FillTensionMap(map);
  int named = 0;
  for (int type = 0; type < 256; ++type) {
    std::string name(ChordTypeName(type));
    const uint8_t* row = map.bytes.data() + type * kTensionBytesPerType;
    if (name.empty()) {
      for (int i = 0; i < kTensionBytesPerType; ++i) EXPECT_EQ(row[i], 0) << "unnamed type " << type;
      continue;
    }
    ++named;
    SCOPED_TRACE(std::to_string(type) + " " + name);
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    // "5b" and "alt" (altered) lower the fifth; Lydian raises the eleventh;
    // names are at most ten characters, so a "#11" may show as "#1" or "#".
    bool flatFifth = has("b5") || has("5b") || has("dim") || has("m7-5") || has("alt");
    bool sharpFifth = has("#5") || has("aug") || has("+");
    bool cutSharp = name.size() >= 9 && (name.ends_with("#1") || name.ends_with("#"));
    bool sharpEleventh = has("#11") || has("Lyd") || cutSharp;
    if (flatFifth && !sharpFifth) {
      EXPECT_EQ(row[kTensionFifth], 2);
    }
    if (sharpFifth && !flatFifth) {
      EXPECT_EQ(row[kTensionFifth], 3);
    }
    if (!flatFifth && !sharpFifth) {
      EXPECT_LE(row[kTensionFifth], 1) << "an altered fifth the name does not show";
    }
    if (sharpEleventh) {
      EXPECT_EQ(row[kTensionEleventh], 3);
    } else {
      EXPECT_NE(row[kTensionEleventh], 3) << "a raised eleventh the name does not show";
    }
  }
  EXPECT_GT(named, 100);
}

// Whole rows of common chords, as their notes are spelled: third, fifth,
// seventh, ninth, eleventh, thirteenth (0 absent, 1 natural, 2 flat, 3
// sharp; a "sharp third" is the suspended fourth).
TEST_F(ChordTest, TensionRowsOfCommonChords) {
  TTensionMap map;
  FillTensionMap(map);
  const struct {
    int type;
    std::array<uint8_t, kTensionBytesPerType> row;
  } cases[] = {
      {2, {1, 1, 0, 0, 0, 0}},    // Maj: a triad, no seventh
      {6, {1, 1, 1, 0, 0, 0}},    // Maj7
      {7, {1, 1, 1, 1, 0, 0}},    // Maj9
      {16, {2, 1, 0, 0, 0, 0}},   // m
      {19, {2, 1, 2, 0, 0, 0}},   // m7
      {64, {1, 1, 2, 0, 0, 0}},   // 7
      {70, {1, 1, 2, 1, 0, 0}},   // 9
      {20, {2, 1, 2, 1, 0, 0}},   // m9
      {65, {1, 1, 2, 1, 0, 1}},   // 13
      {21, {2, 1, 2, 1, 1, 0}},   // m11
      {184, {3, 1, 0, 0, 0, 0}},  // sus
      {128, {3, 1, 2, 0, 0, 0}},  // 7sus
      {134, {3, 1, 2, 1, 0, 0}},  // 9sus
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::string(ChordTypeName(c.type)));
    const uint8_t* row = map.bytes.data() + c.type * kTensionBytesPerType;
    EXPECT_EQ(std::vector<uint8_t>(row, row + kTensionBytesPerType), std::vector<uint8_t>(c.row.begin(), c.row.end()));
  }
}

// A black key's spelling (-1 flat, 1 sharp, 0 none) from the chord, then the key.
TEST_F(ChordTest, ChromaticSpellingAgainstChordAndKey) {
  TensionMap = AllocGlobalBlock<TTensionMap>();
  FillTensionMap(*TensionMap);
  const int fSharp = 66, aFlat = 68, cSharp = 61;
  const struct {
    const char* what;
    int note;
    uint16_t chord;
    int key;
    int spelling;
  } cases[] = {
      {"C7b5: Gb", fSharp, MakeChordCode(88, 1, 0), 0, -1},
      {"C7#11: F#", fSharp, MakeChordCode(67, 1, 0), 0, 1},
      {"C7, F#", fSharp, MakeChordCode(64, 1, 0), 0, 1},
      {"Caug: G#", aFlat, MakeChordCode(4, 1, 0), 0, 1},
      {"C7: Ab", aFlat, MakeChordCode(64, 1, 0), 0, -1},
      {"a white key", 60, MakeChordCode(64, 1, 0), 0, 0},
      {"no chord", cSharp, 0, 0, 0},
      {"a minor second above the root", cSharp, MakeChordCode(64, 1, 0), 0, -1},
      {"D major holds C#", cSharp, MakeChordCode(64, 1, 0), 2, 1},
      {"major third over D: by the root's side", 66, MakeChordCode(64, 3, 0), 0, 1},
      {"the root Eb leans flat", 63, MakeChordCode(64, 4, 0), 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeySignature = int8_t(c.key);
    EXPECT_EQ(ChromaticNoteSpelling(c.note, c.chord), c.spelling);
  }
  KeySignature = 0;
}

TEST_F(ChordTest, LastChordBeat) {
  UpdateLastChordBeat();
  EXPECT_EQ(LastChordBeat, -1);
  BeatChords[3] = 0x4001;
  BeatChords[10000] = 0x4001;
  UpdateLastChordBeat();
  EXPECT_EQ(LastChordBeat, 10000);
  ResetBeatChords();
  EXPECT_EQ(BeatChords[10000], 0);
  EXPECT_EQ(LastChordBeat, -1);
}
}  // namespace
