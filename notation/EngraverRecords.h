// The records the rhythm-notation engine shares with the notation window:
// the note references of the slot tables, the carries that pass a held note
// from one bar or beat to the next, a spelled regular group, an irregular
// beat's positions and its spelled result.
//
// Units: a slot is a sixteenth of a 4-beat bar (4 per quarter-note beat); a
// position is one of the n evenly spaced points of an irregular beat. Lengths
// are in slots (regular) or positions (irregular). Pitches are shown pitches
// (after TransposeForNotation), 0..127. Every table has a fixed size; readers
// bound every index they take from a record (a damaged record gives a defined
// result, never a read past a table).
#pragma once
#include <array>
#include <cstdint>

#include "platform/engine/EventNode.h"

inline constexpr int kBarSlots = 16;        // slots of a 4-beat bar
inline constexpr int kSlotsPerBeat = 4;
inline constexpr int kMaxBeats = 4;
inline constexpr int kShownPitches = 128;
inline constexpr int kMaxPositions = 32;    // positions of an irregular beat
inline constexpr int kGroupNotes = 4;       // notes or rests of a regular group
inline constexpr uint8_t kNotTied = 99;
inline constexpr uint8_t kNoCarryPosition = 100;
inline constexpr uint8_t kEmptyLowPitch = 127;
inline constexpr uint8_t kEmptyHighPitch = 0;
inline constexpr int32_t kRestCode = 100;   // added to a duration code for a rest
// Duration codes of written values (a rest adds kRestCode). The 128th is 65,
// not 128, so that every rest code stays in a byte's range above kRestCode.
inline constexpr int32_t kWholeCode = 1, kHalfCode = 2, kQuarterCode = 4, kEighthCode = 8, kSixteenthCode = 16,
                         kThirtySecondCode = 32, kSixtyFourthCode = 64, kHundredTwentyEighthCode = 65;
inline constexpr int32_t kWholeRestCode = kRestCode + kWholeCode;      // 101
inline constexpr int32_t kHalfRestCode = kRestCode + kHalfCode;        // 102
inline constexpr int32_t kQuarterRestCode = kRestCode + kQuarterCode;  // 104
// Codes of a head drawn without its stem (the beam or the tuplet draws it):
// a black head and a hollow one (a half note's).
inline constexpr int32_t kBlackHeadCode = 100, kHollowHeadCode = 101;
// How five notes of an irregular beat are beamed: as one group, or split
// into two and three (23) or three and two (32) under the second beam.
enum class TFiveSplit : uint8_t { None = 0, TwoThree = 23, ThreeTwo = 32 };
// An irregular beat's kind (IrregularBeatKind): 2 or 3 asks for the split of
// five, 5 for five notes as one group, 0 for any other n.
inline constexpr uint8_t kBeatKindSplit23 = 2, kBeatKindSplit32 = 3, kBeatKindFive = 5;
// Lengths above this (a damaged table) are cut to it, which keeps every sum of
// slot numbers and lengths far from overflow.
inline constexpr int32_t kMaxNoteLength = 1 << 16;

// One note of a slot or position: the event and, for the ornament filter of
// the clean mode, its heard start tick and duration (ticks).
struct TNoteRef {
  EventHandle event;
  int32_t tick = 0;
  int32_t duration = 0;
  bool IsNote() const { return event.index != kNilNode; }
};
using TPitchNotes = std::array<TNoteRef, kShownPitches>;  // indexed by shown pitch
using TPitchFlags = std::array<uint8_t, kShownPitches>;   // the window's per-note marks

// A held note passed on: into the next bar (length in slots) or into the next
// irregular beat (length in positions). length 0 = nothing carried.
struct TCarry {
  int32_t length = 0;
  TPitchNotes events{};
  TPitchFlags flags{};
  uint8_t origin = kNotTied;  // slot or position the note started at
  uint8_t lowPitch = kEmptyLowPitch;
  uint8_t highPitch = kEmptyHighPitch;
};

// One spelled regular group over 4, 8, 12 or 16 slots.
// Duration codes: 1 whole, 2 half, 4 quarter, 8 eighth, 16 sixteenth; a rest
// adds kRestCode (101 whole rest ... 116 sixteenth rest).
struct TBeatGroup {
  uint8_t count = 0;   // notes and rests, 1..4
  uint8_t length = 0;  // slots
  uint8_t tuplet = 0;  // 0 or 3
  std::array<uint8_t, kGroupNotes> slot{};  // absolute slot in the bar
  std::array<int32_t, kGroupNotes> code{};
  std::array<uint8_t, kGroupNotes> dots{};
  std::array<uint8_t, kGroupNotes> beam{};  // 1 = beamed to its neighbours
};

// One irregular beat of n evenly spaced positions (n = 1..32). The window
// fills positions 0..n-1 when asked to gather the beat.
struct TIrregularGroup {
  std::array<TPitchNotes, kMaxPositions> events{};
  std::array<TPitchFlags, kMaxPositions> flags{};
  std::array<int32_t, kMaxPositions> length{};     // positions
  std::array<uint8_t, kMaxPositions> tiedFrom{};   // position the note continues, kNotTied = none
  std::array<uint8_t, kMaxPositions> restMarker{};
  std::array<uint8_t, kMaxPositions> lowPitch{};   // kEmptyLowPitch when empty
  std::array<uint8_t, kMaxPositions> highPitch{};  // kEmptyHighPitch when empty
  uint8_t n = 0;
  uint8_t beamClass = 0;                        // 0..5, by n
  uint8_t carryPosition = kNoCarryPosition;     // the note that reaches past the beat
  int32_t carryLength = 0;                      // positions past the beat's end
  uint8_t beat = 0;                             // 1..4
  // The slot (of this bar, or of the bar before on the first beat) the note
  // at position 0 continues when the beat before was regular; kNotTied when
  // it was irregular or nothing is tied.
  uint8_t tiedFromSlot = kNotTied;
};

// The spelled irregular beat. Duration codes 2, 4, 8, 16, 32, 64, 65 (a
// 128th), plus kRestCode for a rest. A note too long for one written value is
// written as tied pieces: every piece but the last has tiedToNext set.
struct TIrregularResult {
  uint8_t itemCount = 0;
  uint8_t n = 0;
  uint8_t tuplet = 0;  // n when more than one item, else 0
  std::array<uint8_t, kMaxPositions> position{};
  std::array<int32_t, kMaxPositions> code{};
  std::array<uint8_t, kMaxPositions> dots{};
  std::array<uint8_t, kMaxPositions> beam{};
  std::array<uint8_t, kMaxPositions> tiedToNext{};
};

// Whether a tuplet number is drawn with its bracket: not for 0 and not for
// powers of two (2, 4, 8, 16, 32 positions divide a beat evenly).
constexpr bool TupletNeedsBracket(int tuplet) { return tuplet > 0 && (tuplet & (tuplet - 1)) != 0; }
