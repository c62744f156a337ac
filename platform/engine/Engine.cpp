// The engine's operations: thin calls into MidiEngine (the timing thread,
// the ports, the ring) and the device list.
#include "platform/engine/Engine.h"

#include <new>

#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/MidiEngine.h"

namespace {
// The forwarding functions below share this one instance, so they act on the same engine whoever
// calls them.
MidiEngine& E() { return MidiEngine::Instance(); }
}  // namespace

void AssignTrackVars(TTrackVars* b) { E().SetTrackVars(b); }
void AssignPortVars(TPortVars* b) { E().SetPortVars(b); }
void AssignSwitches(TSwitches* b) { E().SetSwitches(b); }
void AssignTimeVars(TTimeVars* b) { E().SetTimeVars(b); }
void AssignTempoVars(TTempoVars* b) { E().SetTempoVars(b); }
void AssignMeterVars(TMeterVars*) {}  // the engine reads the meter chain, not the segment block
void AssignSMPTERec(TSMPTERec*) {}    // no SMPTE sync here
void AssignCircBuf(TCircBuf* b) { E().SetRing(b); }
namespace {
TTensionMap* gTensionMap = nullptr;  // borrowed; the engine keeps it for the program
}
void InitDLLTensionMap(TTensionMap* b) { gTensionMap = b; }

// The globals are passed by value as they stand now. AllocateEngineBlocks must have run before,
// and blocks that are allocated anew have to be registered again, because the engine would still
// hold the old addresses.
void RegisterEngineBlocks() {
  AssignCircBuf(CircBuf);
  AssignPortVars(PortVars);
  AssignTempoVars(TempoVars);
  AssignMeterVars(MeterVars);
  AssignTimeVars(TimeVars);
  AssignSwitches(Switches);
  AssignTrackVars(TrackVars);
  AssignSMPTERec(SMPTERec);
}

void UnregisterEngineBlocks() {
  AssignTrackVars(nullptr);
  AssignPortVars(nullptr);
  AssignSwitches(nullptr);
  AssignTimeVars(nullptr);
  AssignTempoVars(nullptr);
  AssignMeterVars(nullptr);
  AssignSMPTERec(nullptr);
  AssignCircBuf(nullptr);
}

void AssignTrackPointer(NodeIndex cursor, NodeIndex first, NodeIndex last, int track) {
  E().AssignTrack(cursor, first, last, track);
}
// Only the head of the list is passed on; the cursor and the last node are ignored, here and in
// AssignMeter.
void AssignTempo(TTempoNode*, TTempoNode* first, TTempoNode*) { E().AssignTempo(first); }
void AssignMeter(TMeterNode*, TMeterNode* first, TMeterNode*) { E().AssignMeter(first); }

void SetLoopPoints(bool enabled, int32_t startTick, int32_t endTick) { E().SetLoopPoints(enabled, startTick, endTick); }
void ShutOffSustainedNotes(int value) { E().ShutOffSustainedNotes(value); }
void CacheThePatches(int value) { E().CacheThePatches(value); }

bool BeginPlay(int) { return E().BeginPlay(); }
bool InCountDown() { return E().InCountDown(); }
int64_t PlayStartUs() { return E().PlayStartUs(); }
void StartNextPlayAt(int64_t startUs) { E().StartNextPlayAt(startUs); }
bool MidiInputOpen() { return E().InputOpen(); }
bool EnginePlayInForce() { return E().PlayInForce(); }
bool EngineWritesTempoSegment() { return E().EngineOwnsTempoSegment(); }
void StopClock() { E().StopClock(); }
bool StartIdleClock() { return E().StartIdleClock(); }
void SetTimerPeriod(int ms) { E().SetTimerPeriod(ms); }

void SendOut(int port, uint8_t status, uint8_t data1, uint8_t data2, int byteCount) {
  E().SendShort(port, status, data1, data2, byteCount, 0, true);
}
// Differs from SendOut only in the last argument to SendShort, so that flag must survive if the
// two are ever merged.
void SendMixerMessage(int port, uint8_t status, uint8_t data1, uint8_t data2, int byteCount) {
  E().SendShort(port, status, data1, data2, byteCount, 0, false);
}
void SendOutAllPorts(uint8_t status) { E().SendAllPorts(status); }
void SendControllerChanges(uint8_t controller, uint8_t value) { E().SendControllerChanges(controller, value); }
void SendNoteOffs(int) { E().SendNoteOffs(); }
bool WaitForBufferToEmpty(int timeoutMs) { return E().WaitForBufferToEmpty(timeoutMs); }
void SendMidiEvent(const TEventNode& event, int flag, int track) { E().SendMidiEvent(event, flag, track); }

// Returns null for a size outside 1..1048576 or when memory runs out, so callers must test the
// result. The buffer goes back through DeleteOutBuffer and not a plain delete, which would leak
// data and could pull the buffer from under the engine.
TMidiOutBuffer* AllocateOutBuffer(int port, int byteCount) {
  if (byteCount <= 0 || byteCount > (1 << 20)) return nullptr;
  auto* b = new (std::nothrow) TMidiOutBuffer;
  if (!b) return nullptr;
  // The braces zero the bytes, so a buffer that is only partly filled holds no leftover memory.
  b->data = new (std::nothrow) uint8_t[size_t(byteCount)]{};
  if (!b->data) {
    delete b;
    return nullptr;
  }
  b->length = byteCount;
  b->port = port;
  return b;
}

bool SendSysexBuffer(int port, TMidiOutBuffer* b) { return E().SendSysex(port, b); }

void DeleteOutBuffer(TMidiOutBuffer*& b) {
  if (!b) return;
  // Queued and not yet sent (the caller's wait timed out): the engine frees it when it is done.
  uint32_t before = b->flags.fetch_or(TMidiOutBuffer::kAbandoned, std::memory_order_acq_rel);
  bool queued = (before & TMidiOutBuffer::kQueued) != 0;
  // Setting the mark and reading the old flags was one atomic step, so kDone cannot arrive unseen
  // between the two. Old flags 0: never queued, freed here. Old flags 8: queued and unfinished,
  // left to the engine. Old flags 9: queued and finished, freed here.
  if (!queued || (before & TMidiOutBuffer::kDone)) {
    delete[] b->data;
    delete b;
  }
  // Cleared in both cases: the caller may no longer touch the buffer, and a second call with the
  // same variable returns at once.
  b = nullptr;
}

// Just the port number reaches the engine; the window and the last argument are ignored.
bool OpenMidiIn(void*, int openPort, int) { return E().OpenMidiIn(openPort); }
bool OpenMidiOut(int openPort) { return E().OpenMidiOut(openPort); }
bool AwaitOutputsReady(std::string* failure) { return E().AwaitOutputsReady(failure); }
void CloseMidiIn(int openPort) { E().CloseMidiIn(openPort); }
void CloseMidiOut(int openPort) { E().CloseMidiOut(openPort); }

void PassHandles(std::function<void()> notify) { E().PassHandles(std::move(notify)); }

void DLLChaseTime(int32_t tick, TTimeVars*& timeVars) {
  // While playing the timing thread is PlayPosition's one writer: it sets it
  // when it applies the chase.
  if (timeVars && !E().PlayInForce()) timeVars->PlayPosition = tick;
  // The chase is requested in either case, also when timeVars is null.
  E().ChaseTime(tick);
}
void DLLChaseTempo(int32_t playPosition) { E().ChaseTempo(playPosition); }
void CalcSongStart(int32_t tick) { E().CalcSongStart(tick); }
void ShiftEngineClock(int64_t deltaUs) { E().ShiftClock(deltaUs); }

// The engine has no texts of its own: nothing to switch.
void SetLanguage(int) {}
void SetHResourceDLL(intptr_t) {}
// An exact comparison of doubles works here because 1.0 has an exact binary form and both sides
// use the same constant.
bool DLLCompatibleWithProgram(double identity) { return identity == kEngineIdentity; }
// Must not drop below kMinEngineVersion (1.269), or the program would refuse the engine.
double GetMIDIDLLVersion() { return 1.3; }

int MidiOutDeviceCount() { return MidiDevices().OutputCount(); }
std::string MidiOutDeviceName(int device) {
  // A null device gives an empty name, and MidiOutDeviceTechnology answers 0 in the same case, so
  // callers can pass an index past the end of the list.
  const MidiOutputDevice* d = MidiDevices().Output(device);
  return d ? d->name : std::string();
}
int MidiOutDeviceTechnology(int device) {
  const MidiOutputDevice* d = MidiDevices().Output(device);
  return d ? d->technology : 0;
}
int MidiInDeviceCount() { return MidiDevices().InputCount(); }
std::string MidiInDeviceName(int device) {
  const MidiInputDevice* d = MidiDevices().Input(device);
  return d ? d->name : std::string();
}
void RefreshMidiDevices() { MidiDevices().Refresh(); }

void SetEngineManualClock(bool manual) { E().SetManualClock(manual); }
void EngineAdvance(int64_t nowUs) { E().Advance(nowUs); }
std::string EngineLastError() { return E().LastError(); }
