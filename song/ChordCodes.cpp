/*
 * Names and transposes packed chord codes and chooses sharps or flats for notes played over them.
 * Roots are spellings, indexes into kSpellingText that keep Db and C# apart, and arithmetic is
 * done on their pitch classes before SpellPitchInKey picks a spelling again. Type names and
 * tension bytes both come from kFormulas, built once on first use by ChordTables.
 * ChromaticNoteSpelling combines the global KeySignature, the chord's root and its tension row.
 * BeatChords and LastChordBeat are shared state, and UpdateLastChordBeat must run after the chords
 * change.
 */
#include "song/ChordCodes.h"

#include <algorithm>
#include <cstring>

#include "song/Rounding.h"
#include "song/SongModel.h"

// A code of 0 means no chord on that beat.
std::array<uint16_t, kBeatChordCount> BeatChords{};
int32_t LastChordBeat = -1;

namespace {
// Index 0 is the blank root, 1 to 12 are the naturals and flats in rising pitch, and 13 to 17 the
// sharps.
constexpr std::array<std::string_view, kChordSpellings> kSpellingText = {
    " ", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B", "C#", "D#", "F#", "G#", "A#"};
// Several spellings share a pitch: Db (2) and C# (13) both give 1, and the blank root gives 0 just
// as C does, so a pitch alone cannot tell a missing root.
constexpr std::array<int, kChordSpellings> kSpellingPitch = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 3, 6, 8, 10};
// Spelling of each pitch class with flats (the new tonic of a transposition).
constexpr std::array<int, 12> kFlatSpelling = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Key signature of the major key on each pitch class.
constexpr std::array<int, 12> kMajorKeySignature = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};
// Tonic spelling of the major key with k sharps, k = -7..7.
constexpr std::array<int, 15> kKeyTonic = {12, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 12, 15, 13};
// Position on the circle of fifths by spelling (only its sign is used).
constexpr std::array<int, kChordSpellings> kRootLeaning = {0, 0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5, 7, 8, 6, 8, 8};

// The full formula of every chord type. Names longer than 10 characters are
// shown cut to 10; the tension map is derived from the whole formula.
// Each dominant family runs base, 13, b13, #11, 13#11, #11b13 (b5 and #5
// families without the tension they imply). Types 74 and 138 ("13#11",
// "13sus#11" of the 9 families) name the same chords as 68 and 132.
// Four types take the name their family gives them, not an older table's:
// 85 "7#9#11" (not "9#11", which is 73), 110 "13#5#9" (not "13#5#9#11",
// which is 112), 149 "7sus#9#11" (not "9sus#11", which is 137) and 174
// "13sus#5#9" (not a cut "13sus#5#9#"): with those names two codes would show
// as one chord, and the tension map built from the formula would be wrong.
struct TypeFormula {
  uint8_t type;
  const char* formula;
};
// Type numbers may have gaps, such as 71 and 135; a type not listed here has an empty name.
constexpr TypeFormula kFormulas[] = {
    {2, "Maj"},          {3, "5b"},           {4, "aug"},          {5, "6"},
    {6, "Maj7"},         {7, "Maj9"},         {8, "Maj9#11"},      {9, "Maj13#11"},
    {10, "Maj13"},       {11, "Maj9(no 3)"},  {12, "+"},           {13, "Maj7#5"},
    {14, "69"},          {15, "2"},           {16, "m"},           {17, "maug"},
    {18, "mMaj7"},       {19, "m7"},          {20, "m9"},          {21, "m11"},
    {22, "m13"},         {23, "m6"},          {24, "m#5"},         {25, "m7#5"},
    {26, "m69"},         {27, "Lyd"},         {28, "Maj7Lyd"},     {29, "Maj7b5"},
    {32, "m7b5"},        {33, "dim"},         {34, "m9b5"},        {40, "5"},
    {56, "7+"},          {57, "9+"},          {58, "13+"},         {59, "(blues)"},
    {60, "7(Blues)"},
    {64, "7"},           {65, "13"},          {66, "7b13"},        {67, "7#11"},
    {68, "13#11"},       {69, "7#11b13"},     {70, "9"},           {72, "9b13"},
    {73, "9#11"},        {74, "13#11"},       {75, "9#11b13"},     {76, "7b9"},
    {77, "13b9"},        {78, "7b9b13"},      {79, "7b9#11"},      {80, "13b9#11"},
    {81, "7b9#11b13"},   {82, "7#9"},         {83, "13#9"},        {84, "7#9b13"},
    {85, "7#9#11"},      {86, "13#9#11"},     {87, "7#9#11b13"},   {88, "7b5"},
    {89, "13b5"},        {90, "7b5b13"},      {91, "9b5"},         {92, "9b5b13"},
    {93, "7b5b9"},       {94, "13b5b9"},      {95, "7b5b9b13"},    {96, "7b5#9"},
    {97, "13b5#9"},      {98, "7b5#9b13"},    {99, "7#5"},         {100, "13#5"},
    {101, "7#5#11"},     {102, "13#5#11"},    {103, "9#5"},        {104, "9#5#11"},
    {105, "7#5b9"},      {106, "13#5b9"},     {107, "7#5b9#11"},   {108, "13#5b9#11"},
    {109, "7#5#9"},      {110, "13#5#9"},     {111, "7#5#9#11"},   {112, "13#5#9#11"},
    {113, "7alt"},
    {128, "7sus"},       {129, "13sus"},      {130, "7susb13"},    {131, "7sus#11"},
    {132, "13sus#11"},   {133, "7sus#11b13"}, {134, "9sus"},       {136, "9susb13"},
    {137, "9sus#11"},    {138, "13sus#11"},   {139, "9sus#11b13"}, {140, "7susb9"},
    {141, "13susb9"},    {142, "7susb9b13"},  {143, "7susb9#11"},  {144, "13susb9#11"},
    {145, "7susb9#11b13"}, {146, "7sus#9"},   {147, "13sus#9"},    {148, "7sus#9b13"},
    {149, "7sus#9#11"},  {150, "13sus#9#11"}, {151, "7sus#9#11b13"}, {152, "7susb5"},
    {153, "13susb5"},    {154, "7susb5b13"},  {155, "9susb5"},     {156, "9susb5b13"},
    {157, "7susb5b9"},   {158, "13susb5b9"},  {159, "7susb5b9b13"}, {160, "7susb5#9"},
    {161, "13susb5#9"},  {162, "7susb5#9b13"}, {163, "7sus#5"},    {164, "13sus#5"},
    {165, "7sus#5#11"},  {166, "13sus#5#11"}, {167, "9sus#5"},     {168, "9sus#5#11"},
    {169, "7sus#5b9"},   {170, "13sus#5b9"},  {171, "7sus#5b9#11"}, {172, "13sus#5b9#11"},
    {173, "7sus#5#9"},   {174, "13sus#5#9"},  {175, "7sus#5#9#11"}, {176, "13sus#5#9#11"},
    {177, "4"},          {184, "sus"},
};

constexpr size_t kMaxTypeName = 10;

struct Tables {
  std::array<std::string_view, 256> formula{};
  // One byte more than the longest name, zero-filled, so each name stays terminated. ChordTypeName
  // relies on this when it makes a view from the bare pointer.
  std::array<std::array<char, kMaxTypeName + 1>, 256> name{};
  TTensionMap tension{};
};

// Removes the token and returns true only when the text begins with it; otherwise the text is left
// untouched for the next attempt.
bool Consume(std::string_view& s, std::string_view token) {
  if (s.substr(0, token.size()) != token) return false;
  s.remove_prefix(token.size());
  return true;
}

// Reads a chord formula into its six tension bytes.
std::array<uint8_t, kTensionBytesPerType> Tensions(std::string_view f) {
  // On the third, kFlat means minor and kSharp means suspended. ChromaticNoteSpelling compares
  // with the bare values 2 and 3, so the numbers must stay as they are.
  enum { kAbsent = 0, kNatural = 1, kFlat = 2, kSharp = 3 };
  // Third and fifth are present from the start, so a formula has to mention them only to change or
  // remove them.
  std::array<uint8_t, kTensionBytesPerType> t{kNatural, kNatural, kAbsent, kAbsent, kAbsent, kAbsent};
  auto extensions = [&t](int top) {  // 7, 9, 11, 13 with the 7th minor unless set
    // A seventh already made natural by "Maj" is kept: "Maj9" has a natural one, "m9" a flat one.
    // The prefix must therefore be read before the number.
    if (t[kTensionSeventh] == kAbsent) t[kTensionSeventh] = kFlat;
    if (top >= 9) t[kTensionNinth] = kNatural;
    if (top == 11) t[kTensionEleventh] = kNatural;
    // A 13 brings the ninth along but not the eleventh.
    if (top == 13) t[kTensionThirteenth] = kNatural;
  };
  // "69" has to be tried before "6", which would otherwise take the first digit and lose the
  // ninth. Neither of them adds a seventh.
  auto number = [&](std::string_view& s) {
    if (Consume(s, "13")) extensions(13);
    else if (Consume(s, "11")) extensions(11);
    else if (Consume(s, "69")) t[kTensionThirteenth] = t[kTensionNinth] = kNatural;
    else if (Consume(s, "9")) extensions(9);
    else if (Consume(s, "7")) extensions(7);
    else if (Consume(s, "6")) t[kTensionThirteenth] = kNatural;
  };
  // These formulas are matched whole because the token reader would lose their meaning: it would
  // skip the "5" and leave the third in place.
  if (f == "5") t[kTensionThird] = kAbsent;
  else if (f == "2") t[kTensionThird] = kAbsent, t[kTensionNinth] = kNatural;
  else if (f == "4" || f == "sus") t[kTensionThird] = kSharp;
  else if (f == "dim") t = {kFlat, kFlat, kSharp, kAbsent, kAbsent, kAbsent};
  else if (f == "aug" || f == "+") t[kTensionFifth] = kSharp;
  else if (f == "5b") t[kTensionFifth] = kFlat;
  else if (f == "(blues)" || f == "7(Blues)") t[kTensionSeventh] = kFlat;
  else {
    std::string_view s = f;
    if (Consume(s, "Maj")) {
      // "Maj" alone is the plain triad; followed by anything it makes the seventh natural.
      t[kTensionSeventh] = s.empty() ? kAbsent : kNatural;
    } else if (Consume(s, "m")) {
      t[kTensionThird] = kFlat;
      if (Consume(s, "Maj")) t[kTensionSeventh] = kNatural;
      if (Consume(s, "aug")) t[kTensionFifth] = kSharp;
    }
    number(s);
    // Alterations come after the number and overwrite what it set: in "13b9" the natural ninth
    // becomes flat. "7susb9#11b13" ends with third sharp, fifth natural, seventh and ninth flat,
    // eleventh sharp and thirteenth flat. Each pass removes at least one character, so the loop
    // ends.
    while (!s.empty()) {
      if (Consume(s, "sus")) t[kTensionThird] = kSharp;
      else if (Consume(s, "+")) t[kTensionFifth] = kSharp;
      else if (Consume(s, "alt")) t[kTensionFifth] = t[kTensionNinth] = t[kTensionThirteenth] = kFlat;
      else if (Consume(s, "Lyd")) t[kTensionEleventh] = kSharp;
      else if (Consume(s, "(no 3)")) t[kTensionThird] = kAbsent;
      else if (Consume(s, "b5")) t[kTensionFifth] = kFlat;
      else if (Consume(s, "#5")) t[kTensionFifth] = kSharp;
      else if (Consume(s, "b9")) t[kTensionNinth] = kFlat;
      else if (Consume(s, "#9")) t[kTensionNinth] = kSharp;
      else if (Consume(s, "#11")) t[kTensionEleventh] = kSharp;
      else if (Consume(s, "b13")) t[kTensionThirteenth] = kFlat;
      else s.remove_prefix(1);  // not part of any formula above
    }
  }
  return t;
}

const Tables& ChordTables() {
  // Built by the first caller and constant afterwards; the language makes the initialisation of a
  // local static thread-safe.
  static const Tables tables = [] {
    Tables t;
    for (const auto& f : kFormulas) {
      std::string_view formula(f.formula);
      t.formula[f.type] = formula;
      std::string_view shown = formula.substr(0, kMaxTypeName);
      std::memcpy(t.name[f.type].data(), shown.data(), shown.size());
      auto bytes = Tensions(formula);
      std::copy(bytes.begin(), bytes.end(), t.tension.bytes.begin() + f.type * kTensionBytesPerType);
    }
    return t;
  }();
  return tables;
}

// An installed TensionMap takes precedence over the built-in table and is looked up on each call,
// so replacing it takes effect at once. The mask keeps the row within the 256 types.
const uint8_t* TensionRow(int type) {
  const TTensionMap& map = TensionMap ? *TensionMap : ChordTables().tension;
  return map.bytes.data() + (type & 0xFF) * kTensionBytesPerType;
}
}  // namespace

void ResetBeatChords() {
  BeatChords.fill(0);
  LastChordBeat = -1;
}

// Scans back from the end, so the first non-zero code found is the last chord; with no chord the
// result stays -1.
void UpdateLastChordBeat() {
  LastChordBeat = -1;
  for (int i = kBeatChordCount - 1; i >= 0; --i)
    if (BeatChords[size_t(i)] != 0) {
      LastChordBeat = i;
      break;
    }
}

void DescrambleBeatChords(uint8_t*, size_t) {}

// Spelling 0 gives a single blank, while a number out of range gives an empty text.
std::string_view SpellingText(int spelling) {
  return spelling >= 0 && spelling < kChordSpellings ? kSpellingText[size_t(spelling)] : std::string_view{};
}

int SpellingPitch(int spelling) {
  return spelling >= 0 && spelling < kChordSpellings ? kSpellingPitch[size_t(spelling)] : 0;
}

// White keys have one spelling in every key; only the black ones depend on the tonic. Pitch 6 is
// F# (15) under a tonic of D, group 2, but Gb (7) under F, group 1.
int SpellPitchInKey(int pitchClass, int tonicSpelling) {
  static constexpr int kWhite[12] = {1, 0, 3, 0, 5, 6, 0, 8, 0, 10, 0, 12};
  // Black keys 1, 3, 6, 8, 10 by the tonic's group.
  static constexpr int kBlack[5][5] = {
      {2, 4, 15, 9, 11},     // blank, C, G
      {2, 4, 7, 9, 11},      // Db, Eb, F, Gb, Ab, Bb
      {13, 4, 15, 16, 11},   // D
      {13, 14, 15, 16, 11},  // E, A
      {13, 14, 15, 16, 17},  // B, C#, D#, F#, G#, A#
  };
  static constexpr int kGroupOfTonic[kChordSpellings] = {0, 0, 1, 2, 1, 3, 1, 1, 0, 1, 3, 1, 4, 4, 4, 4, 4, 4};
  int pc = ModPositive(pitchClass, 12);
  if (kWhite[pc]) return kWhite[pc];
  int slot = pc == 1 ? 0 : pc == 3 ? 1 : pc == 6 ? 2 : pc == 8 ? 3 : 4;
  // An unknown tonic is treated like C.
  int group = tonicSpelling >= 0 && tonicSpelling < kChordSpellings ? kGroupOfTonic[tonicSpelling] : 0;
  return kBlack[group][slot];
}

std::string_view ChordTypeName(int type) {
  if (type < 0 || type > 255) return {};
  return ChordTables().name[size_t(type)].data();
}

// With root D, type 19 and bass 4 this gives "Dm7/F#". The longest parts add up to 2 + 10 + 1 + 2
// = 15 characters, within both limits.
std::string ChordName(uint16_t code) {
  int root = ChordRoot(code);
  std::string name(SpellingText(root));
  name += ChordTypeName(ChordType(code));
  if (name.size() > 12) name.resize(12);
  if (int bass = ChordBass(code); bass != 0) {
    name += '/';
    // The bass is stored as semitones above the root and spelled as if the root were the tonic,
    // whatever the song's key.
    name += SpellingText(SpellPitchInKey(SpellingPitch(root) + bass, root));
  }
  if (name.size() > 16) name.resize(16);
  return name;
}

// Moves the root by the distance between the old and new tonic and spells it for the new key. E in
// C major, up 2: the new tonic is D, the pitch 2 + 4 = 6, and the root becomes F#, not Gb. Whole
// octaves return the code unchanged, spelling included.
uint16_t TransposeChord(uint16_t code, int semitones, int keySignature) {
  int root = ChordRoot(code);
  // A chord without a root has nothing to move.
  if (code == 0 || semitones % 12 == 0 || root == 0) return code;
  int oldTonic = KeyTonicSpelling(keySignature);
  int newTonic = kFlatSpelling[size_t(ModPositive(SpellingPitch(oldTonic) + semitones, 12))];
  int interval = ModPositive(SpellingPitch(newTonic) - SpellingPitch(oldTonic), 12);
  int newRoot = SpellPitchInKey(interval + SpellingPitch(root), newTonic);
  // The bass is relative to the root, so it moves along without being changed.
  return MakeChordCode(ChordType(code), newRoot, ChordBass(code));
}

// The result lies in -6..5, as the table holds one signature per pitch class and takes flats for
// pitch 6: C# major (7) up 5 gives -6.
int TransposeKeySignature(int semitones, int keySignature) {
  int tonic = SpellingPitch(KeyTonicSpelling(keySignature));
  return kMajorKeySignature[size_t(ModPositive(tonic + semitones, 12))];
}

int KeyTonicSpelling(int keySignature) {
  // A signature out of range counts as C major. At the edges, -7 gives B, as there is no Cb
  // spelling, and 7 gives C#.
  if (keySignature < -7 || keySignature > 7) return 1;
  return kKeyTonic[size_t(keySignature + 7)];
}

// Returns 1 for a sharp, -1 for a flat and 0 when no choice is needed, which is so for white keys
// and when there is no chord.
int ChromaticNoteSpelling(int note, uint16_t code) {
  int pc = ModPositive(note, 12);
  if (code == 0 || pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11) return 0;
  // Black-key pitches in the order in which signatures add them. With KeySignature 2, pitches 6
  // and 1 set r to 1; with -3, pitches 10, 3 and 8 set it to -1; the rest leave it at 0.
  static constexpr int kSharpOrder[5] = {6, 1, 8, 3, 10};
  static constexpr int kFlatOrder[5] = {10, 3, 8, 1, 6};
  int r = 0;
  for (int i = 0; i < 5; ++i) {
    if (KeySignature > 0 && kSharpOrder[i] == pc && i < KeySignature) r = 1;
    if (KeySignature < 0 && kFlatOrder[i] == pc && i < -KeySignature) r = -1;
  }
  int root = ChordRoot(code);
  // A leaning of 0, the blank root and C, counts as flat.
  int byLeaning = kRootLeaning[size_t(root)] <= 0 ? -1 : 1;
  const uint8_t* tension = TensionRow(ChordType(code));
  // The interval above the root decides. Minor third and seventh are flat and the major seventh is
  // sharp whatever the key; most other intervals follow the key first and fall back to a default.
  switch (ModPositive(note - SpellingPitch(root), 12)) {
    case 1: return r != 0 ? r : -1;
    case 3:
    case 10: return -1;
    case 2:
    case 5:
    case 9: return r != 0 ? r : byLeaning;
    case 6:
      // The chord's own tensions outrank the key: with the built-in table, pitch 6 over C is flat
      // in "7b5" (fifth 2) and sharp in "7#11" (eleventh 3).
      if (tension[kTensionFifth] == 2) return -1;
      if (tension[kTensionEleventh] == 3) return 1;
      return r != 0 ? r : 1;
    case 8:
      if (tension[kTensionFifth] == 3) return 1;
      return r != 0 ? r : -1;
    case 11: return 1;
    // Root, major third and fifth follow the root's leaning and ignore the key: C# over A is
    // sharp, Ab over Ab is flat.
    default: return byLeaning;  // 0, 4, 7
  }
}

// Copies the built-in table even while another TensionMap is installed, overwriting the whole of
// the caller's map.
void FillTensionMap(TTensionMap& map) { map = ChordTables().tension; }
