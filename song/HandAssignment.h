// Hand assignment of a piano track's chord notes.
//
// SplitTrackIntoHands groups a track's note-ons into chords (note-ons at
// most a 32nd apart), gives each note to the left or the right hand, and
// rewrites each note-on's status to channel 8 (left, 0x97) or channel 9
// (right, 0x98), so the keyboards, the notation and the event list show the
// hands by channel. The assignment follows the hands from chord to chord:
// where each hand is, what it still holds, and how far it can stretch.
//
// Times inside a chord and the hand state are in 1/120 of a quarter note.
// Notes are MIDI note numbers; middle C is 60.
//
// Window thread only, while the engine is stopped.
#pragma once
#include <array>
#include <cstdint>

// The chord under assignment.
struct THandChord {
  int32_t start = 0;                    // 1/120 quarter
  int32_t end = 0;                      // latest note end, 1/120 quarter
  std::array<int32_t, 128> Durations{}; // per note, 0 = not in the chord; at most 32,767
  std::array<uint8_t, 128> Hands{};     // per note: 0 left, 1 right (the result)
  uint8_t Lowest = 127;                 // lowest and highest note of the chord
  uint8_t Highest = 0;
  uint8_t LowContext = 0;               // lowest / highest note of the chord and of the
  uint8_t HighContext = 0;              // notes starting before it ends (0 or 127 = none yet)
  uint8_t NoteCount = 0;                // notes in the chord (AssignHands counts them)
};

// Where a hand is.
struct THandState {
  int32_t lastStart = -1;  // latest chord start it played, 1/120 quarter; -1 none
  int32_t lastEnd = -1;    // latest end of a note it holds; -1 none
  uint8_t low = 0;         // its lowest and highest note
  uint8_t high = 0;
  uint8_t active = 0;
};

extern THandState LeftHand;   // reset: C3..C3 (48)
extern THandState RightHand;  // reset: C4..C4 (60)
// How far a hand reaches for a chord of up to three notes, in semitones.
extern int32_t HandSpanSetting;  // 16

// Both hands back to their start state.
void ResetHands();
// The hand span for a chord of n notes: 11 for 5 or more, 14 for 4, else HandSpanSetting.
int32_t HandSpanFor(int noteCount);
// Fills chord.Hands for every note in the chord (and counts NoteCount),
// then moves the hands to the chord.
void AssignHands(THandChord& chord);
// Rewrites the note-ons of the track whose ticks lie within fromTick..toTick
// to the hand channels. Notes outside the range take part in the grouping
// but keep their status. Nothing happens while the engine plays, for an
// empty track, or for a track that already uses the hand channels.
void SplitTrackIntoHands(int32_t fromTick, int32_t toTick, int track);
// Hand-state defaults and HandSpanSetting (tests).
void ResetHandAssignmentState();
