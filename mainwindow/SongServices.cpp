// The services in use and the defaults of SongServices.
#include "mainwindow/SongServices.h"

#include <algorithm>

#include "audio/AudioTime.h"
#include "audio/WaveFile.h"
#include "audio/WaveOutput.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SongLoader.h"
#include "shared/SettingsKeys.h"
#include "platform/engine/Engine.h"

namespace {
SongServices gDefaultServices;
SongServices* gServices = &gDefaultServices;
}  // namespace

SongServices& Services() { return *gServices; }
// ContinuePlayAll steps the queue and loads the next song; an override that still wants this must
// call the base method.
void SongServices::SongEndedInPlayAll() { ContinuePlayAll(); }
// Without Switches there is no delay; a latency of 2500 counts as 2000 and a negative one as 0.
int32_t SongServices::MidiHeardDelayMs() { return Switches ? std::clamp<int32_t>(Switches->SynthLatency, 0, 2000) : 0; }
void SetSongServices(SongServices* services) { gServices = services ? services : &gDefaultServices; }
int32_t SongServices::WaveOutputLatencyMs() {
  if (SongWaveFileName.empty()) return 0;
  // Only the user's offset is clamped here, not the sum, so the result can be negative: latency 40
  // with offset -100 gives -60.
  return ComputeWaveOutputLatencyMs(GetWaveFormatCode(), WaveBytesPerSecond()) + std::clamp<int32_t>(UserSettings.OffsetInMS, -2000, 2000);
}
int64_t SongServices::MediaEndSamples44k() {
  return SongWaveFileName.empty() ? 0 : WaveBytesToSamples44k(WaveEvent.dataSize);
}
void SongServices::RecomputeLoopPoints(bool keepLength) {
  // Without a transport the request does nothing and the loop points stay as they are.
  if (transport_) transport_->host.RecomputeLoopPoints(keepLength);
}
void SongServices::MoveLoopStartToPosition() {
  if (transport_) transport_->host.MoveLoopStartToPosition();
}
