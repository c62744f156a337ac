#include "platform/engine/EngineBlocks.h"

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

template <class T>
T* AllocGlobalBlock() {
  return new (std::nothrow) T{};  // value-initialised: every field zero
}

template <class T>
void FreeGlobalBlock(T*& block) {
  delete block;
  block = nullptr;
}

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
