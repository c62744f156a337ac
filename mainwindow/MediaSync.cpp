#include "mainwindow/MediaSync.h"

#include <algorithm>
#include <cstdlib>

#include "mainwindow/SongLoader.h"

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

namespace {
void ChaseTo(int32_t tick, bool chased) {
  // While the engine plays, its timing thread alone writes PlayPosition and
  // the tempo segment: the chase and the new anchor go through its mailbox
  // (DLLChaseTime, CalcSongStart), and it enters the segment itself at the
  // anchor. Stopped, the window moves them.
  const bool engineOwns = EnginePlayInForce();
  const uint8_t tracking = Switches->TempoTracking;
  if (!engineOwns) {
    Switches->TempoTracking = 0;
    TimeVars->PlayPosition = tick;
  }
  if (chased) {
    if (PlayMediaType == 2 || PlayMediaType == 3) {
      TTimeVars* tv = TimeVars;
      DLLChaseTime(tick, tv);
    }
    DLLChaseTempo(tick);  // writes only when the engine does not
    if (PlayMediaType >= 1) SendNoteOffs(1);
  }
  CalcSongStart(tick);
  if (!engineOwns) Switches->TempoTracking = tracking;
}

int64_t HeardSamplePosition() {
  return TickToSamplePosition(GetHeardPositionTick()) - MsToSamples44k(GetActiveSynthLatency());
}

void SyncMidiToVideo() {
  int64_t ms = 0;
  if (Services().VideoEnded()) {
    if (SongPlaying && Switches->Playing) {
      StopPlayback(true);
      SongPlaying = 0;
      Services().Pump().ReportMediaEnd();
    }
    return;
  }
  if (!Services().VideoPositionMs(ms)) return;
  if (PlayMediaType != 0) ms += UserSettings.AudioOutputDelay;
  if (LoopEnabled && LoopEndTick > LoopStartTick && ms >= MsAtTick(LoopEndTick)) {
    SeekAllTracks(LoopStartTick);
    ms = int64_t(RoundEven(MsAtTick(LoopStartTick)));
    Services().RestartVideoAt(ms);
  }
  int32_t tick = std::max(0, WaveMsToTick(int32_t(ms), false));
  ChaseTo(tick, false);
  AudioSamplePosition = std::max<int64_t>(0, HeardSamplePosition());
}
}  // namespace

namespace {
// Below this the device's position jitter, not a slip; after a shift the
// engine takes it at its next tick and the device settles.
constexpr int64_t kSlipDeadBandUs = 15'000;
constexpr int64_t kSlipSettleUs = 100'000;
}  // namespace

void SyncMidiToMedia() {
  if (!Switches || Switches->SyncMode != 1 || !TimeVars) return;
  SongRoadState& road = Road();
  if (LoadedSongIsVideo && PlayMediaType != 1) return SyncMidiToVideo();
  // Wave and MIDI share the stream's frame clock: the engine's own time is
  // the wave's, nothing to chase (a chase would only add the jitter of
  // reading two clocks at two moments).
  if (TrackVars->MediaOnlyPlaying && WaveStreamLocked()) {
    // The device ran behind the clock (an underrun) or ahead of it: the
    // engine follows, the notes keep their frames.
    int64_t now = NowUs();
    int64_t slip = WaveStreamSlipUs();
    if (std::abs(slip) > kSlipDeadBandUs && now - road.lastShiftUs > kSlipSettleUs && Switches->Playing && !InCountDown()) {
      ShiftEngineClock(slip);
      road.lastShiftUs = now;
    }
    AudioSamplePosition = std::max<int64_t>(0, HeardSamplePosition());
    if (LoopEnabled) AudioSamplePosition = std::max<int64_t>(AudioSamplePosition, TickToSamplePosition(LoopStartTick));
    return;
  }
  // Until the first buffer came back the device's position is not settled.
  if (!TrackVars->MediaOnlyPlaying || WaveLagMs <= -1) return;
  int64_t bytes = WaveOutPositionBytes();
  if (bytes <= 0) return;
  if (PlaybackRatio != 1.0) bytes = RoundEven(bytes * (long double)PlaybackRatio);
  int64_t before = road.waveLoopOffset;
  if (WaveNextWrapBytes > 0 && bytes >= WaveNextWrapBytes) {
    road.waveLoopOffset = bytes >= WaveLoopWrapBytes ? WaveLoopWrapBytes : WaveNextWrapBytes;
    WaveLoopWrapBytes += LoopWrapOutputBytes();
    WaveNextWrapBytes = WaveLoopWrapBytes;
    road.waveStreamOriginMs = int32_t(WaveBytesToMs(LoopStartWaveBytes));
  }
  bool chased = road.waveLoopOffset != before;
  bytes -= road.waveLoopOffset;
  // One stream origin: the wave's position is where it is heard, and a note
  // the engine sends now is heard MidiHeardDelayMs later, so the engine runs
  // that far ahead of the heard audio.
  long double ms = road.waveStreamOriginMs + WaveBytesToMs(bytes) + Services().MidiHeardDelayMs();
  if (UserSettings.AudioOutputDelay != 0) ms += RoundEven(UserSettings.AudioOutputDelay * (long double)PlaybackRatio);
  ms -= RoundEven(road.waveOutputLatencyMs * (long double)PlaybackRatio);
  // Before the stream's first byte is heard the time would be negative.
  int32_t tick = std::max(0, WaveMsToTick(int32_t(std::max<long double>(ms, 0)), false));
  if (LoopEnabled && PlayMediaType == 0 && tick < LoopStartTick) tick = LoopStartTick;
  ChaseTo(tick, chased);
  AudioSamplePosition = std::max<int64_t>(0, HeardSamplePosition());
  if (LoopEnabled) AudioSamplePosition = std::max<int64_t>(AudioSamplePosition, TickToSamplePosition(LoopStartTick));
}
