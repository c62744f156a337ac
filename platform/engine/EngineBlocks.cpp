/*
 * Manages the memory of the blocks shared by the program and the engine, and passes the current
 * tempo segment between threads. AllocateEngineBlocks comes first, then SetEngineBlockStartValues,
 * which writes through the globals without testing them; FreeEngineBlocks releases the blocks and
 * leaves their globals null. PublishTempoSegment and ReadTempoSegment form a pair: a counter in
 * the block tells the reader whether the five fields it copied belong together.
 */
#include "platform/engine/EngineBlocks.h"

#include <atomic>
#include <thread>

#include <new>

#include "platform/engine/CircBuf.h"

TTrackVars* TrackVars = nullptr;
TPortVars* PortVars = nullptr;
TSwitches* Switches = nullptr;
TTimeVars* TimeVars = nullptr;
TTempoVars* TempoVars = nullptr;
TMeterVars* MeterVars = nullptr;
TSMPTERec* SMPTERec = nullptr;
TCircBuf* CircBuf = nullptr;
TTensionMap* TensionMap = nullptr;

namespace {
std::atomic<int> gAllocationsLeft{-1};  // tests: allocations that succeed before one fails; -1 all
}

void FailBlockAllocationsAfterForTests(int n) { gAllocationsLeft.store(n); }

template <class T>
T* AllocGlobalBlock() {
  int left = gAllocationsLeft.load();
  // With the counter set to 2, two calls pass this point and bring it to 0; from then on each call
  // returns null until it is set again.
  if (left == 0) return nullptr;
  if (left > 0) gAllocationsLeft.store(left - 1);
  // Default member values still apply where a type has them: a TCircBuf starts with both indexes
  // at 1, not 0.
  return new (std::nothrow) T{};  // value-initialised: every field zero
}

template <class T>
void FreeGlobalBlock(T*& block) {
  delete block;
  block = nullptr;
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here; a new block type needs its own line.
#define KF_BLOCK(T) \
  template T* AllocGlobalBlock<T>(); \
  template void FreeGlobalBlock<T>(T*&);
KF_BLOCK(TTrackVars)
KF_BLOCK(TPortVars)
KF_BLOCK(TSwitches)
KF_BLOCK(TTimeVars)
KF_BLOCK(TTempoVars)
KF_BLOCK(TMeterVars)
KF_BLOCK(TSMPTERec)
KF_BLOCK(TCircBuf)
KF_BLOCK(TTensionMap)
#undef KF_BLOCK

void FreeEngineBlocks() {
  FreeGlobalBlock(TempoVars);
  FreeGlobalBlock(MeterVars);
  FreeGlobalBlock(Switches);
  FreeGlobalBlock(SMPTERec);
  FreeGlobalBlock(TrackVars);
  FreeGlobalBlock(PortVars);
  FreeGlobalBlock(TimeVars);
  FreeGlobalBlock(CircBuf);
}

// All or nothing: if one allocation fails, the others are freed again. The globals are overwritten
// without a look at their old values, so earlier blocks must be freed before a second call.
bool AllocateEngineBlocks() {
  TrackVars = AllocGlobalBlock<TTrackVars>();
  PortVars = AllocGlobalBlock<TPortVars>();
  Switches = AllocGlobalBlock<TSwitches>();
  TimeVars = AllocGlobalBlock<TTimeVars>();
  CircBuf = AllocGlobalBlock<TCircBuf>();
  TempoVars = AllocGlobalBlock<TTempoVars>();
  MeterVars = AllocGlobalBlock<TMeterVars>();
  SMPTERec = AllocGlobalBlock<TSMPTERec>();
  if (TrackVars && PortVars && Switches && TimeVars && CircBuf && TempoVars && MeterVars && SMPTERec) return true;
  FreeEngineBlocks();
  return false;
}

void SetEngineBlockStartValues() {
  TrackVars->TrackChannel[0] = 0;
  TrackVars->TrackTranspose[0] = 0;
  TrackVars->TrackVelocity[0] = 0;
  TrackVars->TrackPort[0] = 1;
  for (int t = 1; t <= kTrackCount; ++t) {
    TrackVars->TrackPort[t] = 1;
    TrackVars->TrackPatch[t] = 255;
    TrackVars->TrackMode[t] = 1;
  }
  TrackVars->CurrentTrack = 1;
  Switches->Playing = 0;
  Switches->PunchRecord = 0;
  Switches->SoloSwitch = 0;
  Switches->Recording = 0;
  Switches->Switch8 = 0;
  Switches->Switch9 = 0;
  Switches->CountIn = 0;
  Switches->SendMidiStop = 0;
  Switches->Switch13 = 0;
  Switches->Switch14 = 0;
  Switches->Switch11 = 1;
  Switches->SyncMode = 1;
  Switches->MasterLevel = 127;
  Switches->MidiThru = 1;
  Switches->TempoTracking = 1;
  Switches->Switch6 = 1;
  Switches->Switch15 = 0;
  SMPTERec->FrameRate = 30;
  SMPTERec->SmpteFormat = 3;
  SMPTERec->OffsetFrames = 0.0;
  SMPTERec->OffsetHours = 0;
  SMPTERec->OffsetMinutes = 0;
  SMPTERec->OffsetSeconds = 0;
  SMPTERec->OffsetFrame = 0;
  TimeVars->UpdateInterval = 100;
  TimeVars->Word6 = 0;
  TimeVars->PunchInTick = 0;
  TimeVars->PunchOutTick = 0;
  TimeVars->PlaybackRatio = 1.0;
  TimeVars->NextBarTick = -1;
  // A new song starts at 120 bpm (the song model's first tempo node).
  TempoVars->Resolution = 480;
  TempoVars->Tempo = 120;
  // 480 ticks per beat at 120 beats a minute is 480 * 120 / 60 = 960 ticks a second, or 32 per
  // frame at the FrameRate of 30 set above; these values have to change together.
  TempoVars->TicksPerSecond = 960;
  TempoVars->TicksPerFrame = 960.0 / 30.0;
  MeterVars->Numerator = 4;
  MeterVars->Denominator = 4;
  MeterVars->SegmentBar = 1;
  MeterVars->TicksPerBeat = 480;
  PortVars->Flag4 = 1;
}

void PublishTempoSegment(TTempoVars& v, const TTempoSnapshot& seg) {
  // A sequence lock without fences: each field is stored with release, so a
  // reader that takes one of them also sees the odd counter stored before it.
  uint32_t seq = v.SegmentSeq.load();
  // The counter is read and stored in separate steps, so only one thread may publish at a time.
  v.SegmentSeq = seq + 1;  // odd: a write is under way
  v.Tempo.store_release(seg.tempo);
  v.TicksPerSecond.store_release(seg.ticksPerSecond);
  v.TicksPerFrame.store_release(seg.ticksPerFrame);
  v.SegmentTick.store_release(seg.segmentTick);
  v.SegmentMs.store_release(seg.segmentMs);
  v.SegmentSeq.store_release(seq + 2);
}

TTempoSnapshot ReadTempoSegment(const TTempoVars& v) {
  for (;;) {
    // Acquire on every field: a field of a write under way makes the second
    // counter read see that write's odd value (or a later one).
    uint32_t before = v.SegmentSeq.load_acquire();
    TTempoSnapshot seg{v.Tempo.load_acquire(), v.TicksPerSecond.load_acquire(), v.TicksPerFrame.load_acquire(),
                      v.SegmentTick.load_acquire(), v.SegmentMs.load_acquire()};
    // Read 6 before and 8 after, and a write came in between; read 7 before, and one was under
    // way. Both cases copy again, so the fields returned come from one write.
    if ((before & 1) == 0 && v.SegmentSeq.load() == before) return seg;
    std::this_thread::yield();
  }
}
