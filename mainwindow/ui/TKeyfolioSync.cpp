// Test automation for the audio/MIDI sync checks: a pitch-and-speed ratio
// and a loop set at each play start, the same state the controls set, and
// set again once the loop type's own points are worked out, so the loop
// given stands over them; the timeline's marks show it.
#include "audio/Pitch.h"
#include "audio/AudioTime.h"
#include "audio/SongWave.h"
#include "audio/WaveOutput.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {
// The loop given, in the engine's and the wave's terms, and on the timeline.
void SetAutomationLoop(int loopStart, int loopEnd) {
  LoopEnabled = 1;
  LoopStartTick = TickAtMs(loopStart);
  LoopEndTick = TickAtMs(loopEnd);
  // Play starts inside the loop, as a user's play from the loop start does
  // (no question about moving the loop start).
  if (TimeVars && (TimeVars->PlayPosition < LoopStartTick || TimeVars->PlayPosition >= LoopEndTick))
    TimeVars->PlayPosition = LoopStartTick;
  // Whole frames of the wave stream: a seek inside a frame swaps the channels.
  auto streamBytes = [](int32_t tick) -> int64_t {
    SeekTempoToTick(tick);
    if (WaveFormat.sourceBlock <= 0) return 0;
    return TickToWaveByteOffset(tick) / WaveFormat.sourceBlock * WaveFormat.sourceBlock;
  };
  LoopStartWaveBytes = streamBytes(LoopStartTick);
  LoopEndWaveBytes = streamBytes(LoopEndTick);
  SeekTempoToTick(TimeVars ? TimeVars->PlayPosition.load() : 0);
  if (MainForm && MainForm->Timeline() && SongLengthMs > 0)
    MainForm->Timeline()->SetMarks(LoopMarkAtMs(loopStart, SongLengthMs), LoopMarkAtMs(loopEnd, SongLengthMs));
}
}  // namespace

void InstallSyncAutomation(const AutomationOptions& automation) {
  const double ratio = automation.playbackRatio;
  const int loopStart = automation.loopStartMs, loopEnd = automation.loopEndMs;
  const bool loop = loopStart >= 0 && loopEnd > loopStart;
  if (ratio <= 0 && !loop) return;
  SetBeforePlayHook([ratio, loop, loopStart, loopEnd] {
    if (ratio > 0) {
      PlaybackRatio = ratio;
      PitchSettingFromRatio();
      ApplyPitchSetting();
    }
    if (loop) SetAutomationLoop(loopStart, loopEnd);
  });
  // The loop type's own points (worked out from the marks, on whole bars)
  // give way to the loop given.
  if (loop) SetAfterLoopPointsHook([loopStart, loopEnd] { SetAutomationLoop(loopStart, loopEnd); });
}
