#include "mainwindow/MainTransport.h"

#include "audio/AudioTime.h"
#include "mainwindow/ChordSteps.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SongLoader.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Messages.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"

bool MainTransportHost::SongPlaying() const { return ::SongPlaying != 0; }
bool MainTransportHost::StartingPlayback() const { return ::StartingPlayback != 0; }
bool MainTransportHost::Busy() const { return SongLoading || PageDrawing || DisplayUpdating; }
void MainTransportHost::StopCurrentSong() { ::StopCurrentSong(); }
void MainTransportHost::PlayCurrentSong(bool preloadPage, bool refreshLoop) { ::PlayCurrentSong(preloadPage, refreshLoop); }

void MainTransportHost::RefreshPositionDisplays() {
  int32_t heard = GetHeardPositionTick();
  SeekAllTracks(heard);
  AudioSamplePosition = TickToSamplePosition(heard);
}

void MainTransportHost::SetPendingCommand(int command) { PendingCommand = uint8_t(command); }

void MainTransportHost::PostSyncPosition() {
  if (const auto& post = GetTransportHooks().post) post(WM_SYNC_POSITION, 0, 0);
}

MainTransportState& MainTransport() {
  static MainTransportState state;
  return state;
}

bool HandleTransportMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  MainTransportState& t = MainTransport();
  StepHost steps;
  steps.stopSong = [&t] { t.commands.StopButtonClick(false, {}); };
  steps.positionChanged = [] {
    if (const auto& post = GetTransportHooks().post) post(WM_POSITION_CHANGED, 0, -1);
  };
  const int window = int((uint32_t(lParam) >> 16) & 0xFFFF);
  switch (msg) {
    case WM_SYNC_POSITION: t.scroll.SyncPosition(t.host); return true;
    case WM_STEP_FORWARD: NoteStep(steps, TrackVars->CurrentTrack, true); return true;
    case WM_STEP_BACK: NoteStep(steps, TrackVars->CurrentTrack, false); return true;
    case WM_CHORD_FORWARD: ChordStepForward(steps, int(wParam), window); return true;
    case WM_CHORD_BACK: ChordStepBack(steps, int(wParam), window, (lParam & 0xFFFF) == 1); return true;
    default: return false;
  }
}
