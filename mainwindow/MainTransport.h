// The main window's transport commands over the loaded song: a TransportHost
// that plays and stops through SongLoader (PlayCurrentSong, StopCurrentSong)
// and reads the main-window state, the page scroll bar's state, and the
// handler of the transport messages (WM_SYNC_POSITION, WM_STEP_*, WM_CHORD_*).
// Window thread only.
#pragma once
#include <cstdint>

#include "mainwindow/TransportCommands.h"

class MainTransportHost : public TransportHost {
public:
  bool SongPlaying() const override;
  bool StartingPlayback() const override;
  bool Busy() const override;
  void StopCurrentSong() override;
  void PlayCurrentSong(bool preloadPage, bool refreshLoop) override;
  // Seeks all tracks to the heard position and sets AudioSamplePosition.
  void RefreshPositionDisplays() override;
  void SetPendingCommand(int command) override;
  // WM_SYNC_POSITION through the transport's post hook.
  void PostSyncPosition() override;
};

struct MainTransportState {
  MainTransportHost host;
  TransportCommands commands{host};
  PageScrollState scroll;
};
MainTransportState& MainTransport();

// Handles WM_SYNC_POSITION, WM_STEP_FORWARD/BACK and WM_CHORD_FORWARD/BACK
// (wParam the track; the high word of lParam the chord window in 1/120
// quarter notes, the low word 1 for a quiet back step). False for any other
// message.
bool HandleTransportMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
