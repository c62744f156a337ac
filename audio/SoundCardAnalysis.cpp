/*
 * Tries the numbered wave formats one after another on a probe and turns the jumps of its reported
 * play position into table entries, from which a latency in milliseconds can later be worked out.
 * AnalyzeSoundCard runs the loop, MeasureProbe polls one open probe, and DmaEntryFromSteps judges
 * the readings. The loop overwrites the global WaveFormat for each format and puts the saved one
 * back before it returns.
 */
#include "audio/SoundCardAnalysis.h"

#include <algorithm>
#include <climits>
#include <string>

#include "audio/WaveFile.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/Rounding.h"

TDmaEntry DmaEntryFromSteps(int64_t p0, int64_t step1, int64_t step2, int64_t step3) {
  TDmaEntry e;
  // Steps of 4096, 4096 and 4096 give size 4096; the offset is then left alone for p0 = 8192 and
  // becomes -8192 for p0 = 0. A step that was not seen is 0 and cannot equal a first step of 128
  // or more.
  if (step1 >= 128 && step1 == step2 && step2 == step3 && step1 <= INT32_MAX) e.Size = int32_t(step1);
  if (e.Size != 0 && p0 != 2 * int64_t(e.Size)) {
    int64_t off = p0 - 2 * int64_t(e.Size);
    e.Offset = int32_t(std::clamp<int64_t>(off, INT32_MIN, INT32_MAX));
  }
  return e;
}

TDmaEntry MeasureProbe(WaveProbe& probe, const AnalysisHooks& hooks) {
  const int64_t p0 = probe.PositionBytes();
  const int64_t start = hooks.nowMs ? hooks.nowMs() : 0;
  int64_t steps[3] = {0, 0, 0};
  int seen = 0;
  int64_t last = p0;
  // A clock that never moves must not hang the analysis: count polls as well.
  for (int polls = 0; seen < 3 && polls < 200000; ++polls) {
    // Without a clock hook this limit is off and only the poll count ends the loop.
    if (hooks.nowMs && hooks.nowMs() - start >= 2000) break;
    int64_t p = probe.PositionBytes();
    if (p > last) {
      // Measured from the last rise, not the last poll, so unchanged readings in between do not
      // split a step. The next poll follows without a wait.
      steps[seen++] = p - last;
      last = p;
      continue;
    }
    if (hooks.waitMsPumping) hooks.waitMsPumping(1);
  }
  return DmaEntryFromSteps(p0, steps[0], steps[1], steps[2]);
}

int AnalyzeSoundCard(WaveProbe& probe, TDmaTable& table, const AnalysisHooks& hooks) {
  const TWaveFormat saved = WaveFormat;
  auto restore = [&] {
    // The loop changes just these three base fields; the derived sizes are recomputed from them.
    WaveFormat.channels = saved.channels;
    WaveFormat.rate = saved.rate;
    WaveFormat.outputBits = saved.outputBits;
    RecomputeWaveSizes(WaveFormat);
  };
  WaveFormat.outputBits = 16;
  WaveFormat.rate = 44100;
  RecomputeWaveSizes(WaveFormat);
  int measured = 0;
  for (int code = 1; code <= kWaveFormatCodes; ++code) {
    if (hooks.cancelled && hooks.cancelled()) break;
    if (hooks.pump) hooks.pump();
    SetWaveFormatByCode(code);
    const int percent = int(RoundEven(code * 100.0L / kWaveFormatCodes));
    if (probe.Open(code)) {
      table[code] = probe.PositionAtDac() ? TDmaEntry{} : MeasureProbe(probe, hooks);
      probe.Stop();
      ++measured;
      if (hooks.progress) hooks.progress(percent);
      if (hooks.waitMsPumping) hooks.waitMsPumping(200);
    } else {
      // The saved format is back before the error text shows; the next round sets its own again.
      restore();
      probe.Stop();
      if (hooks.progress) hooks.progress(percent);
      if (code <= 12) ShowErrorText(FormatNotOpenedText(code));
    }
  }
  restore();
  return measured;
}

std::string FormatNotOpenedText(int code) {
  // The three texts come only from a language module; without one the
  // loader's fallback would say nothing of the format, so the program's own
  // text names it.
  if (HasStringId(1530) && HasStringId(1533) && HasStringId(1532))
    return LoadStringById(1530) + LoadStringById(1533) + " " + LoadStringById(1532);
  return LoadStringById(kStrFormatNotOpened) + " " + DmaFormatName(code);
}

int32_t OutputLatencyMs(const TDmaEntry& entry, int64_t bytesPerSecond) {
  if (bytesPerSecond <= 0) return 0;
  const long double bps = (long double)bytesPerSecond;
  // Size 4096 at 176400 bytes per second gives 34.8, so 35 ms. An offset of -8192 is rounded on
  // its own to -46, and the sum of -11 is raised to 0.
  int64_t ms = RoundEven(entry.Size * 1.5L / bps * 1000.0L);
  if (entry.Offset != 0) ms += RoundEven(entry.Offset / bps * 1000.0L);
  return int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

std::string DmaFormatName(int code) {
  // Codes 13 to 18 are named too; a rate without a short form is written in full, as ", 48000".
  if (code < 1 || code > kWaveFormatCodeCount) return {};
  const WaveFormatEntry& f = kWaveFormatTable[code - 1];
  std::string s = std::to_string(int(f.bits)) + "-";
  s += LoadStringById(f.channels == 2 ? 298 : 299);
  // The 11,025 Hz rate is written as it is, not "11.25".
  s += f.rate == 44100 ? ", 44.1" : f.rate == 22050 ? ", 22.05" : f.rate == 11025 ? ", 11.025"
                                                                                 : ", " + std::to_string(f.rate);
  return s;
}
