#include "audio/WaveOutput.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "audio/AudioStrings.h"
#include "audio/AudioTime.h"
#include "audio/MixDown.h"
#include "audio/Pitch.h"
#include "audio/WaveErrorBox.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/Realtime.h"
#include "platform/audio/WaveOutDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/ui/Clock.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

std::array<int16_t, 16> WaveQueuedBuffers{};
int64_t WaveBytesRemaining = 0;
int64_t WaveBytesConsumed = 0;
uint16_t WaveBufferTarget = 0;
int32_t WaveStartMs = 0;
int32_t WaveLagMs = -1;
int32_t WaveOutputLatencyMs = 0;
int64_t LoopStartWaveBytes = 0;
int64_t LoopEndWaveBytes = 0;
int64_t LoopLastWaveByte = 0;
int64_t WaveNextWrapBytes = 0;
int64_t WaveLoopWrapBytes = 0;

namespace {
// One queued buffer: the header the device sees and the bytes it points at.
struct WaveBuffer : WaveOutHeader {
  intptr_t id = 0;
  std::vector<uint8_t> bytes;
};

struct Player {
  AudioOutput* output = nullptr;
  std::unique_ptr<WaveOutDevice> device;
  std::FILE* stream = nullptr;
  int fileBlock = 0;  // bytes of one frame in the file
  std::unordered_map<intptr_t, std::unique_ptr<WaveBuffer>> inFlight;
  intptr_t nextId = 1;
  bool wrappedThisStart = false;
  std::vector<uint8_t> raw;  // file bytes before conversion
  std::mutex returnedMutex;  // the audio thread's returns
  std::vector<intptr_t> returned;
  // Called from the audio thread under posterMutex, so that once
  // SetWaveOutPoster has returned the old poster is never called again.
  std::mutex posterMutex;
  WaveOutPoster poster;
  int64_t lockLeadFrames = 0;  // how far the stream lock was set ahead of the DAC
  // A pause whose sound the device keeps: the wave's pause frame and when
  // it was taken; the resume then goes on in place (StartWaveOutput leaves
  // the wave as it is).
  int64_t pausedFrame = -1;
  int64_t pausedAtUs = 0;
  bool resumedInPlace = false;
};
Player& P() {
  static Player p;
  return p;
}
AudioOutput& Output() { return P().output ? *P().output : AudioOutput::Shared(); }

int64_t OutputDataSize() {
  if (WaveFormat.sourceBlock <= 0) return 0;
  return WaveEvent.dataSize / WaveFormat.sourceBlock * WaveFormat.outputBlock;
}

// Bytes of the source stream (the loop positions' unit) as bytes of the output stream.
int64_t ToOutputBytes(int64_t sourceBytes) {
  if (WaveFormat.sourceBlock <= 0) return 0;
  return sourceBytes / WaveFormat.sourceBlock * WaveFormat.outputBlock;
}

void CloseStream() {
  if (P().stream) std::fclose(P().stream);
  P().stream = nullptr;
}

// Reads `frames` frames from output-stream frame `frame` on and converts them
// into `dst` (output format). Bytes past the file's end read as silence.
void ReadFrames(int64_t frame, int64_t frames, uint8_t* dst) {
  Player& p = P();
  const int fileChannels = SongWaveInfo.channels;
  p.raw.assign(size_t(frames) * size_t(p.fileBlock), 0);
  if (p.stream && fseeko(p.stream, off_t(WaveEvent.dataOffset + frame * p.fileBlock), SEEK_SET) == 0) {
    size_t got = std::fread(p.raw.data(), 1, p.raw.size(), p.stream);
    (void)got;  // a short read leaves zeros: silence, never noise
  }
  if (MultiChannelCount > 0) {
    MixDownMultiChannel(p.raw.data(), int(frames), fileChannels, WaveFormat.sourceBits, dst, WaveFormat.outputBits,
                        AudioTrackGains(fileChannels));
  } else {
    ConvertSampleWidth(p.raw.data(), int(frames * fileChannels), WaveFormat.sourceBits, dst, WaveFormat.outputBits);
  }
}

void OnDeviceDone(WaveOutHeader* header) {  // audio thread, or inside Reset
  Player& p = P();
  intptr_t id = static_cast<WaveBuffer*>(header)->id;
  {
    std::lock_guard<std::mutex> lock(p.returnedMutex);
    p.returned.push_back(id);
  }
  std::lock_guard<std::mutex> lock(p.posterMutex);
  if (p.poster) p.poster(0, id);
}

// Frees a returned buffer; false when it is not (or no longer) ours.
bool TakeReturned(intptr_t id) {
  Player& p = P();
  {
    std::lock_guard<std::mutex> lock(p.returnedMutex);
    auto it = std::find(p.returned.begin(), p.returned.end(), id);
    if (it == p.returned.end()) return false;
    p.returned.erase(it);
  }
  auto buf = p.inFlight.find(id);
  if (buf == p.inFlight.end()) return false;
  WaveOutDevice::Unprepare(buf->second.get());
  UnlockMemory(buf->second->bytes.data(), buf->second->bytes.size());
  p.inFlight.erase(buf);
  WaveQueuedBuffers[0] = int16_t(std::max(WaveQueuedBuffers[0] - 1, 0));
  return true;
}

void CloseDevice() {
  Player& p = P();
  // A stop while paused: what the device kept of the song is not played.
  if (p.device) Output().EndHold(false);
  p.pausedFrame = -1;
  p.resumedInPlace = false;
  Output().UnlockStream();
  if (p.device) {
    p.device->Reset();
    PumpWaveOutDone();
    p.device->Close();
    p.device.reset();
  }
  CloseStream();
}
}  // namespace

int64_t LoopWaveOutputBytes(int64_t sourceBytes) { return ToOutputBytes(sourceBytes); }
int64_t LoopWrapOutputBytes() { return ToOutputBytes(LoopEndWaveBytes) - ToOutputBytes(LoopStartWaveBytes) + 1; }

bool WaveLoopActive() {
  return LoopEnabled && Switches && Switches->Recording == 0 && Switches->SyncMode <= 1 &&
         LoopLastWaveByte >= LoopStartWaveBytes;
}

void SetWaveOutPoster(WaveOutPoster poster) {
  std::lock_guard<std::mutex> lock(P().posterMutex);
  P().poster = std::move(poster);
}
void SetWaveAudioOutput(AudioOutput* output) {
  StopWaveOutput();
  P().output = output;
}

WaveOutDevice* CurrentWaveOutDevice() { return P().device.get(); }

int64_t WaveOutPositionBytes() { return P().device ? P().device->PositionBytes() : 0; }

TWaveFormatHeader BuildPcmWaveHeader() {
  TWaveFormatHeader h;
  h.formatTag = kWaveTagPcm;
  h.channels = WaveFormat.channels;
  h.samplesPerSec = uint32_t(WaveFormat.rate);
  h.bitsPerSample = WaveFormat.outputBits;
  h.blockAlign = uint16_t(WaveFormat.channels * (WaveFormat.outputBits / 8));
  h.avgBytesPerSec = h.blockAlign * h.samplesPerSec;
  return h;
}

TWaveFormatHeader BuildExtensibleWaveHeader() {
  TWaveFormatHeader h = BuildPcmWaveHeader();
  h.formatTag = kWaveTagExtensible;
  h.extraSize = 22;
  h.validBitsPerSample = WaveFormat.outputBits;
  h.subFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  return h;
}

bool UseExtensibleHeader() { return WaveFormat.outputBits > 16 && ExtensibleForHighBits; }

int QueryWaveFormat(const TWaveFormatHeader& h) {
  if (h.formatTag == kWaveTagExtensible && h.subFormat != BuildExtensibleWaveHeader().subFormat) return kWaveOutBadFormat;
  if (h.formatTag != kWaveTagPcm && h.formatTag != kWaveTagExtensible) return kWaveOutBadFormat;
  return WaveOutDevice::Query({h.channels, int(h.samplesPerSec), h.bitsPerSample});
}

bool PrepareWavePlayback() {
  Player& p = P();
  StopWaveOutput();
  if (!LoadSongWaveHeader()) return false;
  // The parts' mute bytes as they are now (set while no song played).
  SyncAudioTrackMutes();
  // The output width follows the file read now (not the previous song's).
  int bits = std::min<int>(WaveFormat.sourceBits, 24);
  if (Options.Force16BitOutput && bits > 16) bits = 16;
  // A mix of 3 or 4 channels keeps the steps of its sum, finer than 8 bits.
  if (bits == 8 && MultiChannelCount > 0) bits = 16;
  WaveFormat.outputBits = uint8_t(bits);
  RecomputeWaveSizes(WaveFormat);
  LoopLastWaveByte = LoopEndWaveBytes + WaveFormat.sourceBlock - 1;
  if (WaveEvent.dataSize <= 0 || WaveFormat.outputBlock <= 0) return false;

  p.stream = std::fopen(SongWaveFileName.c_str(), "rb");
  if (!p.stream) {
    WaveErrorBox(LoadStringById(kStrCouldNotOpenFile));
    return false;
  }
  p.fileBlock = SongWaveInfo.BlockBytes();

  TWaveFormatHeader first = UseExtensibleHeader() ? BuildExtensibleWaveHeader() : BuildPcmWaveHeader();
  TWaveFormatHeader second = UseExtensibleHeader() ? BuildPcmWaveHeader() : BuildExtensibleWaveHeader();
  if (QueryWaveFormat(first) != kWaveOutOk && QueryWaveFormat(second) != kWaveOutOk) {
    WaveErrorBox(LoadStringById(kStrWaveFormatNotPlayable));
    CloseStream();
    return false;
  }
  Output().EnsureOpen();
  p.device = std::make_unique<WaveOutDevice>(&Output());
  int rc = p.device->Open({WaveFormat.channels, WaveFormat.rate, WaveFormat.outputBits}, OnDeviceDone);
  if (rc != kWaveOutOk) {
    p.device.reset();
    CloseStream();  // a failed start leaves no file open
    ShowWaveOutError(rc);
    return false;
  }

  const int32_t tick = TimeVars ? TimeVars->PlayPosition.load() : 0;
  int64_t frame = WaveFormat.sourceBlock > 0 ? TickToWaveByteOffset(tick) / WaveFormat.sourceBlock : 0;
  WaveBytesConsumed = frame * WaveFormat.outputBlock;
  WaveBytesRemaining = std::max<int64_t>(OutputDataSize() - WaveBytesConsumed, 0);
  p.device->Pause();

  ApplyPitchSetting();
  p.device->SetSpeed(PlaybackRatio);
  p.wrappedThisStart = false;
  WaveNextWrapBytes = WaveLoopWrapBytes = 0;
  WaveStartMs = TickToMsAtCurrentTempo(tick);
  WaveLagMs = -1;
  if (WaveLoopActive()) WaveNextWrapBytes = ToOutputBytes(LoopStartWaveBytes) - WaveBytesConsumed;

  WaveQueuedBuffers.fill(0);
  if (!QueueWaveBuffers(WaveEvent)) {
    CloseDevice();
    return false;
  }
  WaveBufferTarget = uint16_t(RoundEven(static_cast<long double>(WaveFormat.channels) * WaveFormat.bytesPerSecPerChannel * 4 / 4096));
  int64_t more = RoundEven(WaveBufferTarget / 4.0L);
  for (int64_t i = 0; i < more && WaveBytesRemaining > 0; ++i)
    if (!QueueWaveBuffers(WaveEvent)) {
      CloseDevice();
      return false;
    }
  LockStreamForWave();
  return true;
}

void LockStreamForWave() {
  // Far enough ahead that what the engine sends from now on, and the wave's
  // first frame, reach the mixer before their frames are rendered.
  AudioOutput& out = Output();
  int64_t heard = Switches ? FramesInUs(int64_t(std::clamp<int32_t>(Switches->SynthLatency, 0, 2000)) * 1000) : 0;
  // An outside synthesizer sounds a note the heard delay after it is sent,
  // whatever our stream does: the wave goes there (a start that comes too
  // late for the device drops its first frames instead of shifting).
  const bool builtIn = !PortVars || PortVars->OutputDevice[1].load() == 0;
  // A wave started ahead by its latency still starts on a frame to come.
  const int64_t ahead = FramesInUs(int64_t(std::max<int32_t>(WaveOutputLatencyMs, 0)) * 1000);
  int64_t lead = builtIn ? std::max(heard, out.LatencyFrames()) + FramesInUs(kWaveStartMarginMs * 1000) + ahead : heard;
  int64_t now = NowUs();
  out.LockStream(now, out.FrameAtTime(now) + lead);
  P().lockLeadFrames = lead;
}

int64_t WaveStreamSlipUs() {
  if (!WaveStreamLocked()) return 0;
  AudioOutput& out = Output();
  int64_t now = NowUs();
  int64_t ahead = out.StampFrame(now, 0) - out.FrameAtTime(now);
  return (ahead - P().lockLeadFrames) * 1'000'000 / AudioDevice::kRate;
}

// A pause's hold sets the lock aside; it is still the wave's, and comes back at the resume.
bool WaveStreamLocked() { return P().device && (Output().StreamLocked() || Output().Holding()); }

bool QueueWaveBuffers(const TWaveEvent& event) {
  Player& p = P();
  if (!p.device) return false;
  const int64_t block = WaveFormat.outputBlock;
  const int64_t dataOut = event.dataSize / std::max<int>(WaveFormat.sourceBlock, 1) * block;
  const int64_t size = std::max<int64_t>(RoundEven(4096.0L / block), 1) * block;
  int64_t read = PlaybackRatio == 1.0 ? size : std::max<int64_t>(RoundEven(size * static_cast<long double>(PlaybackRatio) / block), 1) * block;
  const int64_t loopStart = ToOutputBytes(LoopStartWaveBytes);
  const bool loop = WaveLoopActive() && loopStart >= 0 && loopStart < dataOut;
  if (!loop) read = std::min(read, dataOut - WaveBytesConsumed);
  if (read <= 0) {  // at or past the end: nothing to queue
    WaveBytesRemaining = 0;
    p.device->MarkEndOfInput();
    return true;
  }
  auto buf = std::make_unique<WaveBuffer>();
  buf->bytes.resize(size_t(read));
  // Every part starts and ends on a frame, wraps at the loop's last block.
  const int64_t loopEnd = loop ? std::min(ToOutputBytes(LoopEndWaveBytes) + block, dataOut) / block * block : dataOut;
  int64_t pos = WaveBytesConsumed / block * block, filled = 0;
  bool wrapped = false;
  while (filled < read) {
    if (loop && pos >= loopEnd) {
      pos = loopStart;
      wrapped = true;
    }
    int64_t n = std::min(read - filled, loopEnd - pos);
    if (n <= 0) break;
    ReadFrames(pos / block, n / block, buf->bytes.data() + filled);
    filled += n;
    pos += n;
  }
  WaveBytesConsumed = pos;
  if (wrapped && !p.wrappedThisStart) {
    p.wrappedThisStart = true;
    WaveNextWrapBytes += LoopWrapOutputBytes();
    WaveLoopWrapBytes = WaveNextWrapBytes;
  }
  WaveBytesRemaining = loop ? std::max<int64_t>(dataOut - WaveBytesConsumed, 1) : dataOut - WaveBytesConsumed;

  buf->data = buf->bytes.data();
  buf->length = uint32_t(filled);
  // Read now, played on the audio thread seconds later: kept resident
  // where the limit allows (locks do not nest: best effort).
  LockMemory(buf->bytes.data(), buf->bytes.size());
  buf->user = 1;  // device 0; the buffer owns its data
  buf->flags = 0;
  buf->id = p.nextId++;
  WaveOutDevice::Prepare(buf.get());
  WaveBuffer* raw = buf.get();
  p.inFlight.emplace(raw->id, std::move(buf));
  int rc = p.device->Write(raw);
  if (rc != kWaveOutOk) {
    UnlockMemory(raw->bytes.data(), raw->bytes.size());
    p.inFlight.erase(raw->id);
    WaveErrorBox(LoadStringById(kStrWriteBlockFailed));
    ShowNumberBox(rc);
    CloseDevice();
    return false;
  }
  ++WaveQueuedBuffers[0];
  if (WaveBytesRemaining <= 0) p.device->MarkEndOfInput();  // the converter gives its tail
  return true;
}

namespace {
// The stream frame the wave's frame for engine time `us` goes to: the audio
// output delay later and the output latency earlier (counted in frames: a
// time before the lock would stamp as the lock's own frame).
int64_t WaveFrameForEngineTime(int64_t us) {
  const int64_t delayUs = int64_t(std::clamp<int32_t>(UserSettings.AudioOutputDelay, 0, 2000)) * 1000;
  return Output().StampFrame(us + delayUs, 0) - FramesInUs(int64_t(WaveOutputLatencyMs) * 1000);
}
}  // namespace

void StartWaveOutput() {
  Player& p = P();
  if (p.device && p.resumedInPlace) {
    p.resumedInPlace = false;  // ResumeHeldOutput set it going on its frame
    WaveLagMs = 0;
  } else if (p.device && WaveStreamLocked() && EnginePlayInForce()) {
    // The wave's first frame goes where the engine's start tick sounds (the
    // audio output delay later and the output latency earlier, when set).
    p.device->RestartAtFrame(WaveFrameForEngineTime(PlayStartUs()));
    WaveLagMs = 0;  // one stream: nothing to measure
  } else if (p.device) {
    p.device->Restart();
  }
  if (TrackVars) TrackVars->MediaOnlyPlaying = p.device ? 1 : 0;
}

bool PauseWaveOutput() {
  Player& p = P();
  if (!p.device) return false;
  // What is due now sounds at this frame (moved as at the start): the wave
  // stops there, where the engine stops, and resumes from there.
  const int64_t now = NowUs();
  const int64_t frame = WaveFrameForEngineTime(now);
  p.device->PauseAtFrame(frame);
  p.resumedInPlace = false;
  // The device keeps what it has queued (the frames before that one): the
  // resume plays them at once rather than a buffer's delay later.
  const bool held = WaveStreamLocked() && Output().HoldStream();
  p.pausedFrame = held ? frame : -1;
  p.pausedAtUs = now;
  return true;
}

bool HoldOutputForPause() { return Output().HoldStream(); }

void LetSoundEndPauseHold() {
  if (!Output().Holding()) return;
  constexpr int kPauseSendsTimeoutMs = 200;
  WaitForBufferToEmpty(kPauseSendsTimeoutMs);  // the stop's note-offs are in the stream first
  Output().LetSoundEndHold();
}

void ResumeHeldOutput() {
  Player& p = P();
  int64_t stood = 0;
  const bool inPlace = Output().EndHold(true, &stood);
  if (!p.device || p.pausedFrame < 0) return;  // a MIDI song: its stamps follow the device's frames
  const int64_t frame = p.pausedFrame;
  p.pausedFrame = -1;
  if (!inPlace || (Switches && Switches->CountIn)) {
    // A sound ended the hold (its frames were dropped) or a count-in comes
    // first: a fresh lock, and the wave starts as after any pause.
    LockStreamForWave();
    return;
  }
  // The lock moved on by the time the stream stood still; the engine's
  // start tick goes where the wave stopped, and the wave plays on through it.
  StartNextPlayAt(p.pausedAtUs + stood);
  p.device->RestartAtFrame(frame);
  p.resumedInPlace = true;
}

void PumpWaveOutDone() {
  Player& p = P();
  std::vector<intptr_t> ids;
  {
    std::lock_guard<std::mutex> lock(p.returnedMutex);
    ids = p.returned;
  }
  for (intptr_t id : ids) TakeReturned(id);
}

void StopWaveOutput() {
  Player& p = P();
  if (p.device) {
    WaveBytesRemaining = 0;
    p.device->Reset();  // every queued buffer comes back before this returns
    if (TrackVars) TrackVars->MediaOnlyPlaying = 0;
    PumpWaveOutDone();
    if (WaveQueuedBuffers[0] > 0) ShowMessageOk(LoadStringById(kStrWaveThreadCallback1));
  }
  CloseDevice();
  WaveQueuedBuffers.fill(0);
}

void CloseWavePlayback() {
  StopWaveOutput();
  P().raw = std::vector<uint8_t>();
}

void StopWaveInput() {}

WaveDoneResult WaveOutDone(uintptr_t device, intptr_t id, bool inputWaiting) {
  if (device != 0 || !TakeReturned(id)) return WaveDoneResult::Stale;
  if (WaveBytesRemaining > 0 && P().device) {
    QueueWaveBuffers(WaveEvent);
    if (WaveBytesRemaining > 0 && WaveQueuedBuffers[0] < WaveBufferTarget && !inputWaiting) QueueWaveBuffers(WaveEvent);
  }
  if (WaveQueuedBuffers[0] == 0 && WaveBytesRemaining <= 0) return WaveDoneResult::LastBufferPlayed;
  return WaveDoneResult::Returned;
}

void FinishWaveAfterLastBuffer() {
  if (TrackVars) TrackVars->MediaOnlyPlaying = 0;
  CloseDevice();
}
