// The output latency table: the sound-card analysis that measures, per wave
// format, the device's transfer block (DMA size) and the offset of its first
// reported position (DMA offset), and the latency at play start made from an
// entry.
//
// The analysis drives a probe (a wave output opened with 50 silent 4096-byte
// buffers) and watches its position step. With a position taken at the DAC,
// as the program's own wave output reports it, the position grows smoothly:
// there is no transfer block to see and the correct entries are 0.
//
// Window thread only. The waits go through the hooks, so tests run them on a
// virtual clock.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "shared/SettingsBinary.h"

// Ids of the analysis' own texts (resources/strings/soundcard.txt).
inline constexpr uint16_t kStrFormatNotOpened = 9380;
// The analysis' message for a format that did not open: strings 1530, 1533
// and 1532 of a loaded language module, else 9380 and the format's name.
std::string FormatNotOpenedText(int code);

// What the analysis needs of a wave output.
class WaveProbe {
public:
  virtual ~WaveProbe() = default;
  // Opens the device for format `code` (1..18) and starts it with 50 silent
  // buffers. False when the format cannot be opened (messages shown).
  virtual bool Open(int code) = 0;
  // Bytes of the opened format played so far.
  virtual int64_t PositionBytes() = 0;
  // Stops and closes the device (safe when not open).
  virtual void Stop() = 0;
  // True when the position is the bytes heard at the DAC: then it has no
  // transfer block to find (polled at a steady rate it would show the poll's
  // own step as one), and the correct entries are 0.
  virtual bool PositionAtDac() const { return false; }
};

struct AnalysisHooks {
  std::function<int64_t()> nowMs;            // the clock the 2000 ms limit runs on
  std::function<void(int ms)> waitMsPumping; // waits, dispatching messages
  std::function<void()> pump;                // one round of pending messages
  std::function<bool()> cancelled;           // the progress dialog's cancel flag
  std::function<void(int percent)> progress; // the progress dialog's gauge
};

// The entry from what the position did: p0 at once after the start and the
// first three increases seen (0 for an increase not seen in time). Size is
// the first step when all three are equal and at least 128, else 0; the
// offset p0 - 2 x size when the size is not 0 and p0 is not 2 x size, else 0.
TDmaEntry DmaEntryFromSteps(int64_t p0, int64_t step1, int64_t step2, int64_t step3);

// Watches the open probe: p0 at once, then polls (waiting 1 ms between
// polls) until three increases were seen or 2000 ms passed.
TDmaEntry MeasureProbe(WaveProbe& probe, const AnalysisHooks& hooks);

// Every format 1..18 while not cancelled: opened, measured (0 and 0 for a
// probe whose position is at the DAC), stopped and stored in `table`; a format that does not open keeps its entry (and for
// codes 1..12 an error names it). WaveFormat's channels, rate and output bits
// are restored afterwards. Sets ContentLayout's analysis flag meanwhile is
// the caller's part. Returns the number of formats measured.
int AnalyzeSoundCard(WaveProbe& probe, TDmaTable& table, const AnalysisHooks& hooks);

// Latency in ms at play start for an entry at `bytesPerSecond`:
// round(size x 1.5 / bps x 1000), plus round(offset / bps x 1000) when the
// offset is not 0; never below 0 (an offset from a device that starts at 0
// would make it negative). 0 when bps is not positive.
int32_t OutputLatencyMs(const TDmaEntry& entry, int64_t bytesPerSecond);

// The file-type box's text for format `code` 1..12, e.g. "16-Bit, Stereo, 44.1".
std::string DmaFormatName(int code);
