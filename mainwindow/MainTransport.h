// The main window's transport commands over the loaded song: a TransportHost
// that plays and stops through SongLoader (PlayCurrentSong, StopCurrentSong)
// and reads the main-window state, the page scroll bar's state, and the
// handler of the transport messages (WM_SYNC_POSITION, WM_STEP_*, WM_CHORD_*).
// Window thread only.
#pragma once
#include "mainwindow/SongLoader.h"
#include <cstdint>
#include <functional>

#include "mainwindow/ChordSteps.h"
#include "mainwindow/TransportCommands.h"

// What only the window's widgets can do; each part may be left empty.
struct TransportWindowParts {
  // After the host's own refresh: tempo, timeline, section box, page follower.
  std::function<void()> refreshDisplays;
  std::function<void()> clearInstruments;
  std::function<bool()> loopButtonDown;
  std::function<void(bool down)> setLoopButtonDown;
  std::function<void(bool keepLength)> recomputeLoopPoints;
  std::function<void()> giveFocusBack;
  std::function<void()> showPitchSetting;
  std::function<void()> moveLoopStartToPosition;
};

class MainTransportHost : public TransportHost {
public:
  explicit MainTransportHost(EventPump& pump) : pump_(pump) {}
  void SetWindowParts(TransportWindowParts parts) { parts_ = std::move(parts); }

  bool SongPlaying() const override;
  bool StartingPlayback() const override;
  bool Busy() const override;
  void StopCurrentSong() override;
  void PlayCurrentSong(bool preloadPage, bool refreshLoop) override;
  // Seeks all tracks to the heard position and sets AudioSamplePosition.
  void RefreshPositionDisplays() override;
  EventPump& Pump() override;
  // WM_SYNC_POSITION through the transport's post hook.
  void PostSyncPosition() override;
  void ClearInstruments() override;
  bool LoopButtonDown() const override;
  void SetLoopButtonDown(bool down) override;
  void RecomputeLoopPoints(bool keepLength) override;
  void GiveFocusBack() override;
  void ShowPitchSetting() override;
  void MoveLoopStartToPosition() override;

private:
  EventPump& pump_;
  TransportWindowParts parts_;
};

// TemporarySettingsActive (mainwindow/SongLoader.h): a page button or link set
// a temporary tempo, transposition or loop; Play and Stop undo it.

// The bars of a page button's temporary loop. Every loop computation takes
// them while TemporarySettingsActive is set and `on`; the reset clears them.
struct TemporaryLoopBars {
  bool on = false;
  int startBar = 1;
  int endBar = 0;  // 0 or beyond the bars: to the audio end
};

// The main window's transport; the window owns it (TKeyfolio::Transport())
// and hands it to the parts that play, stop or loop.
struct MainTransportState {
  explicit MainTransportState(EventPump& pump) : host(pump) {}
  MainTransportState(const MainTransportState&) = delete;
  MainTransportState& operator=(const MainTransportState&) = delete;

  MainTransportHost host;
  TransportCommands commands{host};
  PageScrollState scroll;
  TemporaryLoopBars temporaryLoop;
  ChordStepState chords;
};

// The Stop button and its menu entry: stops, undoes temporary settings and
// recomputes the loop points.
void TransportStop(MainTransportState& transport);
// Undoes the temporary settings now (page buttons, Play).
void TransportResetTemporarySettings(MainTransportState& transport);

// Handles WM_SYNC_POSITION, WM_STEP_FORWARD/BACK and WM_CHORD_FORWARD/BACK
// (wParam the track; the high word of lParam the chord window in 1/120
// quarter notes, the low word 1 for a quiet back step). False for any other
// message.
bool HandleTransportMessage(MainTransportState& transport, uint32_t msg, uintptr_t wParam, intptr_t lParam);
