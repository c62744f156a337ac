// Chord codes, chord names, transposition of chords and keys, and the
// accidental a chromatic note takes against the chord in force.
//
// A chord code is 16 bits: the high byte the chord type 0..255, the low byte
// root + 18 x bass, where root is a spelling index 0..17 (table below) and
// bass the bass note's interval above the root, 1..11 semitones (0 none).
// Code 0 is "no chord".
//
// Spellings: 0 blank (no root), 1 C, 2 Db, 3 D, 4 Eb, 5 E, 6 F, 7 Gb, 8 G,
// 9 Ab, 10 A, 11 Bb, 12 B, 13 C#, 14 D#, 15 F#, 16 G#, 17 A#.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/EngineBlocks.h"

inline constexpr int kBeatChordCount = 10001;  // beat indexes 0..10,000
inline constexpr int kChordSpellings = 18;

// The chord symbol of each beat (TickToBeatIndex), zero-filled for a new song.
extern std::array<uint16_t, kBeatChordCount> BeatChords;
extern int32_t LastChordBeat;  // highest index holding a chord, -1 when none
// BeatChords all zero and LastChordBeat -1.
void ResetBeatChords();
// LastChordBeat := the highest index whose code is not 0, or -1.
void UpdateLastChordBeat();
// Turns the chord table as stored in a content file into chord codes, in
// place. The content's tables are stored as plain codes: identity.
void DescrambleBeatChords(uint8_t* bytes, size_t count);

// The text of a spelling index ("" outside 0..17) and its pitch class 0..11.
std::string_view SpellingText(int spelling);
int SpellingPitch(int spelling);
// The spelling of a pitch class in the key whose tonic has the given spelling.
int SpellPitchInKey(int pitchClass, int tonicSpelling);

// Name of a chord type, at most 10 characters; "" for an unused type.
std::string_view ChordTypeName(int type);

inline uint16_t MakeChordCode(int type, int root, int bass) {
  return uint16_t((type & 0xFF) * 256 + ((root % 18) + 18 * (bass < 12 ? bass : 0)));
}
inline int ChordRoot(uint16_t code) { return (code & 0xFF) % 18; }
inline int ChordBass(uint16_t code) { return (code & 0xFF) / 18; }
inline int ChordType(uint16_t code) { return code >> 8; }

// Root spelling and type name (cut to 12 characters); with a bass, "/" and the
// bass spelled in the key of the root; at most 16 characters. Root 0 gives a
// leading blank.
std::string ChordName(uint16_t code);
// The chord moved by n semitones from key k: the root is respelled for the new
// key; type and bass interval stay. Code 0, a chord without a root (spelling
// 0) and multiples of 12 come back unchanged.
uint16_t TransposeChord(uint16_t code, int semitones, int keySignature);
// Key signature -6..5 of the major key n semitones above key k.
int TransposeKeySignature(int semitones, int keySignature);
// Tonic spelling of the major key with k sharps (negative: flats), k = -7..7;
// C outside that range.
int KeyTonicSpelling(int keySignature);
// -1 flat, 0 no preference, +1 sharp for a black-key note against the chord
// and the song's KeySignature. Reads TensionMap when it is allocated.
int ChromaticNoteSpelling(int note, uint16_t code);

// The tension map: six bytes per chord type, derived from the chord names:
//   0 third (1 major, 2 minor, 3 suspended fourth), 1 fifth (1 perfect,
//   2 flat, 3 sharp), 2 seventh (1 major, 2 minor, 3 diminished), 3 ninth,
//   4 eleventh, 5 thirteenth (1 natural, 2 flat, 3 sharp); 0 = absent.
// The note spelling reads bytes 1 (fifth) and 4 (eleventh).
inline constexpr int kTensionBytesPerType = 6;
enum TensionByte { kTensionThird, kTensionFifth, kTensionSeventh, kTensionNinth, kTensionEleventh, kTensionThirteenth };
// Fills all 256 rows; InitDLLTensionMap calls it.
void FillTensionMap(TTensionMap& map);
