// The event pump: every 10 ms the main window drains the engine's ring and
// turns the entries into display updates, and handles the position update
// (WM_POSITION_CHANGED) that also runs the one deferred command: a command
// asked for while the window was busy waits here, as a callable, for the
// next position update.
//
// Plain code: the pump talks to the main window through PumpHost (messages,
// the song-end continuation, media sync) and to the windows that follow the
// music (keyboards, fretboard, notation, event list, timeline) through
// PumpListener, so it runs and is tested without widgets.
//
// Window thread only. The engine writes the ring from its own thread; the
// pump takes entries in ring order and writes only the read index.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/CircBuf.h"

// A window that follows the music. Every method has an empty default.
class PumpListener {
public:
  virtual ~PumpListener() = default;
  // A key to light (velocity > 0) or release (0) on the keyboards; `key` is
  // the note with the semitone shift (it may lie outside 0..127: each
  // keyboard folds it into its range or drops it); `red` for channel 8;
  // `number` the note's track (the keyboard's colour by event number).
  virtual void KeyboardNote(int /*key*/, int /*velocity*/, bool /*red*/, int /*number*/) {}
  // A note of the current track for the fretboard (channel 1..16).
  virtual void GuitarNote(int /*track*/, int /*channel*/, int /*note*/, int /*velocity*/) {}
  // A song note-on for the notation window: the ring word and the event.
  virtual void StaffNote(uint16_t /*word*/, EventHandle /*event*/) {}
  // All keys and frets dark (song end, stop).
  virtual void ClearInstruments() {}
  // The position displays (timeline, page follower, event list, notation):
  // called by the position update when no command is deferred.
  virtual void FollowPosition(bool /*enginePlaying*/) {}
};

// What the pump needs of the main window.
struct PumpHost {
  // Queue a message to the main window (WM_SHOW_TEMPO).
  std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> post;
  // Handle a message now (WM_POSITION_CHANGED, WM_USER+5).
  std::function<intptr_t(uint32_t msg, uintptr_t wParam, intptr_t lParam)> send;
  // True when the active window belongs to the program (reports every 30 ms, else 400).
  std::function<bool()> windowActive;
  // A song ended in play-all mode: go on with the next queue entry.
  std::function<void()> songEndedInPlayAll;
  // Position update, step 4: the caption, then (while SongPlaying) media sync.
  std::function<void()> updateCaption;
  std::function<void()> syncMidiToMedia;
};

// A command that waits for the window to be free.
using DeferredCommand = std::function<void()>;

class EventPump {
public:
  static constexpr uint32_t kWmUser5 = 0x400 + 5;

  void SetHost(PumpHost host) { host_ = std::move(host); }
  // Set last of the window's start-up, cleared at its close: the timer runs
  // the pump only in between.
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }
  void AddListener(PumpListener* listener);
  void RemoveListener(PumpListener* listener);

  // The 10 ms timer: runs Pump while enabled.
  void TimerTick();
  // WM_ENGINE_EVENTS: drains the due entries of the ring. Returns at once
  // when it is already running (a message loop inside a handler).
  void Pump();
  // WM_POSITION_CHANGED. lParam -1 keeps the track cursors.
  void PositionChanged(intptr_t lParam);
  // Clears the keyboards and the fretboard of every listener.
  void ClearInstruments();

  bool Running() const { return guard_; }
  // The media ran out during this position update (media sync stopped the
  // song): the song has ended, and play-all goes on.
  void ReportMediaEnd() { mediaEndReached_ = true; }

  // The position displays are being updated (the position update sets it
  // around its listeners) or a page bitmap is being drawn: the position
  // update does nothing meanwhile.
  bool DisplayUpdating() const { return displayUpdating_; }
  void SetDisplayUpdating(bool on) { displayUpdating_ = on; }
  void SetPageDrawing(bool on) { pageDrawing_ = on; }
  // What the window is busy with. Song steps wait for a start or a display
  // update; jumps (timeline, section box) for a load, a page drawing or a
  // display update.
  bool StartingOrUpdating() const;
  bool LoadingOrUpdating() const;

  // The one deferred command. A command asked for while the window is `busy`
  // is kept for the next position update when a song plays (replacing an
  // earlier one) and dropped otherwise. Returns `busy`: true when the caller
  // must not run the command now.
  bool DeferWhileBusy(bool busy, bool songPlaying, DeferredCommand command);
  // Keeps `command` unconditionally (replacing an earlier one).
  void Defer(DeferredCommand command) { deferred_ = std::move(command); }
  // A start or a restart: nothing waits any more.
  void DropDeferred() { deferred_ = nullptr; }
  bool HasDeferred() const { return bool(deferred_); }
  // The deferred command, no longer kept (empty when there was none).
  DeferredCommand TakeDeferred() {
    DeferredCommand command = std::move(deferred_);
    deferred_ = nullptr;
    return command;
  }
  // Runs and clears the deferred command; false when there was none. The
  // position update calls it in place of following the position.
  bool RunDeferred();

private:
  void Act(const TCircBufEntry& e, bool& songEnded);
  void LightInstruments(int track, uint8_t status, uint8_t note, uint8_t velocity);

  PumpHost host_;
  std::vector<PumpListener*> listeners_;
  bool guard_ = false;
  bool enabled_ = false;
  bool displayUpdating_ = false;
  bool pageDrawing_ = false;
  bool mediaEndReached_ = false;
  DeferredCommand deferred_;
};

// What the tempo box shows for WM_SHOW_TEMPO: round(lParam x PlaybackRatio),
// or for 0 the song's current tempo (TTempoVars) at the playback ratio.
int TempoBoxValue(intptr_t lParam);
