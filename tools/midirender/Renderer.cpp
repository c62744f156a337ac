/*
 * Renders a song by stepping a virtual clock while the engine queues events and a virtual audio
 * device captures the sound. The engine blocks must be in place before the song is loaded, and the
 * output port open before play begins. The ok flag carries a failure past the later stages to the
 * shared teardown; only a failed block allocation returns early.
 */
#include "tools/midirender/Renderer.h"

#include <memory>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiEngine.h"
#include "platform/engine/SynthPort.h"
#include "platform/ui/Clock.h"
#include "tools/midirender/RenderSong.h"

namespace {
// Clock time of stream frame 0, subtracted again when the song end is turned into seconds.
constexpr int64_t kOriginUs = 1'000'000;

bool AllocateBlocks() {
  if (!AllocateEngineBlocks()) return false;
  SetEngineBlockStartValues();
  RegisterEngineBlocks();
  return true;
}
}  // namespace

bool RenderMidiFile(const std::string& path, const RenderOptions& options, RenderResult& result, std::string& error) {
  VirtualClock clock(kOriginUs);
  SetEngineManualClock(true);
  if (!options.soundFont.empty()) SetSynthSoundFont(options.soundFont);
  if (!AllocateBlocks()) {  // AllocateEngineBlocks already freed what it had
    error = "out of memory";
    return false;
  }
  auto song = LoadSongForRender(path, error);
  bool ok = song != nullptr;
  auto owned = std::make_unique<VirtualAudioDevice>(true);
  // Kept because the move below empties owned while the loop still has to pump the device.
  VirtualAudioDevice* device = owned.get();  // owned by the audio output once it is in use
  ok = ok && AudioOutput::Shared().UseDevice(std::move(owned));
  if (ok) {
    PortVars->OutputDevice[1] = 0;  // the built-in synthesizer
    ok = OpenMidiOut(1);
    if (!ok) error = EngineLastError();
    PortVars->OpenOutputs = 1;
  }
  std::shared_ptr<SynthPort> synth;
  if (ok) {
    synth = std::dynamic_pointer_cast<SynthPort>(MidiEngine::Instance().OutputPortObject(1));
    TimeVars->PlaybackRatio = options.ratio;
    TimeVars->PlayPosition = 0;
    ok = BeginPlay(0);
    if (!ok) error = EngineLastError();
  }
  if (ok) {
    // One synthesizer block per step; the song end is watched in the ring.
    int64_t endAt = -1;
    const int64_t maxFrames = int64_t(options.maxSeconds * 44100);
    for (int64_t frame = 64; frame <= maxFrames; frame += 64) {
      // Rounded up so the clock does not fall short of the block's end: frame 64 gives 1452
      // microseconds after the origin, while 1451 would be only 63.99 frames.
      int64_t t = kOriginUs + (frame * 1'000'000 + 44099) / 44100;
      clock.SetUs(t);
      EngineAdvance(t);
      device->Pump(t);
      DrainRing(*CircBuf, false, 0, [&](const TCircBufEntry& e) {
        if (e.kind == kRingSongEnd && endAt < 0) {
          endAt = frame;
          // due is in milliseconds: 3000 gives 2.0 s after the origin.
          result.songSeconds = double(e.due * 1000 - kOriginUs) / 1e6;
        }
      });
      // Checked in whole blocks: a tail of 1 s ends after 690 of them, 44160 frames.
      if (endAt >= 0 && frame - endAt >= int64_t(options.tailSeconds * 44100)) break;
    }
    StopClock();
    // Results are taken here, before the teardown closes the port and the audio output.
    result.lateEvents = synth ? synth->LateEvents() : 0;
    result.samples = device->Captured();
  }
  synth.reset();
  CloseMidiOut(1);
  AudioOutput::Shared().Close();
  UnregisterEngineBlocks();
  FreeEngineBlocks();
  song.reset();
  Events().Clear();
  return ok;
}
