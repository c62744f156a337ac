// One-chord steps through a track, and the sending of one stepped event.
//
// A chord is a run of note-ons of one track that lie close together: each
// within the note gap of the previous chord note and within the chord span
// of the chord's first note. A note-on directly followed by the look control
// of an invisible note (controller 85, value 34) never belongs to a chord.
// Every event walked over that is not a skipped note-on is sent, so
// controllers and program changes between chords take effect.
//
// Works on the track's cursor (TrackCursor) and the play position; what the
// window must do goes through StepHost. Window thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/engine/EventNode.h"

// Where the last steps went; the transport owns it.
struct ChordStepState {
  int32_t forwardChordTick = 0;       // last chord note of the forward step, 0 none
  int32_t backChordTick = 0;
  int32_t forwardChordFirstTick = -1; // first chord note of the current step, -1 none
  int32_t backChordFirstTick = -1;
  uint8_t chordStepAtStart = 0;       // the track's first event has been played
};
struct StepHost {
  // The step state of the one who steps (the window's transport).
  ChordStepState* chords = nullptr;
  // Stops a playing song (the Stop button) and lets pending messages run.
  std::function<void()> stopSong;
  // WM_POSITION_CHANGED with lParam -1 (the cursors stay).
  std::function<void()> positionChanged;
};

// Note gap and chord span in ticks: from the settings at the current tempo,
// or from a window in 1/120 quarter notes (window 0: the settings).
struct ChordGaps {
  int32_t noteGap = 0;
  int32_t chordSpan = 0;
};
ChordGaps ChordStepGaps(int window);

// True when the event is the invisible-note look control.
bool IsInvisibleNoteMarker(const TEventNode& event);

// Sends the event as a step: tempo tracking off for the send and, while the
// engine is stopped and "SMIDI" plays, the part's velocity boost.
void SendStepEvent(const TEventNode& event, int track);

// Tracks 1..48. Forward plays the next chord and leaves the cursor on its
// last note; back plays the previous one (unless quiet) and returns whether a
// chord was found.
void ChordStepForward(const StepHost& host, int track, int window);
bool ChordStepBack(const StepHost& host, int track, int window, bool quiet);
// The note step: the next (previous) note-on and the events before it.
void NoteStep(const StepHost& host, int track, bool forward);
