// The blocks that the program and the MIDI engine share.
//
// Names and meanings are the established ones; the layout is plain C++ (both
// sides are ours). Per-track arrays are indexed by track number 1..48 (index 0
// holds the "track 0" defaults). Fields either thread may touch while the
// engine runs are Relaxed<T>; the ring has its own acquire/release indexes.
//
// Ownership: the blocks are allocated once by InitProgramEnvironment and freed
// by FreeEngineBlocks after the engine clock has stopped.
//
// Who writes what while the engine runs (everything else: the window thread):
//   timing thread: Playing; PlayPosition (while playing); NextBarTick (to -1
//     when the bar is heard); TrackPlays (a track's note was sent); the
//     TTempoVars segment fields (Tempo, TicksPerSecond, TicksPerFrame,
//     SegmentTick, SegmentMs) at each tempo change, only while TempoTracking.
//   window thread, inside engine calls: OutputHandle (OpenMidiOut/CloseMidiOut),
//     ClockRunning (BeginPlay/StartIdleClock/StopClock), PlayPosition
//     (DLLChaseTime), the TTempoVars segment (DLLChaseTempo).
#pragma once
#include <array>
#include <cstdint>

#include "platform/engine/Relaxed.h"

inline constexpr int kTrackCount = 48;

template <class T>
using PerTrack = std::array<Relaxed<T>, kTrackCount + 1>;

struct TTrackVars {
  PerTrack<uint8_t> TrackPlays;      // non-zero: the track counts as heard
  PerTrack<uint8_t> TrackMode;       // 0 off, 1 muted, 2 plays
  PerTrack<int8_t> TrackTranspose;   // signed semitones
  // Velocity boost −127..127. The old marker value 129 ("media type 3
  // override") is the separate flag TrackVelocityOverride.
  PerTrack<int8_t> TrackVelocity;
  PerTrack<uint8_t> TrackVelocityOverride;
  PerTrack<uint8_t> TrackPatch;      // 255 = none
  PerTrack<uint8_t> TrackSpare242;   // the byte at 242 + t
  PerTrack<uint8_t> TrackChannel;    // 1..16, 0 = the events' own channel
  PerTrack<uint8_t> TrackPort;       // output port 1..
  PerTrack<uint16_t> TrackSpare435;  // the word at 435 + 2t
  PerTrack<int32_t> TrackEventCount;
  Relaxed<uint8_t> TracksInUse;
  Relaxed<uint8_t> HighestTrack;
  Relaxed<int32_t> CurrentTrack;
  Relaxed<int32_t> RecordTrack;
  PerTrack<uint8_t> TrackType;       // 0 for every track of this program
  Relaxed<uint8_t> MediaOnlyPlaying;
};

inline constexpr int kMaxPorts = 16;
template <class T>
using PerPort = std::array<Relaxed<T>, kMaxPorts + 1>;  // index 1..16

struct TPortVars {
  Relaxed<uint8_t> InputDeviceCount;
  Relaxed<uint8_t> OutputDeviceCount;
  Relaxed<uint8_t> OpenInputs;
  Relaxed<uint8_t> OpenOutputs;
  Relaxed<uint8_t> Flag4;            // set 1 at start
  PerPort<int32_t> InputDevice;      // device number of open input port k
  PerPort<int32_t> OutputDevice;     // device number of open output port k
  PerPort<int32_t> OutputHandle;     // engine's handle of output port k; 0 = not open
};

struct TSwitches {
  Relaxed<uint8_t> Playing;          // written by the engine
  Relaxed<uint8_t> MidiThru;
  Relaxed<uint8_t> PunchRecord;
  Relaxed<uint8_t> SoloSwitch;
  Relaxed<uint8_t> Switch4;
  Relaxed<uint8_t> TempoTracking;
  Relaxed<uint8_t> Switch6;
  Relaxed<uint8_t> Recording;
  Relaxed<uint8_t> Switch8;
  Relaxed<uint8_t> Switch9;
  Relaxed<uint8_t> CountIn;
  Relaxed<uint8_t> Switch11;
  Relaxed<uint8_t> SendMidiStop;
  Relaxed<uint8_t> Switch13;
  Relaxed<uint8_t> Switch14;
  Relaxed<uint8_t> Switch15;
  Relaxed<uint8_t> RingDraining;
  Relaxed<uint8_t> Switch18;
  Relaxed<uint8_t> SyncMode;
  Relaxed<int32_t> SynthLatency;     // ms, 0..2000
  std::array<Relaxed<uint8_t>, 16> RecordChannels;
  std::array<Relaxed<uint8_t>, 7> RecordKinds;
  Relaxed<uint8_t> MasterLevel;      // 0..127
};

struct TTimeVars {
  Relaxed<int32_t> ClockRunning;
  Relaxed<uint16_t> UpdateInterval;  // ms between position entries
  Relaxed<uint16_t> Word6;
  Relaxed<int32_t> PlayPosition;     // ticks
  Relaxed<int32_t> SongEnd;          // last tick of the song
  Relaxed<int32_t> PunchInTick;
  Relaxed<int32_t> PunchOutTick;
  Relaxed<int32_t> AudioEndTick;
  Relaxed<double> PlaybackRatio;     // copy made at play start
  Relaxed<int32_t> NextBarTick;      // −1 = not yet known
};

// The segment of the tempo map in force. Written by the program when it moves
// the tempo cursor and by the engine while it plays, never both at once:
// while the engine plays with TempoTracking, the timing thread is its one
// writer (EngineWritesTempoSegment() in Engine.h), otherwise the window
// thread. The five segment fields change together: write them with
// PublishTempoSegment and read them with ReadTempoSegment, which never
// returns a mix of two segments (SegmentSeq is odd while a write is under way).
struct TTempoVars {
  Relaxed<int32_t> Resolution;       // ticks per quarter note
  Relaxed<int32_t> Tempo;            // bpm of the segment in force
  Relaxed<double> TicksPerFrame;     // ticks per SMPTE frame
  Relaxed<double> SegmentMs;
  Relaxed<int32_t> SegmentTick;
  Relaxed<uint16_t> TicksPerSecond;
  Relaxed<uint32_t> SegmentSeq;      // sequence counter of the five fields above
};

// One consistent copy of the tempo segment (the five fields of TTempoVars).
struct TTempoSnapshot {
  int32_t tempo = 120;
  uint16_t ticksPerSecond = 960;
  double ticksPerFrame = 32.0;
  int32_t segmentTick = 0;
  double segmentMs = 0.0;
  bool operator==(const TTempoSnapshot&) const = default;
};
// The segment's writer (one at a time, see TTempoVars).
void PublishTempoSegment(TTempoVars& vars, const TTempoSnapshot& segment);
// Any thread: retries while a write is under way.
TTempoSnapshot ReadTempoSegment(const TTempoVars& vars);

struct TMeterVars {
  Relaxed<uint8_t> Numerator;
  Relaxed<uint8_t> Denominator;      // note value
  Relaxed<uint16_t> SegmentBar;
  Relaxed<int32_t> SegmentTick;
  Relaxed<int32_t> TicksPerBeat;
};

struct TSMPTERec {
  Relaxed<uint8_t> FrameRate;        // 24, 25 or 30
  Relaxed<uint8_t> FramesPerSecond;
  Relaxed<uint8_t> SmpteFormat;      // 0 = 24, 1 = 25, 2 = 30 drop, 3 = 30 non-drop
  Relaxed<double> OffsetFrames;
  Relaxed<uint8_t> OffsetHours;
  Relaxed<uint8_t> OffsetMinutes;
  Relaxed<uint8_t> OffsetSeconds;
  Relaxed<uint8_t> OffsetFrame;
};

// 256 chord types x 6 bytes, filled by InitDLLTensionMap.
struct TTensionMap {
  std::array<uint8_t, 256 * 6> bytes{};
};

// The blocks, nullptr until allocated (and after FreeEngineBlocks).
extern TTrackVars* TrackVars;
extern TPortVars* PortVars;
extern TSwitches* Switches;
extern TTimeVars* TimeVars;
extern TTempoVars* TempoVars;
extern TMeterVars* MeterVars;
extern TSMPTERec* SMPTERec;
struct TCircBuf;
extern TCircBuf* CircBuf;
extern TTensionMap* TensionMap;

// Allocates one zero-filled block; nullptr when memory runs out.
template <class T>
T* AllocGlobalBlock();
// Tests: the next n block allocations succeed, then every one fails (as
// when memory runs out); -1 lets all succeed again.
void FailBlockAllocationsAfterForTests(int n);
// Frees a block allocated by AllocGlobalBlock and sets the pointer to nullptr.
template <class T>
void FreeGlobalBlock(T*& block);

// Releases the eight engine blocks in their established order; nil blocks are skipped.
void FreeEngineBlocks();

// Allocates the eight blocks zero-filled in their established order (track,
// port, switches, time, ring, tempo, meter, SMPTE); on any failure frees
// what was allocated and returns false.
bool AllocateEngineBlocks();
// The blocks' start values: a new song on every track (mode 1, port 1, no
// patch), thru and tempo tracking on, 120 bpm at 480 ticks per quarter, 4/4,
// SMPTE 30 frames, update interval 100 ms, playback ratio 1.
void SetEngineBlockStartValues();
