/*
 * Turns MIDI pitches into written notes (letter, sign, octave, staff step) and reads the song's
 * beat chords and track events for a line. Spelling runs from AccidentalOfPitch, which picks a
 * sign from the chord or the key, through SpellPitch, which finds the letter that sign belongs to,
 * and the staff step and name functions build on that result. The chord and event functions read
 * the song model's globals (BeatChords, KeySignature, the track lists) and change none of them.
 */
#include "notation/NotationSpelling.h"

#include <algorithm>

#include "notation/NotationPitch.h"
#include "platform/engine/EventNode.h"
#include "song/ChordCodes.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {

int CutPitch(int pitch) { return std::clamp(pitch, 0, 127); }
int CutKey(int key) { return std::clamp(key, -7, 7); }

bool IsBlackKey(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

template <size_t N>
bool AmongFirst(const std::array<int, N>& order, int count, int pc) {
  for (int i = 0; i < count && i < int(N); ++i)
    if (order[size_t(i)] == pc) return true;
  return false;
}

// Diatonic degree (0 = C .. 6 = B) of a pitch class spelled in a direction.
int SpelledDegree(int pc, int direction) {
  switch (pc) {
    case 0: return 0;
    case 1: return direction < 0 ? 1 : 0;
    case 2: return 1;
    case 3: return direction > 0 ? 1 : 2;
    case 4: return 2;
    case 5: return 3;
    case 6: return direction < 0 ? 4 : 3;
    case 7: return 4;
    case 8: return direction > 0 ? 4 : 5;
    case 9: return 5;
    case 10: return direction > 0 ? 5 : 6;
    default: return 6;
  }
}

constexpr int kLetterPc[7] = {0, 2, 4, 5, 7, 9, 11};

// The sign of the raised seventh of the minor key when pc is that note, else
// nothing (INT32_MIN): the letter under the tonic's, one above its sign in
// the key (F# becomes F double sharp in G# minor, Bb becomes B in C minor).
int LeadingNoteAlter(int pc, int key) {
  // A fifth up moves the tonic 7 semitones and 4 letters, counted from A minor at key 0. For key
  // -3 the tonic is pitch class 0 and letter 0 (C), so the letter below is B, flat in the key, and
  // one above that gives 0: B natural. As 0 is a real answer here, "not the leading note" needs
  // its own value.
  const int tonic = ModPositive(7 * key + 9, 12);
  if (pc != ModPositive(tonic - 1, 12)) return INT32_MIN;
  const int tonicLetter = (ModPositive(4 * key, 7) + 5) % 7;
  const int letter = (tonicLetter + 6) % 7;
  const int alter = KeyLetterAlter(letter, key) + 1;
  return ModPositive(kLetterPc[letter] + alter, 12) == pc ? alter : INT32_MIN;
}

}  // namespace

int DefaultAccidental(int pitch, int key, bool minor) {
  key = CutKey(key);
  // Tested before the table because the raised seventh overrides it: in A minor (key 0) pitch
  // class 8 is G#, where the table would give Ab. This is also the one path here that can return
  // 2, a double sharp.
  if (minor) {
    const int alter = LeadingNoteAlter(ModPositive(pitch, 12), key);
    if (alter != INT32_MIN) return alter;
  }
  switch (ModPositive(pitch, 12)) {
    case 0: return key >= 7 ? 1 : 0;    // B#
    case 4: return key <= -7 ? -1 : 0;  // Fb
    case 5: return key >= 6 ? 1 : 0;    // E#
    case 11: return key <= -6 ? -1 : 0; // Cb
    case 1:
    case 6: return key < 0 ? -1 : 1;
    case 3:
    case 8:
    case 10: return key > 0 ? 1 : -1;
    default: return 0;
  }
}

int AccidentalOfPitch(int pitch, uint16_t chordCode, int key, bool minor) {
  pitch = CutPitch(pitch);
  // The chord decides black keys only, and does so ahead of the minor key's leading note; white
  // keys take their sign from the key even under a chord.
  if (chordCode != 0 && IsBlackKey(pitch % 12)) return ChromaticNoteSpelling(pitch, chordCode);
  return DefaultAccidental(pitch, key, minor);
}

TSpelledPitch SpellPitch(int pitch, uint16_t chordCode, int key, bool minor) {
  pitch = CutPitch(pitch);
  const int pc = pitch % 12;
  int direction = AccidentalOfPitch(pitch, chordCode, key, minor);
  // The lowest C has no B# below it to be named from.
  if (pitch < 12 && pc == 0) direction = 0;
  TSpelledPitch s;
  if (!IsBlackKey(pc) && direction != 0) {
    // A white key written with a sign: E#, B#, Cb, Fb, F double sharp.
    s.alter = direction;
    // Taking the sign off the sounding pitch class leaves the plain letter: 7 with a double sharp
    // gives 5, the letter F. Pitch 60 as B# gives 11, letter B in octave 4, although 60 / 12 is 5.
    const int target = ModPositive(pc - direction, 12);
    for (int l = 0; l < 7; ++l)
      if (kLetterPc[l] == target) s.letter = l;
    // B# sounds in the octave above its letter, Cb in the one below.
    s.octave = pitch / 12 - (pc == 0 && direction > 0 ? 1 : 0) + (pc == 11 && direction < 0 ? 1 : 0);
    return s;
  }
  s.letter = SpelledDegree(pc, direction);
  s.alter = IsBlackKey(pc) ? (direction != 0 ? direction : 1) : 0;
  s.octave = pitch / 12;
  return s;
}

int KeyLetterAlter(int letter, int key) {
  static constexpr int kSharpLetters[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
  static constexpr int kFlatLetters[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
  key = CutKey(key);
  // At most one of the two loops runs, since the other's bound is zero or negative. Key 2 reaches
  // F and C; key -3 reaches B, E and A.
  for (int i = 0; i < key; ++i)
    if (kSharpLetters[i] == letter) return 1;
  for (int i = 0; i < -key; ++i)
    if (kFlatLetters[i] == letter) return -1;
  return 0;
}

int PitchToStaffStep(int pitch, uint16_t chordCode, int key, bool minor) {
  return SpellPitch(pitch, chordCode, key, minor).Step();
}

// Gives the sign only when the signature already supplies it. In key 1, F# returns 1, but G#
// returns 0 because G carries no sign there.
int KeySignatureAlters(int pitch, int key, bool minor) {
  const TSpelledPitch s = SpellPitch(pitch, 0, key, minor);
  return s.alter != 0 && KeyLetterAlter(s.letter, key) == s.alter ? s.alter : 0;
}

bool IsNaturalInKey(int pitch, int key, bool minor) {
  const int pc = ModPositive(pitch, 12);
  if (IsBlackKey(pc)) return false;
  const TSpelledPitch s = SpellPitch(pitch, 0, key, minor);
  // Both tests are needed: in key 1 a plain F has no sign of its own, yet its letter is sharpened
  // by the signature, so it is not natural in the key.
  return s.alter == 0 && KeyLetterAlter(s.letter, key) == 0;
}

int StaffStepToPitch(int stepFromMiddleC) {
  static constexpr int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
  // 35 is five octaves of seven letters, which puts step 0 at 12 * 5 = 60 and step -1 at 48 + 11 =
  // 59. Clamping first keeps the sum from overflowing, and the test below keeps the division and
  // remainder off negative numbers.
  const int s = std::clamp(stepFromMiddleC, -1000, 1000) + 35;
  if (s < 0) return 0;
  return std::min(127, 12 * (s / 7) + kWhite[s % 7]);
}

int OffsetToPitch(int semitonesFromMiddleC) {
  return CutPitch(60 + std::clamp(semitonesFromMiddleC, -1000, 1000));
}

std::string PitchNameWithOctave(int pitch, uint16_t chordCode, int key) {
  const TSpelledPitch sp = SpellPitch(pitch, chordCode, key);
  std::string text(1, "CDEFGAB"[sp.letter]);
  text += sp.alter > 0 ? '#' : sp.alter < 0 ? 'b' : ' ';
  text += std::to_string(sp.octave);
  text.resize(4, ' ');
  return text;
}

// ---- chord text ----

namespace {
int32_t LimitedBeat(int32_t tick) {
  return std::clamp<int32_t>(TickToBeatIndex(std::max<int32_t>(0, tick)), 0, kBeatChordCount - 1);
}
}  // namespace

void FillChordRun(TChordRun& run, int32_t firstTick, int32_t lineStartTick) {
  run.fill(0);
  const int32_t firstBeat = LimitedBeat(firstTick);
  const int32_t lineBeat = LimitedBeat(lineStartTick);
  uint16_t inForce = 0;
  // Looks back for the last chord set at or before firstTick's beat, since a beat without a change
  // holds 0 in the table.
  for (int32_t b = firstBeat; b >= 0; --b)
    if (BeatChords[size_t(b)] != 0) {
      inForce = BeatChords[size_t(b)];
      break;
    }
  // Beats ahead of the run's first cell only update the chord in force; cells for beats before
  // firstTick's stay 0. Past the end of the table the last chord carries on.
  for (int32_t r = firstBeat - lineBeat; r <= kChordRunBeats + kChordRunFirstBeat - 1; ++r) {
    const int32_t b = lineBeat + r;
    if (b >= 0 && b < kBeatChordCount && BeatChords[size_t(b)] != 0) inForce = BeatChords[size_t(b)];
    // The cells are signed, so a code above 32767 reads as negative until it is cast back to
    // uint16_t.
    if (r >= kChordRunFirstBeat) run[size_t(r - kChordRunFirstBeat)] = int16_t(inForce);
  }
}

std::string ChordSymbolText(int32_t beatIndex, int notationTranspose) {
  if (beatIndex < 0 || beatIndex >= kBeatChordCount) return {};
  uint16_t code = BeatChords[size_t(beatIndex)];
  // No look back here, unlike FillChordRun: a symbol appears only on the beat where its chord is
  // set.
  if (code == 0) return {};
  if (notationTranspose != 0) code = TransposeChord(code, notationTranspose, KeySignature);
  return ChordName(code);
}

// Walks the list from its head and returns a position, not a node. When no event is that late, the
// result is the number of events, which works as an exclusive end; a bad track also gives 0.
int32_t FindEventAtTick(int track, int32_t tick) {
  if (track < 1 || track > kTrackCount) return 0;
  int32_t index = 0;
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Node(n).next, ++index)
    if (Node(n).Tick() >= tick) return index;
  return index;
}

// The range is the single beat beatIndex, whatever the name says, opened 15 ticks early so that
// notes struck slightly ahead count too. The result is a transposed pitch, or 0 when no note is
// found.
int HighestPitchInBar(int track, int32_t beatIndex, int notationTranspose) {
  if (track < 1 || track > kTrackCount || beatIndex < 0) return 0;
  const int32_t from = FindEventAtTick(track, std::max<int32_t>(0, BeatIndexToTick(beatIndex) - 15));
  const int32_t to = FindEventAtTick(track, BeatIndexToTick(beatIndex + 1));
  int highest = 0;
  int32_t index = 0;
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode && index < to; n = Node(n).next, ++index) {
    if (index < from) continue;
    const TEventNode& e = Node(n);
    // A note-on with velocity 0 is a note-off in MIDI, so it must not count as a sounding pitch.
    if ((e.status & 0xF0) != 0x90 || e.Data2 == 0) continue;
    const int shown = TransposeForNotation(e.Data1, notationTranspose);
    if (shown >= 1 && shown <= 127) highest = std::max(highest, shown);
  }
  return highest;
}
