/*
 * Runs the sound card analysis on the calling thread, giving it clock, wait, message pump, cancel
 * and progress functions tied to a gauge on the main form.
 */
#include "audio/ui/SoundCardAnalysisCommand.h"

#include "platform/ui/Clock.h"
#include "platform/ui/Pump.h"
#include "shared/StringTable.h"
#include "shared/ui/TGaugeDialog.h"
#include "shared/ui/TXQForm.h"

int RunSoundCardAnalysis(WaveProbe& probe, TDmaTable& table) {
  TGaugeDialog gauge(ApplicationMainForm());
  gauge.setWindowTitle(QString::fromStdString(LoadStringById(1520)));
  gauge.show();
  AnalysisHooks hooks;
  hooks.nowMs = [] { return NowMs(); };
  hooks.waitMsPumping = [](int ms) { WaitMsPumping(ms); };
  hooks.pump = [] { PumpMessages(); };
  // This hook and the next hold the local gauge by reference, so they must not be called after
  // this function returns.
  hooks.cancelled = [&gauge] { return gauge.Cancelled(); };
  hooks.progress = [&gauge](int percent) { gauge.SetProgress(percent); };
  const int measured = AnalyzeSoundCard(probe, table, hooks);
  gauge.hide();
  return measured;
}
