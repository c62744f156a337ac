/*
 * Connects the transport commands to the global playback functions, the event pump and the
 * window's optional callbacks. MainTransportHost forwards each request, and a callback left empty
 * is skipped or replaced by a default. HandleTransportMessage takes the incoming messages and
 * turns them into scrolling or note and chord steps, whose stop request leads back to
 * TransportStop. Messages posted from here go through the transport's post hook and are dropped
 * when none is set.
 */
#include "mainwindow/MainTransport.h"

#include "mainwindow/EventPump.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/SongLoader.h"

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
bool MainTransportHost::Busy() const { return pump_.LoadingOrUpdating(); }
// The leading :: is needed: without it the method would call itself without end.
void MainTransportHost::StopCurrentSong() { ::StopCurrentSong(); }
void MainTransportHost::PlayCurrentSong(bool preloadPage, bool refreshLoop) { ::PlayCurrentSong(preloadPage, refreshLoop); }

void MainTransportHost::RefreshPositionDisplays() {
  int32_t heard = GetHeardPositionTick();
  // The tracks are sought before the conversion, and AudioSamplePosition is set before the
  // callback so that the widgets can read the new position.
  SeekAllTracks(heard);
  AudioSamplePosition = TickToSamplePosition(heard);
  if (parts_.refreshDisplays) parts_.refreshDisplays();
}

void MainTransportHost::ClearInstruments() {
  pump_.ClearInstruments();
  if (parts_.clearInstruments) parts_.clearInstruments();
}
// Without a window callback, the LoopEnabled global answers instead.
bool MainTransportHost::LoopButtonDown() const { return parts_.loopButtonDown ? parts_.loopButtonDown() : LoopEnabled != 0; }
void MainTransportHost::SetLoopButtonDown(bool down) {
  if (parts_.setLoopButtonDown) parts_.setLoopButtonDown(down);
}
void MainTransportHost::RecomputeLoopPoints(bool keepLength) {
  if (parts_.recomputeLoopPoints) parts_.recomputeLoopPoints(keepLength);
}
void MainTransportHost::GiveFocusBack() {
  if (parts_.giveFocusBack) parts_.giveFocusBack();
}
void MainTransportHost::ShowPitchSetting() {
  if (parts_.showPitchSetting) parts_.showPitchSetting();
}
void MainTransportHost::MoveLoopStartToPosition() {
  if (parts_.moveLoopStartToPosition) parts_.moveLoopStartToPosition();
}

EventPump& MainTransportHost::Pump() { return pump_; }

void MainTransportHost::PostSyncPosition() {
  if (const auto& post = GetTransportHooks().post) post(WM_SYNC_POSITION, 0, 0);
}

void TransportResetTemporarySettings(MainTransportState& transport) {
  // Cleared first: the reset's own loop recompute must not take the old bars.
  transport.temporaryLoop = {};
  ResetTemporarySettings(transport.host, TemporarySettingsActive);
}

void TransportStop(MainTransportState& transport) {
  PlayAllMode = 0;
  MainTransportState* t = &transport;
  // The flag is read now, before the stop runs. The reset is handed over as a callback, so
  // StopButtonClick controls when it happens.
  transport.commands.StopButtonClick(TemporarySettingsActive != 0, [t] { TransportResetTemporarySettings(*t); });
}

bool HandleTransportMessage(MainTransportState& t, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  StepHost steps;
  steps.chords = &t.chords;
  steps.stopSong = [&t] { TransportStop(t); };
  steps.positionChanged = [] {
    if (const auto& post = GetTransportHooks().post) post(WM_POSITION_CHANGED, 0, -1);
  };
  // An lParam of 0x003C0001 gives a window of 60, half a quarter note, and a low word of 1 for a
  // quiet back step.
  const int window = int((uint32_t(lParam) >> 16) & 0xFFFF);
  // This first switch finishes the sync message and clears the instruments ahead of a step; the
  // second does the stepping. Other messages pass through both without effect and return false.
  switch (msg) {
    case WM_SYNC_POSITION: t.scroll.SyncPosition(t.host); return true;
    case WM_STEP_FORWARD:
    case WM_STEP_BACK:
    case WM_CHORD_FORWARD:
    case WM_CHORD_BACK: t.host.ClearInstruments(); break;
    default: break;
  }
  switch (msg) {
    case WM_STEP_FORWARD: NoteStep(steps, TrackVars->CurrentTrack, true); return true;
    case WM_STEP_BACK: NoteStep(steps, TrackVars->CurrentTrack, false); return true;
    case WM_CHORD_FORWARD: ChordStepForward(steps, int(wParam), window); return true;
    case WM_CHORD_BACK: ChordStepBack(steps, int(wParam), window, (lParam & 0xFFFF) == 1); return true;
    default: return false;
  }
}
