// Test automation for the audio/MIDI sync checks: a pitch-and-speed ratio
// and a loop set before each play start, the same state the controls set.
#include "audio/Pitch.h"
#include "audio/AudioTime.h"
#include "audio/SongWave.h"
#include "audio/WaveOutput.h"
#include "mainwindow/SongLoader.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"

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
    if (loop) {
      LoopEnabled = 1;
      LoopStartTick = TickAtMs(loopStart);
      LoopEndTick = TickAtMs(loopEnd);
      // Whole frames of the wave stream: a seek inside a frame swaps the channels.
      auto streamBytes = [](int32_t tick) -> int64_t {
        SeekTempoToTick(tick);
        if (WaveFormat.sourceBlock <= 0) return 0;
        return TickToWaveByteOffset(tick) / WaveFormat.sourceBlock * WaveFormat.sourceBlock;
      };
      LoopStartWaveBytes = streamBytes(LoopStartTick);
      LoopEndWaveBytes = streamBytes(LoopEndTick);
      SeekTempoToTick(TimeVars ? TimeVars->PlayPosition.load() : 0);
    }
  });
}
