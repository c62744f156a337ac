/*
 * Moves a track's cursor through its linked event list by one chord or one note, sending the
 * events it passes. A step stops a playing song first, walks the list, then sets the play position
 * from the cursor. Forward and back chord steps share ChordStepState: each reads the ticks the
 * other left, so that a change of direction skips the chord just played instead of repeating it.
 * StepHost's chords pointer must be set, while its callbacks may be empty.
 */
#include "mainwindow/ChordSteps.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsBinary.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {

bool IsNoteOn(const TEventNode& e) { return (e.status & 0xF0) == 0x90; }

// The steps' common start. False when the track has nothing to step through.
bool BeginStep(const StepHost& host, int track) {
  if (track < 1 || track > kTrackCount) return false;
  if (Switches->Playing) {
    if (host.stopSong) host.stopSong();
    // Chord ticks from before playback are dropped, since a chance match with the cursor's tick
    // would look like a change of direction.
    host.chords->backChordTick = host.chords->forwardChordTick = 0;
    host.chords->backChordFirstTick = host.chords->forwardChordFirstTick = -1;
  }
  if (TrackVars->TrackEventCount[size_t(track)] == 0 || TrackFirst[size_t(track)] == kNilNode) return false;
  SendNoteOffs(1);
  WaitForBufferToEmpty();
  // The walks read the cursor's node without a check, so an unset cursor starts at the first
  // event.
  if (TrackCursor[size_t(track)] == kNilNode) TrackCursor[size_t(track)] = TrackFirst[size_t(track)];
  return true;
}

void EndStep(const StepHost& host, int track) {
  // The position is stored before the callback, so a handler that reads it sees the new value.
  TimeVars->PlayPosition = Node(TrackCursor[size_t(track)]).Tick();
  if (host.positionChanged) host.positionChanged();
}

}  // namespace

ChordGaps ChordStepGaps(int window) {
  ChordGaps g;
  if (window != 0) {
    int32_t resolution = TempoVars->Resolution;
    // The span is one and a half windows, rounded before scaling: window 30 at resolution 480
    // gives 45 x 480 / 120 = 180 ticks, and a note gap of 120.
    g.chordSpan = int32_t(RoundEven(static_cast<long double>(RoundEven(window * 1.5L)) * resolution / 120));
    g.noteGap = int32_t(RoundEven(static_cast<long double>(window) * resolution / 120));
  } else {
    g.noteGap = ChordNoteSeparationTicks(TempoVars->Tempo);
    g.chordSpan = ChordTotalSeparationTicks(TempoVars->Tempo);
  }
  return g;
}

bool IsInvisibleNoteMarker(const TEventNode& e) {
  return (e.status & 0xF0) == 0xB0 && e.Data1 == 85 && e.Data2 == 34;
}

void SendStepEvent(const TEventNode& event, int track) {
  // Tempo tracking stays as it is: a send moves no tempo, and the playing
  // engine publishes the segments it enters only while tracking is on.
  // The velocity boost is a part's setting: parts are 1..10.
  bool boost = !Switches->Playing && PlayMediaType == 3 && track >= 1 && track <= kPartCount;
  // The boost is in place for this one send; the entry goes back to 0 afterwards, not to its
  // former value.
  if (boost) TrackVars->TrackVelocity[size_t(track)] = TrackSettings.PartVelocity[size_t(track)];
  SendMidiEvent(event, 1, track);
  if (boost) TrackVars->TrackVelocity[size_t(track)] = 0;
}

// Walks with a local cursor and stores it at the end, on the last chord note if one was found,
// otherwise on the track's last event.
void ChordStepForward(const StepHost& host, int t, int window) {
  if (!BeginStep(host, t)) return;
  ChordGaps g = ChordStepGaps(window);
  ChordStepState& s = *host.chords;
  s.forwardChordFirstTick = -1;
  const NodeIndex first = TrackFirst[size_t(t)], last = TrackLast[size_t(t)];
  NodeIndex cursor = TrackCursor[size_t(t)];
  // Set when the cursor stands where a back step ended. If that step played notes at 484 and 480,
  // the cursor is at 480 and backChordFirstTick is 484, so note-ons up to 484 are skipped as
  // already heard.
  int32_t anchor = IsNoteOn(Node(cursor)) && Node(cursor).Tick() == s.backChordTick ? Node(cursor).Tick() : -1;
  bool found = false, lastPass = false;
  NodeIndex chordNote = kNilNode;
  for (;;) {
    // The first event has no predecessor to advance from, so this pass handles it in place; the
    // flag makes the next pass move on. Clearing the anchor keeps a first note from being skipped.
    if (cursor == first && !s.chordStepAtStart) {
      s.chordStepAtStart = 1;
      anchor = -1;
    } else {
      s.chordStepAtStart = 0;
      if (cursor == last) lastPass = true;
      else cursor = Node(cursor).next;
    }
    const TEventNode& e = Node(cursor);
    const int32_t tick = e.Tick();
    bool skipped = false;
    if (IsNoteOn(e)) {
      // The test against last also guards e.next, which is followed only when another event
      // exists.
      skipped = (anchor != -1 && tick <= s.backChordFirstTick) ||
                (s.forwardChordFirstTick > -1 && tick - s.forwardChordFirstTick > g.chordSpan) ||
                (found && tick - s.forwardChordTick > g.noteGap) ||
                (cursor != last && IsInvisibleNoteMarker(Node(e.next)));
      if (!skipped) {
        if (s.forwardChordFirstTick == -1) s.forwardChordFirstTick = tick;
        found = true;
        chordNote = cursor;
        s.forwardChordTick = tick;
      }
    }
    if (!skipped) SendStepEvent(e, t);
    if (lastPass) break;
    if (found) {
      if (cursor == last) break;
      // Looks ahead at the next event of whatever kind, so controllers beyond the chord wait for
      // the next step. With gap 10 and span 15, notes at 100 and 108 form a chord; 116 is near
      // enough to 108 but 16 from the first, so the walk ends.
      int32_t next = Node(Node(cursor).next).Tick();
      if (next > s.forwardChordTick + g.noteGap || next > s.forwardChordFirstTick + g.chordSpan) break;
    }
  }
  if (found) {
    // Events sent after the last chord note lie behind the cursor again and are walked once more
    // by the next forward step.
    cursor = chordNote;
    if (cursor == first) s.chordStepAtStart = 1;
  }
  TrackCursor[size_t(t)] = cursor;
  EndStep(host, t);
}

bool ChordStepBack(const StepHost& host, int t, int window, bool quiet) {
  if (!BeginStep(host, t)) return false;
  ChordGaps g = ChordStepGaps(window);
  ChordStepState& s = *host.chords;
  const NodeIndex first = TrackFirst[size_t(t)], last = TrackLast[size_t(t)];
  // Nothing lies before the first event. The cleared flag lets the next forward step play that
  // event, and the play position stays.
  if (TrackCursor[size_t(t)] == first) {
    s.backChordTick = 0;
    s.chordStepAtStart = 0;
    return false;
  }
  s.backChordFirstTick = -1;
  int32_t cursorTick = Node(TrackCursor[size_t(t)]).Tick();
  // The mirror of the forward anchor: after a forward chord at 480 and 484 the cursor is at 484,
  // and note-ons from 480 up are skipped.
  int32_t anchor = cursorTick == s.forwardChordTick ? cursorTick : -1;
  bool found = false;
  NodeIndex chordNote = kNilNode;
  for (;;) {
    // The first event was handled in the pass that reached it.
    if (TrackCursor[size_t(t)] == first) {
      s.chordStepAtStart = 1;
      break;
    }
    NodeIndex before = FindEventBeforeCursor(t);
    if (before == kNilNode) break;  // the cursor is not in the track's list
    // FindEventBeforeCursor is given only the track, so the cursor is moved on every pass here
    // rather than kept in a local.
    TrackCursor[size_t(t)] = before;
    NodeIndex cursor = before;
    const TEventNode& e = Node(cursor);
    const int32_t tick = e.Tick();
    bool skipped = false;
    if (IsNoteOn(e)) {
      skipped = (anchor != -1 && tick >= s.forwardChordFirstTick) ||
                (s.backChordFirstTick > -1 && s.backChordFirstTick - tick > g.chordSpan) ||
                (cursor != last && IsInvisibleNoteMarker(Node(e.next)));
      if (!skipped) {
        if (s.backChordFirstTick == -1) s.backChordFirstTick = tick;
        found = true;
        chordNote = cursor;
        // A chord note on the first event counts as played, so the next forward step goes past it.
        s.chordStepAtStart = cursor == first ? 1 : 0;
        s.backChordTick = tick;
      }
    }
    if (!skipped && !quiet) SendStepEvent(e, t);
    if (found) {
      if (cursor == first) break;
      NodeIndex previous = FindEventBeforeCursor(t);
      if (previous == kNilNode) break;
      int32_t previousTick = Node(previous).Tick();
      if (previousTick < s.backChordTick - g.noteGap || previousTick < s.backChordFirstTick - g.chordSpan) break;
    }
  }
  // Goes back to the chord's earliest note; without a chord the cursor stays where the walk ended.
  if (found) TrackCursor[size_t(t)] = chordNote;
  TimeVars->PlayPosition = Node(TrackCursor[size_t(t)]).Tick();
  // Quiet drops the events and this callback, but the cursor, the play position and the chord
  // state still move, and BeginStep has still stopped a playing song.
  if (!quiet && host.positionChanged) host.positionChanged();
  return found;
}

// Shares only chordStepAtStart with the chord steps and leaves their chord ticks alone, unless
// BeginStep stops a song. Gap, span and the invisible-note marker play no part: the first note-on
// reached ends the step.
void NoteStep(const StepHost& host, int t, bool forward) {
  if (!BeginStep(host, t)) return;
  const NodeIndex first = TrackFirst[size_t(t)], last = TrackLast[size_t(t)];
  for (;;) {
    bool lastPass = false;
    if (forward) {
      if (TrackCursor[size_t(t)] == first && !host.chords->chordStepAtStart) {
        host.chords->chordStepAtStart = 1;
      } else {
        host.chords->chordStepAtStart = 0;
        if (TrackCursor[size_t(t)] == last) lastPass = true;
        else TrackCursor[size_t(t)] = Node(TrackCursor[size_t(t)]).next;
      }
    } else {
      // Going back from the first event sends that event again and ends.
      if (TrackCursor[size_t(t)] == first) {
        lastPass = true;
      } else {
        NodeIndex before = FindEventBeforeCursor(t);
        if (before == kNilNode) break;
        TrackCursor[size_t(t)] = before;
        if (before == first) lastPass = true;
      }
    }
    const TEventNode& e = Node(TrackCursor[size_t(t)]);
    SendStepEvent(e, t);
    if (IsNoteOn(e) || lastPass) break;
  }
  EndStep(host, t);
}
