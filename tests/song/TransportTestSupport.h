// Shared fixture of the transport tests: the song model and the engine
// blocks as the program sets them up, the engine on a manual clock driven by
// a VirtualClock, the recording port open as output port 1, a message sink
// that records boxes, and the transport's hooks pointed at the test (the
// pump moves the clock one millisecond and runs one engine tick).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/MidiEngine.h"
#include "platform/engine/RecordingPort.h"
#include "platform/ui/Clock.h"
#include "shared/MessageBox.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"
#include "song/MidiFileReader.h"
#include "song/MusicalTime.h"
#include "song/SongModel.h"
#include "song/Transport.h"
#include "tests/support/MidiMessages.h"

using Sent = Msg;
inline std::string ShowSent(const std::vector<Sent>& v) { return Show(v); }

struct PostedMessage {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const PostedMessage&) const = default;
};

class TransportTest : public ::testing::Test {
protected:
  static constexpr int64_t kStartUs = 1'000'000;

  void SetUp() override {
    MidiEngine::Instance().ResetForTests();
    MidiDevices().ResetForTests();
    AudioOutput::Shared().ResetForTests();
    BumpLoadGeneration();
    clock_ = std::make_unique<VirtualClock>(kStartUs);
    ASSERT_TRUE(AllocateEngineBlocks());
    SetEngineBlockStartValues();
    SMPTERec->FrameRate = 30;
    SMPTERec->SmpteFormat = 3;
    RegisterEngineBlocks();
    SetEngineManualClock(true);

    ResetSongModel();
    ResetMusicalTimeState();
    ResetTransportState();
    ResetUserSettings();
    SetBinarySettingsDefaults();
    ResetStringTableState();

    TransportHooks hooks;
    hooks.pump = [this] { Step(1000); };
    hooks.post = [this](uint32_t m, uintptr_t w, intptr_t l) { posted_.push_back({m, w, l}); };
    SetTransportHooks(hooks);
  }

  void TearDown() override {
    MidiEngine::Instance().ResetForTests();
    MidiDevices().ResetForTests();
    AudioOutput::Shared().ResetForTests();
    ResetSongModel();
    ResetTransportState();
    FreeEngineBlocks();
    clock_.reset();
  }

  // The recording port as output port 1.
  void OpenRecordingPort() {
    int device = -1;
    rec_ = MidiDevices().RecordingDevice(&device);
    PortVars->OutputDevice[1] = device;
    ASSERT_TRUE(OpenMidiOut(1));
    PortVars->OpenOutputs = 1;
  }

  // A song from tests/data/transport, sought to tick 0.
  void LoadFixture(const std::string& name) {
    std::string path = std::string(KF_TESTDATA) + "/transport/" + name;
    ASSERT_EQ(LoadMidiFile(path), MidiLoadResult::Loaded) << path;
    SeekAllTracks(0);
  }

  // The parts of the fixtures: part 1 on channel 1 (program 0), part 2 on
  // channel 2 (program 33), part 3 on channel 10; no bank, fixed levels.
  static void FixtureParts() {
    PartCount = 3;
    const uint8_t channel[] = {0, 1, 2, 10}, patch[] = {0, 0, 33, 0};
    for (int p = 1; p <= 3; ++p) {
      TrackSettings.PartChannel[p] = channel[p];
      TrackSettings.PartPatch[p] = patch[p];
      TrackSettings.PartBankMSB[p] = TrackSettings.PartBankLSB[p] = 0;
      TrackSettings.PartPan[p] = 64;
      TrackSettings.PartChorus[p] = 0;
      TrackSettings.PartReverb[p] = 40;
      TrackSettings.PartVolume[p] = 100;
    }
  }

  int64_t Now() const { return clock_->Us(); }
  // One engine tick `us` later (and the virtual audio device, when one is open).
  void Step(int64_t us) {
    clock_->AdvanceUs(us);
    EngineAdvance(Now());
    if (audio_) audio_->Pump(Now());
  }
  void RunUntil(int64_t untilUs, int64_t stepUs = 1000) {
    while (Now() < untilUs) Step(std::min(stepUs, untilUs - Now()));
  }

  // The event pump's part for recorded input: ring entries of kind 1 go to
  // the take while recording; the rest is left to the views.
  void PumpRecordedInput() {
    DrainRing(*CircBuf, Switches->Playing != 0, NowMs(), [](const TCircBufEntry& e) {
      if (e.kind == kRingRecorded && Switches->Recording) AppendRecordedInputEvents(e);
    });
  }

  // The recording port's log as (due, bytes).
  std::vector<Sent> Log() const {
    std::vector<Sent> out;
    for (const RecordedMidi& m : rec_->Log()) out.push_back({m.dueUs, m.bytes});
    return out;
  }

  std::unique_ptr<VirtualClock> clock_;
  std::shared_ptr<RecordingPort> rec_;
  VirtualAudioDevice* audio_ = nullptr;  // owned by the shared audio output
  std::vector<PostedMessage> posted_;
  RecordingMessageSink boxes_{IDYES};
};
