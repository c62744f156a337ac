// Registration and version calls. The timing thread, ports and sends are
// being brought in; until then the operations accept their calls and do
// nothing audible.
#include "platform/engine/Engine.h"

namespace {
struct Registered {
  TTrackVars* track = nullptr;
  TPortVars* port = nullptr;
  TSwitches* switches = nullptr;
  TTimeVars* time = nullptr;
  TTempoVars* tempo = nullptr;
  TMeterVars* meter = nullptr;
  TSMPTERec* smpte = nullptr;
  TCircBuf* ring = nullptr;
  TTensionMap* tension = nullptr;
  std::function<void()> notify;
} gReg;
}  // namespace

void AssignTrackVars(TTrackVars* b) { gReg.track = b; }
void AssignPortVars(TPortVars* b) { gReg.port = b; }
void AssignSwitches(TSwitches* b) { gReg.switches = b; }
void AssignTimeVars(TTimeVars* b) { gReg.time = b; }
void AssignTempoVars(TTempoVars* b) { gReg.tempo = b; }
void AssignMeterVars(TMeterVars* b) { gReg.meter = b; }
void AssignSMPTERec(TSMPTERec* b) { gReg.smpte = b; }
void AssignCircBuf(TCircBuf* b) { gReg.ring = b; }
void InitDLLTensionMap(TTensionMap* b) { gReg.tension = b; }

void AssignTrackPointer(NodeIndex, NodeIndex, NodeIndex, int) {}
void AssignTempo(TTempoNode*, TTempoNode*, TTempoNode*) {}
void AssignMeter(TMeterNode*, TMeterNode*, TMeterNode*) {}
void SetLoopPoints(bool, int32_t, int32_t) {}
void ShutOffSustainedNotes(int) {}
void CacheThePatches(int) {}
bool BeginPlay(int) { return false; }
bool InCountDown() { return false; }
void StopClock() {}
bool StartIdleClock() { return false; }
void SetTimerPeriod(int) {}
void SendOut(int, uint8_t, uint8_t, uint8_t, int) {}
void SendMixerMessage(int, uint8_t, uint8_t, uint8_t, int) {}
void SendOutAllPorts(uint8_t) {}
void SendControllerChanges(uint8_t, uint8_t) {}
void SendNoteOffs(int) {}
bool WaitForBufferToEmpty(int) { return true; }
void SendMidiEvent(const TEventNode&, int, int) {}
TMidiOutBuffer* AllocateOutBuffer(int port, int byteCount) {
  if (byteCount <= 0) return nullptr;
  auto* b = new TMidiOutBuffer;
  b->data = new uint8_t[byteCount]{};
  b->length = byteCount;
  b->port = port;
  return b;
}
bool SendSysexBuffer(int, TMidiOutBuffer* b) {
  if (!b) return false;
  b->flags.fetch_or(1u, std::memory_order_release);
  return true;
}
void DeleteOutBuffer(TMidiOutBuffer*& b) {
  if (b) delete[] b->data;
  delete b;
  b = nullptr;
}
bool OpenMidiIn(void*, int, int) { return false; }
bool OpenMidiOut(int) { return false; }
void CloseMidiIn(int) {}
void CloseMidiOut(int) {}
void PassHandles(std::function<void()> notify) { gReg.notify = std::move(notify); }
void DLLChaseTime(int32_t, TTimeVars*&) {}
void DLLChaseTempo(int32_t) {}
void CalcSongStart(int32_t) {}
void SetLanguage(int) {}
void SetHResourceDLL(intptr_t) {}
bool DLLCompatibleWithProgram(double identity) { return identity == kEngineIdentity; }
double GetMIDIDLLVersion() { return 1.3; }
