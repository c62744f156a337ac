// Stopping, queueing and starting the song, and the wave output's buffers
// coming back.
#include "mainwindow/SongLoader.h"

#include <algorithm>
#include <cstdlib>

#include "content/ContentDefinition.h"
#include "mainwindow/EventPump.h"
#include "audio/AudioTime.h"
#include "audio/Overview.h"
#include "audio/Pitch.h"
#include "audio/WaveOutput.h"
#include "content/BarArray.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/PlaybackControls.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/PlayQueue.h"
#include "mainwindow/ProgramEnvironment.h"
#include "mainwindow/SongServices.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Clock.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/HandAssignment.h"
#include "song/MidiFileReader.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {
// The road's state of the services in use.
SongRoadState& Road() { return Services().RoadState(); }
}  // namespace

int32_t PlayedLengthTick(int32_t midiEnd, int32_t mediaEnd) {
  if (SongWaveFileName.empty() || PlayMediaType == 1) return midiEnd;
  if (PlayMediaType == 0 || SongMidiFileName.empty()) return mediaEnd;
  return std::max(midiEnd, mediaEnd);
}

void CheckLoopStartOnPlay() {
  if (!LoopEnabled || UserSettings.LoopType != kLoopPoints || TemporarySettingsActive) return;
  int32_t position = TimeVars->PlayPosition;
  if (position >= LoopStartTick && position <= LoopEndTick) return;
  if (!AskYesNo(LoadStringById(kStrMoveLoopStart))) return;
  Services().MoveLoopStartToPosition();
  Services().RecomputeLoopPoints(true);
  Services().RepaintTimeline();
}

int32_t ComputeWaveOutputLatencyMs(int formatCode, int64_t bytesPerSecond) {
  // A MIDI-only song has no wave format: no latency rather than a division by 0.
  if (bytesPerSecond <= 0 || formatCode < 1 || formatCode > kWaveFormatCodes) return 0;
  const TDmaEntry& e = DmaTable[formatCode];
  long double perMs = (long double)bytesPerSecond / 1000.0L;
  int64_t ms = RoundEven(e.Size * 1.5L / perMs);
  if (e.Offset != 0) ms += RoundEven(e.Offset / perMs);
  return int32_t(std::clamp<int64_t>(ms, 0, 60'000));
}

// ---- stopping and queueing ----

void StopCurrentSong() {
  if (!SongPlaying) return;
  SongPlaying = 0;
  Road().userStopped = true;
  SyncMidiToMedia();
  StopPlayback(true);
  Services().Pump().ClearInstruments();
}

void PlaySongQueue(const std::vector<uint16_t>& listSongs, bool single, int selected) {
  // While a load waits for its video the queue stays as it is.
  if (SongPlaying || SongRoadBusy()) return;
  FillPlayQueue(listSongs, single, selected);
  Services().Pump().ClearInstruments();
  if (LoadQueuedSong()) AfterSongLoad([](bool loaded) {
      if (loaded) PlayCurrentSong(true, true);
    });
}

bool LoadSelectedSongAtStart(const std::vector<uint16_t>& listSongs, int selected) {
  if (Switches && Switches->Playing) return false;
  FillPlayQueue(listSongs, true, selected);
  if (!LoadQueuedSong()) return false;
  // The tablature shows when the content marks the shown part as a guitar part.
  AfterSongLoad([](bool loaded) {
    const uint8_t tablature = IsGuitarPart(CurrentSong, CurrentTrack) ? 1 : 0;
    if (!loaded || tablature == UserSettings.ShowTablature) return;
    UserSettings.ShowTablature = tablature;
    Services().RefreshNotation();
  });
  return true;
}

void ContinuePlayAll() {
  AdvancePlayQueue();
  TimeVars->PlayPosition = 0;
  SeekTempoToTick(0);
  AudioSamplePosition = TickToSamplePosition(GetHeardPositionTick());
  LoadQueuedSong();
  AfterSongLoad([](bool) {
    if (PlayQueueCount < 2) Services().RaisePlayButton();
    else if (!StartingPlayback) PlayCurrentSong(true, true);
  });
}

namespace {
// PlayCurrentSong runs (StartingPlayback is also a song step's busy mark,
// and a step loads).
struct PlayStartScope {
  SongRoadState& road = Road();
  PlayStartScope() { road.playStarting = true; }
  ~PlayStartScope() { road.playStarting = false; }
};
}  // namespace

bool SongRoadBusy() { return SongLoading || Road().playStarting; }

// ---- playing ----

namespace {
std::function<void()> gBeforePlay;
std::function<void()> gAfterLoopPoints;
}  // namespace

void SetBeforePlayHook(std::function<void()> hook) { gBeforePlay = std::move(hook); }
void SetAfterLoopPointsHook(std::function<void()> hook) { gAfterLoopPoints = std::move(hook); }

void PlayCurrentSong(bool preloadPage, bool refreshLoop) {
  (void)preloadPage;
  // Nothing may change while a song already plays: check that first.
  if (SongPlaying || StartingPlayback || SongRoadBusy()) return;
  if (CurrentSong < 0 || (SongMidiFileName.empty() && SongWaveFileName.empty())) return;
  PlayStartScope starting;
  StartingPlayback = 1;
  if (gBeforePlay) gBeforePlay();
  CheckLoopStartOnPlay();
  SongRoadState& road = starting.road;
  road.waveOutputLatencyMs = Services().WaveOutputLatencyMs();
  WaveOutputLatencyMs = road.waveOutputLatencyMs;  // the locked stream's offset
  if (PortVars && PortVars->OutputDeviceCount > 0 && PortVars->OutputHandle[1] == 0) OpenMidiOut(1);
  // The built-in synthesizer may still be loading its SoundFont (a Play at
  // once after start): the song, and a wave's timing, begin once it sounds.
  constexpr uint16_t kStrSynthSilent = 9601;
  if (std::string failure; !AwaitOutputsReady(&failure) && !failure.empty())
    ShowErrorBox(LoadStringById(kStrSynthSilent) + " " + failure + ".");
  Services().Pump().DropDeferred();
  SongPlaying = 1;
  road.userStopped = false;
  road.waveLoopOffset = 0;
  int parts = std::min<int>(10, kTrackCount);
  if (PlayMediaType == 0) {
    Switches->CountIn = 0;
    TrackVars->MediaOnlyPlaying = 1;
    for (int t = 1; t <= parts; ++t) TrackVars->TrackMode[t] = 0;
  } else {
    TrackVars->MediaOnlyPlaying = 0;
    for (int t = 1; t <= parts; ++t) TrackVars->TrackMode[t] = 2;
  }
  if (PlayMediaType != 0 && !SongMidiFileName.empty()) UpdateSongEnd();
  else TimeVars->SongEnd = road.mediaEndTick;
  int32_t songEnd = TimeVars->SongEnd;
  int32_t midiEnd = std::max<int32_t>(songEnd, LastNoteEndTick());
  int32_t lengthTick = PlayedLengthTick(midiEnd, road.mediaEndTick);
  SeekTempoToTick(std::max(lengthTick, 0));
  SongLengthMs = int32_t(RoundEven(MsAtTick(std::max(lengthTick, 0))));
  if (refreshLoop && LoopEnabled) Services().RecomputeLoopPoints(false);
  if (gAfterLoopPoints) gAfterLoopPoints();
  AudioSamplePosition = 0;
  int32_t heard = GetHeardPositionTick();
  if (heard != 0 && songEnd != 0 && heard >= songEnd) TimeVars->PlayPosition = 0;
  if (PlayMediaType == 1) RestoreMidiTempo();
  if (LoopEnabled) {
    heard = GetHeardPositionTick();
    if (heard >= LoopEndTick || heard < LoopStartTick) TimeVars->PlayPosition = LoopStartTick;
  }
  heard = GetHeardPositionTick();
  SeekAllTracks(heard);
  AudioSamplePosition = TickToSamplePosition(heard);
  TimeVars->PlaybackRatio = PlaybackRatio;
  for (int t = 1; t <= 11; ++t) {
    TrackVars->TrackVelocityOverride[t] = PlayMediaType == 3 ? 1 : 0;
    if (PlayMediaType != 3) TrackVars->TrackVelocity[t] = t <= kPartCount ? TrackSettings.PartVelocity[t] : 0;
  }
  if (PlayMediaType != 1 && !SongWaveFileName.empty()) {
    if (!Services().PrepareMedia(heard)) {
      SongPlaying = 0;
      StartingPlayback = 0;
      return;
    }
    // The prepare puts the ratio on whole cents: the engine plays at the wave's speed.
    TimeVars->PlaybackRatio = PlaybackRatio;
  }
  if (!StartPlayback()) {
    // The clock did not start (its message was shown): nothing plays.
    SongPlaying = 0;
    Services().StopMedia();
    Services().RaisePlayButton();
  } else {
    Services().PressPlayButton();
  }
  StartingPlayback = 0;
}

void WMWaveOutDone(uintptr_t device, intptr_t id) {
  // WaveOutDone frees and refills; a buffer a stop already took back (a
  // previous stream) changes nothing.
  WaveDoneResult result = WaveOutDone(device, id, false);
  // The first return shows the stream has settled: media sync starts then.
  if (result == WaveDoneResult::Returned && WaveLagMs == -1 && !InCountDown() && Switches->Playing)
    WaveLagMs = GetWaveLagMs(WaveOutPositionBytes());
  if (result != WaveDoneResult::LastBufferPlayed) return;
  FinishWaveAfterLastBuffer();
  if (!Switches->CountIn && Switches->Playing) StopPlayback(true);
  if (Road().userStopped || Switches->Playing || !SongPlaying) return;
  SongPlaying = 0;
  Services().Pump().ClearInstruments();
  if (PlayAllMode) Services().SongEndedInPlayAll();
  else Services().RaisePlayButton();
}
