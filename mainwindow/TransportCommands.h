// The main window's transport and position commands as plain code: play,
// stop, pause, return, moves by time, bar, section and page, the loop button,
// the page scroll bar's state machine and the jump it posts, the section box
// that follows the position, and the undoing of temporary settings.
//
// Every command follows the restart rule: remember whether the song plays,
// stop it, make the change, refresh the position displays and, when it had
// been playing, start it again. What only the window can do goes through
// TransportHost, which TKeyfolio implements and tests replace.
//
// Positions: ticks for the engine's play position (TimeVars->PlayPosition),
// 44.1 kHz sample positions for bars and AudioSamplePosition. Bars are
// 1-based, pages 0-based. Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mainwindow/EventPump.h"

// Scroll codes of the page scroll bar.
enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};

// The XG System On message of the menu entry (sent with SendSysExToAllPorts).
inline constexpr std::array<uint8_t, 9> kXGSystemOn = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

inline constexpr uint16_t kStrNoBarArrayLoop = 817;
inline constexpr uint16_t kStrNoBarArrayLoopType = 808;
inline constexpr uint16_t kStrMoveLoopStart = 822;

class TransportHost {
public:
  virtual ~TransportHost() = default;
  virtual bool SongPlaying() const = 0;
  virtual bool StartingPlayback() const { return false; }
  // Loading a song, drawing a page or updating the displays: jumps wait.
  virtual bool Busy() const { return false; }
  virtual void StopCurrentSong() = 0;
  virtual void PlayCurrentSong(bool preloadPage, bool refreshLoop) = 0;
  // Seek all tracks, AudioSamplePosition, timeline, tempo, section box, page follower.
  virtual void RefreshPositionDisplays() {}
  // The keyboard strip, the bitmap keyboard, the resizable keyboard and the guitar window.
  virtual void ClearInstruments() {}
  virtual bool LoopButtonDown() const { return false; }
  virtual void SetLoopButtonDown(bool /*down*/) {}
  // ComputeLoopPoints with the window's inputs.
  virtual void RecomputeLoopPoints(bool /*keepLength*/) {}
  // Where a command asked for while busy waits (the window's pump).
  virtual EventPump& Pump() = 0;
  virtual void PostSyncPosition() {}
  // Focus back to the main window's focus control (after the tool bar's boxes).
  virtual void GiveFocusBack() {}
  // The transposition box and the cents box show the pitch setting.
  virtual void ShowPitchSetting() {}
  // The timeline's start mark moved to the current position (the user agreed).
  virtual void MoveLoopStartToPosition() {}
};

// The restart rule around `change`; returns whether the song had been playing.
bool RunWithRestart(TransportHost& host, bool preloadPage, bool refreshLoop, const std::function<void()>& change);

// ---- moves ----
// Ticks of one move by time at a tempo: round(tempo / 150 x 4800).
int32_t TimeStepTicks(int32_t tempo);
// The position after a move by time, clamped to 0..songEnd.
int32_t TimeMoveTarget(int32_t position, int32_t tempo, int32_t songEnd, bool forward);
// The bar after a one-bar move from the bar holding `samplePosition`; 0
// without usable bars.
int BarMoveTarget(int64_t samplePosition, bool forward);
// The bar a page move from `currentBar` lands on; 0 when nothing moves (no
// usable bars, no current bar, or a page down on the last page).
int PageMoveTarget(int currentBar, bool down);

// The keypad's one-second step on a video played alone that has no MIDI
// events: the new time in ms, within 0..songLengthMs.
int32_t VideoStepMs(int32_t ms, bool forward, int32_t songLengthMs);
// A time in ms in the media player's position unit (units per second), to
// the nearest whole unit.
int64_t MediaPositionFromMs(int64_t ms, int64_t unitsPerSecond);

// The section box following the position: `sectionCursor` (1-based) and the
// box index it shows. Returns true when the box index changed (the contents
// pane then scrolls to the section).
bool SelectSectionFromPosition(int64_t audioSamplePosition, int& sectionCursor, int& boxIndex);

// The contents pane's page scrolled to the current section: when the pane
// shows the song's contents page (names compared in upper case, without
// folder, at most 20 characters), that page name + "#" + the section number.
// The anchor is never cut off the name.
std::optional<std::string> SectionAnchorPage(std::string_view shownPage, std::string_view contentsPage, int sectionCursor);

// ---- commands ----
struct TransportCommands {
  TransportHost& host;

  void StopButtonClick(bool temporarySettingsActive, const std::function<void()>& resetTemporary);
  // The engine only: audio and video are paused and resumed by the host's
  // play/stop hooks of the transport (TransportHooks::stopMedia/startMedia).
  void Pause();
  void Return();
  void MoveByTime(bool forward);
  void MoveOneBar(bool forward);
  void MovePage(int currentBar, bool down);
  void GoToSection(int index);
  // The section box's choice: while the window is busy it waits in the pump
  // for the next position update when the song plays and is dropped when it
  // does not.
  void SectionChosen(int index);
  // The loop button after the user flipped it. With no bar array it shows
  // string 817, puts the button up and leaves looping off. Switching loop
  // points on while stopped offers to start the loop at the position (822).
  void LoopButtonClick();
  // A new loop type chosen in the box (LoopType is stored by the caller).
  // With no bar array string 808 is shown.
  void LoopTypeChanged(bool& loopTypeChanging);
};

// ---- the page scroll bar ----
// Positions are bar numbers from 1. Qt sends no end-of-scroll after an arrow
// or page click: Release() (mouse or key release over the bar) gives it.
class PageScrollState {
public:
  // The scroll handler: returns the position the bar should show.
  int Scroll(TransportHost& host, int code, int position);
  // Mouse or key release: ends a scroll in progress (code 8 at `position`).
  void Release(TransportHost& host, int position);
  // The bar lost the focus.
  void Exit() { inProgress_ = false; }
  // WM_SYNC_POSITION: nothing while playing or busy, or with no jump pending.
  void SyncPosition(TransportHost& host);

  bool InProgress() const { return inProgress_; }
  bool RestartPending() const { return restartPending_; }
  int64_t PendingJump() const { return pendingJump_; }

private:
  bool handling_ = false;
  bool inProgress_ = false;
  bool restartPending_ = false;
  int64_t pendingJump_ = -1;  // sample position, -1 none
};
