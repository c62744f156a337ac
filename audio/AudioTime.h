// Conversions between MIDI ticks, milliseconds, bytes of the wave stream and
// 44.1 kHz sample positions, over the engine's tempo block (TempoVars) or a
// private copy pointed at any segment of the tempo map (TempoSegment).
//
// Rounding is half to even. Byte and sample positions come out frame-aligned
// (a loop seek never lands inside a frame); milliseconds from bytes are not
// rounded to the byte block. Sizes come from WaveFormat.
//
// Threads: the window thread (the tempo blocks are read as they stand).
#pragma once
#include <cstdint>

struct TTempoSegment {
  int32_t resolution = 480;  // ticks per quarter
  int32_t tempo = 120;       // beats per minute
  double startMs = 0.0;
  int32_t startTick = 0;
  uint16_t ticksPerSecond = 960;
};
extern TTempoSegment TempoSegment;

// Tempo segments of the song's map.
void SeekTempoSegment(int32_t tick);
void SeekTempoSegmentByMs(double ms);
// TempoSegment = the engine's current segment.
void LoadCurrentTempoSegment();

// Ticks to milliseconds.
int32_t TickToMsInSegment(int32_t tick);
double TickToMsInSegmentExact(int32_t tick);
int32_t TickToMsAtCurrentTempo(int32_t tick);
int32_t TickToMsClamped(int32_t tick);
int32_t TickCountToMs(int32_t ticks);

// Milliseconds to ticks: with `useCurrent` the engine's segment, else the
// segment of the map that holds the time.
int32_t MsToTick(int32_t ms, bool useCurrent);
int32_t WaveMsToTick(int32_t ms, bool useCurrent);
double MsToTickExact(double ms, bool useCurrent);

// Bytes and samples.
int64_t TickToWaveByteOffset(int32_t tick);        // interleaved source bytes, whole frames
int64_t TickToChannelBytesClamped(int32_t tick);   // bytes of one channel
int64_t TickToChannelBytesInSegment(int32_t tick);
int64_t TickToChannelBytesExact(int32_t tick);
int32_t ChannelBytesToTick(int64_t bytes, bool useCurrent);
int64_t TickToSamplePosition(int32_t tick);        // even count of 44.1 kHz samples
int32_t SamplePositionToTick(int64_t samples, bool useCurrent);
int64_t Samples44kToMs(int64_t n);
int64_t MsToSamples44k(int64_t ms);
int64_t Samples44kToWaveBytes(int64_t n);          // whole source frames
int64_t WaveBytesToSamples44k(int64_t n);
int32_t WaveBytesPerSecond();                      // output bytes per second
int64_t WaveBytesToMs(int64_t bytes);              // of the source stream
int64_t OutputBytesToMs(int64_t bytes);            // of the output stream

// How far the heard audio lags the MIDI position, in ms (not below 0): the
// play position's time at the current tempo minus the wave output's position
// taken back to source time (x PlaybackRatio). `deviceBytes` < 0: the device
// cannot tell (result 0).
int32_t GetWaveLagMs(int64_t deviceBytes);
