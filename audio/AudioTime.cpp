/*
 * Converts between song ticks, milliseconds, wave byte offsets and 44.1 kHz sample positions.
 * Ticks and milliseconds are related linearly inside one tempo segment, by its start tick, start
 * time and ticks per second. The seek and load functions fill the shared TempoSegment, and the
 * InSegment conversions read it, so one of the former must run first; the current-tempo
 * conversions take their own snapshot and leave it alone. Byte conversions go through milliseconds
 * or frames and depend on WaveFormat being filled in.
 */
#include "audio/AudioTime.h"

#include <algorithm>
#include <climits>

#include "audio/Pitch.h"
#include "audio/WaveFile.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

TTempoSegment TempoSegment;

namespace {
// Tempo 120 at resolution 96 gives 120 / 60 * 96 = 192 ticks per second. The clamp keeps the
// result within 16 bits and above zero, as it is used as a divisor.
uint16_t TpsOf(int32_t tempo, int32_t resolution) {
  int64_t t = RoundEven(static_cast<long double>(tempo) / 60 * resolution);
  return uint16_t(std::clamp<int64_t>(t, 1, 65535));
}
// A segment without a speed counts as one tick per second, which avoids a division by zero.
long double Tps(uint16_t t) { return t ? t : 1; }

void LoadFromNode(const TTempoNode* n) {
  TempoSegment.resolution = TempoVars->Resolution;
  TempoSegment.tempo = n->Tempo;
  TempoSegment.startTick = n->tick;
  TempoSegment.startMs = n->ms;
  TempoSegment.ticksPerSecond = TpsOf(n->Tempo, TempoSegment.resolution);
}

// Saturates, because converting an out-of-range floating value to an integer is undefined.
int32_t ClampI32(long double v) { return int32_t(std::clamp<long double>(v, INT32_MIN, INT32_MAX)); }

// Frames of the source stream in `bytes`; 0 when the format is not known yet.
int64_t FramesIn(int64_t bytes, int bits) {
  int per = WaveFormat.channels * (bits / 8);
  // Whole frames only: with 16-bit stereo a frame is 4 bytes, so 1002 bytes give 250.
  return per > 0 ? bytes / per : 0;
}
int64_t MsOfFrames(int64_t frames) {
  return WaveFormat.rate > 0 ? RoundEven(static_cast<long double>(frames) / WaveFormat.rate * 1000) : 0;
}
}  // namespace

void LoadCurrentTempoSegment() {
  // One consistent copy: the engine may publish a new segment while we read.
  const TTempoSnapshot seg = ReadTempoSegment(*TempoVars);
  TempoSegment.resolution = TempoVars->Resolution;
  TempoSegment.tempo = seg.tempo;
  TempoSegment.startMs = seg.segmentMs;
  TempoSegment.startTick = seg.segmentTick;
  TempoSegment.ticksPerSecond = seg.ticksPerSecond ? seg.ticksPerSecond : TpsOf(seg.tempo, TempoSegment.resolution);
}

// Finds the last tempo at or before the tick by walking the list, which must be in ascending
// order. A tick before the first node still uses that node, and an empty list falls back to the
// engine's segment without moving TempoCursor.
void SeekTempoSegment(int32_t tick) {
  const TTempoNode* n = TempoFirst;
  if (!n) return LoadCurrentTempoSegment();
  while (n->next && n->next->tick <= tick) n = n->next;
  LoadFromNode(n);
  // On the last tempo the cursor becomes null; SeekTempoSegmentByMs leaves it on the found node
  // even there.
  TempoCursor = n->next ? const_cast<TTempoNode*>(n) : nullptr;
}

void SeekTempoSegmentByMs(double ms) {
  const TTempoNode* n = TempoFirst;
  if (!n) return LoadCurrentTempoSegment();
  while (n->next && n->next->ms <= ms) n = n->next;
  LoadFromNode(n);
  TempoCursor = const_cast<TTempoNode*>(n);
}

int32_t TickToMsInSegment(int32_t tick) {
  // The offset is rounded before the start time is added: at 192 ticks per second from tick 960 at
  // 5000 ms, tick 1056 gives 500 + 5000 = 5500. The 64-bit subtraction keeps distant ticks from
  // overflowing.
  return ClampI32(RoundEven(RoundEven(1000.0L / Tps(TempoSegment.ticksPerSecond) * (int64_t(tick) - TempoSegment.startTick)) +
                            static_cast<long double>(TempoSegment.startMs)));
}

double TickToMsInSegmentExact(int32_t tick) {
  return double(1000.0L / Tps(TempoSegment.ticksPerSecond) * (int64_t(tick) - TempoSegment.startTick) +
                TempoSegment.startMs);
}

int32_t TickToMsAtCurrentTempo(int32_t tick) {
  const TTempoSnapshot seg = ReadTempoSegment(*TempoVars);
  uint16_t tps = seg.ticksPerSecond ? seg.ticksPerSecond : TpsOf(seg.tempo, TempoVars->Resolution);
  return ClampI32(RoundEven(RoundEven(1000.0L / Tps(tps) * (int64_t(tick) - seg.segmentTick)) +
                            static_cast<long double>(seg.segmentMs)));
}

// A tick before the engine's current segment gives that segment's start time, since its speed does
// not hold for earlier ticks.
int32_t TickToMsClamped(int32_t tick) {
  return TickToMsAtCurrentTempo(std::max(tick, ReadTempoSegment(*TempoVars).segmentTick));
}

// Converts a duration, not a position, so no segment start is added: 48 ticks at 192 per second
// last 250 ms.
int32_t TickCountToMs(int32_t ticks) {
  const TTempoSnapshot seg = ReadTempoSegment(*TempoVars);
  uint16_t tps = seg.ticksPerSecond ? seg.ticksPerSecond : TpsOf(seg.tempo, TempoVars->Resolution);
  return ClampI32(RoundEven(1000.0L / Tps(tps) * ticks));
}

// With useCurrent the engine's segment is applied even to a time outside it; otherwise the tempo
// list is searched. Either way TempoSegment is overwritten, and a successful search moves
// TempoCursor too.
int32_t MsToTick(int32_t ms, bool useCurrent) {
  if (useCurrent) LoadCurrentTempoSegment();
  else SeekTempoSegmentByMs(ms);
  return ClampI32(RoundEven((ms - RoundEven(TempoSegment.startMs)) * static_cast<long double>(Tps(TempoSegment.ticksPerSecond)) / 1000) +
                  TempoSegment.startTick);
}

int32_t WaveMsToTick(int32_t ms, bool useCurrent) { return MsToTick(ms, useCurrent); }

double MsToTickExact(double ms, bool useCurrent) {
  if (useCurrent) LoadCurrentTempoSegment();
  else SeekTempoSegmentByMs(ms);
  return double((ms - TempoSegment.startMs) * Tps(TempoSegment.ticksPerSecond) / 1000 + TempoSegment.startTick);
}

int64_t TickToWaveByteOffset(int32_t tick) {
  if (WaveFormat.sourceBlock <= 0) return 0;
  int64_t bytes = RoundEven(static_cast<long double>(TickToMsClamped(tick)) * WaveFormat.bytesPerSecPerChannel / 1000);
  // Cut down to a whole block so that reading starts on a frame: 7 ms at 88200 bytes per second
  // and channel is 617 bytes, 1234 for two channels, and 1232 with a block of 4.
  return bytes * WaveFormat.channels / WaveFormat.sourceBlock * WaveFormat.sourceBlock;
}

namespace {
int64_t ChannelBytesOfMs(long double ms) {
  int sb = std::max<int>(WaveFormat.sourceSampleBytes, 1);
  return RoundEven(ms * WaveFormat.bytesPerSecPerChannel / 1000) / sb * sb;
}
}  // namespace

int64_t TickToChannelBytesClamped(int32_t tick) { return ChannelBytesOfMs(TickToMsClamped(tick)); }
// Needs TempoSegment loaded for this tick beforehand, unlike the clamped variant.
int64_t TickToChannelBytesInSegment(int32_t tick) { return ChannelBytesOfMs(TickToMsInSegment(tick)); }
int64_t TickToChannelBytesExact(int32_t tick) {
  long double product = static_cast<long double>(TickToMsInSegmentExact(tick)) * WaveFormat.bytesPerSecPerChannel / 1000;
  // Capped at the largest signed 32-bit value before the cut to whole samples; there is no lower
  // bound, so a time below zero gives a negative offset.
  product = std::min<long double>(product, 2147483647.0L);
  int sb = std::max<int>(WaveFormat.sourceSampleBytes, 1);
  return RoundEven(product) / sb * sb;
}

int32_t ChannelBytesToTick(int64_t bytes, bool useCurrent) {
  if (WaveFormat.bytesPerSecPerChannel <= 0) return 0;
  // The time keeps its fraction until the tick is rounded, so short byte counts are not first
  // forced to whole milliseconds.
  return ClampI32(RoundEven(MsToTickExact(double(bytes) / (WaveFormat.bytesPerSecPerChannel / 1000.0), useCurrent)));
}

int64_t TickToSamplePosition(int32_t tick) {
  // Rounded down to an even position: 7 ms is 308.7 samples, rounded to 309 and cut to 308.
  return RoundEven(static_cast<long double>(TickToMsClamped(tick)) * 44.1L) / 2 * 2;
}

int32_t SamplePositionToTick(int64_t samples, bool useCurrent) {
  return WaveMsToTick(int32_t(Samples44kToMs(samples)), useCurrent);
}

int64_t Samples44kToMs(int64_t n) { return RoundEven(static_cast<long double>(n) / 44.1L); }
int64_t MsToSamples44k(int64_t ms) { return RoundEven(static_cast<long double>(ms) * 44.1L); }

int64_t Samples44kToWaveBytes(int64_t n) {
  int block = std::max<int>(WaveFormat.sourceBlock, 1);
  int64_t bytes = RoundEven(static_cast<long double>(n) * WaveFormat.channels * WaveFormat.bytesPerSecPerChannel / 44100);
  // For 16-bit mono at 22050 Hz, 101 positions make 101 bytes, cut to 100 so that no sample is
  // split.
  return bytes / block * block;
}

int64_t WaveBytesToSamples44k(int64_t n) {
  long double perSec = static_cast<long double>(WaveFormat.channels) * WaveFormat.bytesPerSecPerChannel;
  return perSec > 0 ? RoundEven(44100 / perSec * n) : 0;
}

int32_t WaveBytesPerSecond() {
  return int32_t(RoundEven(static_cast<long double>(WaveFormat.channels) * WaveFormat.rate * WaveFormat.outputBits / 8));
}

// The sample width decides the answer: 6000 stereo bytes are 1000 frames at 24 bits but 1500 at
// 16, so source and output byte counts must not be mixed.
int64_t WaveBytesToMs(int64_t bytes) { return MsOfFrames(FramesIn(bytes, WaveFormat.sourceBits)); }
int64_t OutputBytesToMs(int64_t bytes) { return MsOfFrames(FramesIn(bytes, WaveFormat.outputBits)); }

int32_t GetWaveLagMs(int64_t deviceBytes) {
  if (deviceBytes < 0) return 0;
  // At ratio 2 each output byte covers two bytes of the song, so the device count is scaled before
  // it becomes a time.
  int64_t sourceBytes = RoundEven(static_cast<long double>(deviceBytes) * PlaybackRatio);
  int64_t lag = int64_t(TickToMsAtCurrentTempo(TimeVars->PlayPosition)) - OutputBytesToMs(sourceBytes);
  // If the song stands at 1200 ms and the sound has reached 1000, the lag is 200; sound that is
  // ahead counts as no lag.
  return int32_t(std::clamp<int64_t>(lag, 0, INT32_MAX));
}
