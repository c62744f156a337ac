// How the notation names and places a pitch: the accidental a black key takes
// in a key or against a chord, its staff step, whether the key signature
// already gives its sign, the pitch under a clicked step, its four-character
// name; and the chord text of a line.
//
// Pitches are MIDI note numbers 0..127 (inputs outside are cut to that
// range); middle C (60) is octave 5. A direction is -1 flat, +1 sharp, 0 none.
// A key is the signed count of sharps (positive) or flats (negative), -7..7
// (cut to that range). Model code: reads the song model and BeatChords, window
// thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// Sharp and flat orders of key signatures (pitch classes) and the white notes
// the keys alter, in order.
inline constexpr std::array<int, 7> kSharpOrder{6, 1, 8, 3, 10, 5, 0};
inline constexpr std::array<int, 7> kFlatOrder{10, 3, 8, 1, 6, 11, 4};
inline constexpr std::array<int, 7> kWhitesRaisedBySharpKeys{5, 0, 7, 2, 9, 4, 11};
inline constexpr std::array<int, 7> kWhitesLoweredByFlatKeys{11, 4, 9, 2, 7, 0, 5};

// C# and F# are sharps unless the key has flats; Eb, Ab, Bb flats unless it
// has sharps. White keys are 0 except where the key's own scale names them
// with a sign: F is E# in keys of 6 and 7 sharps, C is B# in 7 sharps, B is
// Cb in 6 and 7 flats, E is Fb in 7 flats. In a minor key the raised
// seventh is the leading note a semitone under the tonic: C# in D minor, E#
// in F# minor, F double sharp (+2) in G# minor.
int DefaultAccidental(int pitch, int key, bool minor = false);

// A pitch as written: its letter (0 C .. 6 B), its sign (-1, 0, +1, +2) and the
// octave of the letter (middle C's octave is 5; B#4 is MIDI 60, Cb6 is 71).
struct TSpelledPitch {
  int letter = 0;
  int alter = 0;
  int octave = 5;
  // Diatonic steps from E above middle C (the treble staff's bottom line).
  int Step() const { return octave * 7 + letter - 37; }
};
// The spelling every notation path uses: against the chord when chordCode is
// not 0 (black keys), else the key's (DefaultAccidental).
TSpelledPitch SpellPitch(int pitch, uint16_t chordCode, int key, bool minor = false);
// The sign the key signature puts on a letter (0 C .. 6 B): -1, 0 or +1.
int KeyLetterAlter(int letter, int key);
// ChromaticNoteSpelling against the chord when chordCode is not 0, else
// DefaultAccidental.
int AccidentalOfPitch(int pitch, uint16_t chordCode, int key, bool minor = false);
// The staff step of the spelled pitch: diatonic steps from E above middle C
// (64, bottom line of the treble staff) = 0; middle C is -2. C# sits on C's
// step, Db on D's.
int PitchToStaffStep(int pitch, uint16_t chordCode, int key, bool minor = false);
// The sign the key signature gives a pitch spelled in the key: a black key
// the signature sharpens or flattens, and in keys of 6 and 7 accidentals the
// white keys the scale writes as E#, B#, Cb, Fb; 0 otherwise.
int KeySignatureAlters(int pitch, int key, bool minor = false);
// True when a pitch is spelled as a plain letter that the signature leaves
// alone (it needs no sign); false for black keys and for white keys the key
// spells with a sign.
bool IsNaturalInKey(int pitch, int key, bool minor = false);
// The white-key pitch of a step counted from MIDDLE C = 0 (unlike
// PitchToStaffStep, which counts from E): the mouse's clicked line or space.
// 0 below pitch 0, at most 127.
int StaffStepToPitch(int stepFromMiddleC);
// 60 + semitones, cut to 0..127.
int OffsetToPitch(int semitonesFromMiddleC);
// Four characters: name ("C ", "C#", "Db" ...), octave, blanks to 4:
// 60 "C 5 ", 61 in C "C#5 ", 120 "C 10". ParseNoteName reads it back.
std::string PitchNameWithOctave(int pitch, uint16_t chordCode, int key);

// ---- chord text ----
inline constexpr int kChordRunBeats = 105;  // relative beats -4..100
inline constexpr int kChordRunFirstBeat = -4;
using TChordRun = std::array<int16_t, kChordRunBeats>;

// The chord in force at each beat -4..100 relative to the beat of
// lineStartTick, from the beat of firstTick on (earlier entries 0). The chord
// in force carries over beats with no chord; before the first chord it is 0.
void FillChordRun(TChordRun& run, int32_t firstTick, int32_t lineStartTick);
// The chord symbol at a beat index ("" when none or out of range), moved by
// notationTranspose semitones from the song's key first when that is not 0.
std::string ChordSymbolText(int32_t beatIndex, int notationTranspose);
// Index (0-based) of the first event of a track at or after tick; the track's
// count when none; 0 for an empty track or a track outside 1..48.
int32_t FindEventAtTick(int track, int32_t tick);
// The highest shown pitch (TransposeForNotation) of the note-ons from 15 ticks
// before the beat to the end of the beat; 0 when there is none.
int HighestPitchInBar(int track, int32_t beatIndex, int notationTranspose);
