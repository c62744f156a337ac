// The built-in synthesizer on the virtual audio device: each event sounds
// from the start of the 64-frame block that holds its due frame, the synth
// latency delays it exactly, a late event is counted and plays at the next
// block, and GM System On resets the synthesizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "EngineTestSupport.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/engine/SynthPort.h"

namespace {
class SynthTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!std::filesystem::exists(kDefaultSoundFont)) GTEST_SKIP() << "no " << kDefaultSoundFont;
    auto dev = std::make_unique<VirtualAudioDevice>();
    device_ = dev.get();
    ASSERT_TRUE(AudioOutput::Shared().UseDevice(std::move(dev)));
    PortVars->OutputDevice[2] = 0;  // the built-in synthesizer
    ASSERT_TRUE(OpenMidiOut(2)) << EngineLastError();
    synth_ = std::dynamic_pointer_cast<SynthPort>(MidiEngine::Instance().OutputPortObject(2));
    ASSERT_TRUE(synth_);
  }
  void TearDown() override {
    synth_.reset();
    EngineTest::TearDown();
  }
  // The first time whose frame (from the device's open time) is `frame`.
  int64_t TimeOfFrame(int64_t frame) const { return kStartUs + (frame * 1'000'000 + 44099) / 44100; }
  // At the time of `frame`: `send` (immediate messages), the engine's tick,
  // then the audio up to that frame.
  template <class F>
  void At(int64_t frame, F send) {
    int64_t t = TimeOfFrame(frame);
    ASSERT_EQ(FramesInUs(t - kStartUs), frame);
    clock_->SetUs(t);
    send();
    EngineAdvance(t);
    device_->Pump(t);
  }
  void StepTo(int64_t frame) {
    At(frame, [] {});
  }
  // A song of two dry clicks two seconds apart (ticks 0 and 1920) on the
  // synthesizer's port, loaded into `s` (which must outlive the play) and
  // stepped to frame 0.
  void TwoDryClicks(SongBuilder& s) {
    s.Event(1, 0, 0xB9, 91, 0);
    s.Event(1, 0, 0xB9, 93, 0);
    s.Note(1, 0, 9, 76, 127, 120);
    s.Note(1, 1920, 9, 77, 127, 120);
    s.Commit();
    TimeVars->SongEnd = 2100;
    TrackVars->TrackPort[1] = 2;
    StepTo(0);
  }
  // No reverb or chorus on the percussion channel: each click ends in silence.
  void Dry() {
    SendOut(2, 0xB9, 91, 0, 3);
    SendOut(2, 0xB9, 93, 0, 3);
  }
  // The first frame at or after `from` that sounds after at least 256 silent frames.
  int64_t Onset(int64_t from) const {
    const auto& pcm = device_->Captured();
    int64_t silent = from == 0 ? 256 : 0;  // before the stream: silence
    for (int64_t f = from; size_t(f) * 2 + 1 < pcm.size(); ++f) {
      // Silence is measured against FluidSynth's own gain, so the tail of the
      // previous click counts as silent whatever the output gain.
      const float quiet = float(1e-6 * kSynthGain / 0.2);
      bool loud = std::fabs(pcm[size_t(f) * 2]) > quiet || std::fabs(pcm[size_t(f) * 2 + 1]) > quiet;
      if (loud && silent >= 256) return f;
      silent = loud ? 0 : silent + 1;
    }
    return -1;
  }
  void Click(uint8_t note = 76) { SendOut(2, 0x99, note, 127, 3); }

  VirtualAudioDevice* device_ = nullptr;
  std::shared_ptr<SynthPort> synth_;
};

TEST_F(SynthTest, AnEventSoundsFromTheStartOfTheBlockThatHoldsItsFrame) {
  // Frames spread over blocks: at a block start, inside, at its last frame.
  const int64_t offsets[] = {0, 1, 20, 63, 64, 100, 127};
  std::vector<int64_t> starts;
  At(0, [&] {
    Dry();
    Click();  // the synthesizer's first voice starts a few frames later than the rest: not measured
  });
  for (size_t k = 0; k < std::size(offsets); ++k) {
    int64_t frame = 64 * 1000 * int64_t(k + 1) + offsets[k];  // 1.45 s apart
    starts.push_back(frame);
    At(frame, [&] { Click(); });
  }
  StepTo(starts.back() + 44100);
  EXPECT_EQ(synth_->LateEvents(), 0u);
  int64_t lead = -1;
  for (int64_t frame : starts) {
    SCOPED_TRACE(frame);
    int64_t block = frame / 64 * 64;
    int64_t onset = Onset(block - 64 * 100);
    ASSERT_GE(onset, 0);
    ASSERT_GE(onset, block);  // never before its block ...
    if (lead < 0) lead = onset - block;
    EXPECT_EQ(onset - block, lead);  // ... and always the same offset into it, whatever the frame
    EXPECT_LT(lead, 16);
  }
}

TEST_F(SynthTest, TheSynthLatencyDelaysEveryEventExactly) {
  Switches->SynthLatency = 100;  // 4410 frames
  At(6400, [&] { Click(); });
  StepTo(6400 + 44100);
  int64_t onset = Onset(0);
  int64_t block = (6400 + 4410) / 64 * 64;
  EXPECT_GE(onset, block);
  EXPECT_LT(onset, block + 64);
}

TEST_F(SynthTest, ALateEventIsCountedAndPlaysAtTheNextBlock) {
  StepTo(64 * 100);
  device_->RenderFrames(1000);  // the audio ran ahead of the engine
  Click();                      // due at frame 6400, already rendered
  EngineAdvance(Now());
  device_->RenderFrames(44100);
  EXPECT_EQ(synth_->LateEvents(), 1u);
  int64_t next = (64 * 100 + 1000 + 63) / 64 * 64;  // the first block not yet rendered
  EXPECT_GE(Onset(0), next);
  EXPECT_LT(Onset(0), next + 64);
}

TEST_F(SynthTest, GmSystemOnResetsTheSynthesizer) {
  SendOut(2, 0xC0, 40, 0, 2);
  StepTo(6400);
  device_->RenderFrames(64);
  EXPECT_EQ(synth_->ProgramOf(0), 40);
  TMidiOutBuffer* b = AllocateOutBuffer(2, 6);
  const uint8_t gmOn[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::copy(gmOn, gmOn + 6, b->data);
  SendSysexBuffer(2, b);
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  EXPECT_TRUE(b->Done());
  DeleteOutBuffer(b);
  device_->RenderFrames(128);
  EXPECT_EQ(synth_->ProgramOf(0), 0);
}

TEST_F(SynthTest, ASongPlaysThroughTheSynthesizerInTheSameStream) {
  SongBuilder s;
  TwoDryClicks(s);
  ASSERT_TRUE(BeginPlay(0));
  for (int64_t f = 64; f <= 44100 * 3; f += 64) StepTo(f);
  // The song's second note is due 2 s after the start (the start was at frame 0).
  int64_t second = 88200 / 64 * 64;
  int64_t first = Onset(0);
  ASSERT_GE(first, 0);
  EXPECT_LT(first, 64);
  EXPECT_GE(Onset(second - 64 * 10), second);
  EXPECT_LT(Onset(second - 64 * 10), second + 64);
  EXPECT_EQ(OfKind(Drain(), kRingSongEnd).size(), 1u);
}

// While a wave plays the stream is locked: engine time maps to frames by one
// fixed line, so every note lands on the frame of its due time on that line
// (where the wave puts the same moment), not on the device's extrapolated
// position. Unlocked, notes follow the device again.
TEST_F(SynthTest, WithTheStreamLockedASongsNotesLandOnTheLockedFrames) {
  SongBuilder s;
  TwoDryClicks(s);
  AudioOutput& out = AudioOutput::Shared();
  const int64_t lockUs = Now();
  out.LockStream(lockUs, 5000);  // far from the DAC's frame 0
  ASSERT_TRUE(BeginPlay(0));
  const int64_t start = out.StampFrame(PlayStartUs(), 0);
  EXPECT_EQ(start, 5000 + FramesInUs(PlayStartUs() - lockUs));
  for (int64_t f = 64; f <= 44100 * 3; f += 64) StepTo(f);
  const int64_t second = out.StampFrame(PlayStartUs() + 2'000'000, 0);
  for (int64_t due : {start, second}) {
    SCOPED_TRACE(due);
    int64_t onset = Onset(due - 64 * 10);
    EXPECT_GE(onset, due / 64 * 64);
    EXPECT_LT(onset, due / 64 * 64 + 64);
  }
  StopClock();
  out.UnlockStream();
  EXPECT_FALSE(out.StreamLocked());
  const int64_t later = 44100 * 4;
  At(later, [&] { Click(); });
  StepTo(later + 44100);
  EXPECT_GE(Onset(later - 64 * 10), later / 64 * 64);
  EXPECT_LT(Onset(later - 64 * 10), later / 64 * 64 + 64);
}

// A device that fell behind the clock (an underrun): the engine and the lock
// shift together, so a note comes later on the clock but on the same frame.
TEST_F(SynthTest, ShiftingTheEngineClockKeepsALockedNoteOnItsFrame) {
  SongBuilder s;
  TwoDryClicks(s);
  AudioOutput& out = AudioOutput::Shared();
  out.LockStream(Now(), 3000);
  ASSERT_TRUE(BeginPlay(0));
  const int64_t startUs = PlayStartUs();
  const int64_t second = out.StampFrame(startUs + 2'000'000, 0);
  for (int64_t f = 64; f <= 44100; f += 64) StepTo(f);
  // The device stops for 300 ms and goes on where it stopped.
  device_->SetPaused(true);
  int64_t t = Now();
  for (const int64_t end = t + 300'000; t < end;) {
    t += 1000;
    clock_->SetUs(t);
    EngineAdvance(t);
  }
  device_->SetPaused(false);
  ShiftEngineClock(300'000);
  for (const int64_t end = t + 3'000'000; t < end;) {
    t += 1000;
    clock_->SetUs(t);
    EngineAdvance(t);
    device_->Pump(t);
  }
  EXPECT_EQ(PlayStartUs(), startUs + 300'000);
  EXPECT_EQ(out.StampFrame(startUs + 2'300'000, 0), second);
  int64_t onset = Onset(second - 64 * 10);
  EXPECT_GE(onset, second / 64 * 64);
  EXPECT_LT(onset, second / 64 * 64 + 64);
  EXPECT_EQ(synth_->LateEvents(), 0u);
}
}  // namespace

// With no voice the synthesizer writes zeros without rendering; a note due in
// the next block still sounds from the start of its block, and the skipping
// waits until that note has died away.
TEST_F(SynthTest, AnIdleSynthesizerWritesSilenceAndANoteStillLandsOnItsBlock) {
  At(0, [&] { Dry(); });
  StepTo(44100);
  const uint64_t idle = synth_->SkippedBlocks();
  EXPECT_GT(idle, 44100u / 64 - 2 * SynthPort::kQuietBlocks);
  const auto& pcm = device_->Captured();
  ASSERT_GE(pcm.size(), size_t(44100) * 2);
  for (size_t i = 22050 * 2; i < 44100 * 2; ++i) ASSERT_EQ(pcm[i], 0.0f) << i;  // skipped blocks: exact zeros

  std::vector<int64_t> offsets;
  for (int64_t frame : {int64_t(44100 * 2 + 37), int64_t(44100 * 4 + 64), int64_t(44100 * 6 + 63)}) {
    SCOPED_TRACE(frame);
    StepTo(frame - 64);
    const uint64_t before = synth_->SkippedBlocks();
    EXPECT_GT(before, idle);  // idle again since the last note
    At(frame, [&] { Click(); });
    const uint64_t atNote = synth_->SkippedBlocks();
    EXPECT_LE(atNote, before + 2);
    StepTo(frame + 4410);
    EXPECT_EQ(synth_->SkippedBlocks(), atNote);  // never while the note sounds
    const int64_t block = frame / 64 * 64;
    const int64_t onset = Onset(block - 64 * 10);
    ASSERT_GE(onset, block);
    offsets.push_back(onset - block);
    EXPECT_LT(offsets.back(), 16);
    EXPECT_EQ(offsets.back(), offsets.front());
  }
  EXPECT_EQ(synth_->LateEvents(), 0u);
}

// A resume whose frames the device kept asks for its start a moment back:
// the engine starts then, and the start tick's note lands on that moment's
// locked frame (where the kept wave goes on); a request from long ago is not
// honoured (it would send a burst of notes).
TEST_F(SynthTest, AStartAskedForAMomentAgoPutsTheStartTickOnThatMomentsFrame) {
  SongBuilder s;
  s.Event(1, 0, 0xB9, 91, 0);
  s.Event(1, 0, 0xB9, 93, 0);
  s.Note(1, 0, 9, 76, 127, 120);
  s.Commit();
  TimeVars->SongEnd = 2100;
  TrackVars->TrackPort[1] = 2;
  StepTo(4410);
  AudioOutput& out = AudioOutput::Shared();
  const int64_t lockUs = Now();
  out.LockStream(lockUs, 20000);
  const int64_t asked = Now() - 30'000;
  StartNextPlayAt(asked);
  ASSERT_TRUE(BeginPlay(0));
  EXPECT_EQ(PlayStartUs(), asked);
  const int64_t start = out.StampFrame(asked, 0);
  EXPECT_EQ(start, 20000 - FramesInUs(30'000));
  for (int64_t f = 4410 + 64; f <= 44100; f += 64) StepTo(f);
  const int64_t onset = Onset(4410);
  EXPECT_GE(onset, start / 64 * 64);
  EXPECT_LT(onset, start / 64 * 64 + 64);
  StopClock();
  StartNextPlayAt(Now() - 1'000'000);
  ASSERT_TRUE(BeginPlay(0));
  EXPECT_EQ(PlayStartUs(), Now());
  StopClock();
  out.UnlockStream();
}

// A sound server may keep a new stream waiting for a second or more after the
// open. The song stands still until the device takes frames, then plays from
// its start with every note on its time: the first one is not lost to the
// wait, and the second is its two seconds after the first.
TEST_F(SynthTest, ASongStartedWhileTheDeviceTakesNothingWaitsForIt) {
  SongBuilder s;
  TwoDryClicks(s);
  constexpr int64_t kWait = 66150;  // 1.5 s
  device_->TakeNothingFor(kWait * 1'000'000 / 44100);
  ASSERT_TRUE(BeginPlay(0));
  for (int64_t f = 64; f < kWait; f += 64) StepTo(f);
  EXPECT_TRUE(AudioOutput::Shared().DeviceStarting());
  EXPECT_EQ(TimeVars->PlayPosition.load(), 0) << "the song moved on while nothing could be heard";
  EXPECT_TRUE(device_->Captured().empty());
  for (int64_t f = kWait; f <= kWait + 44100 * 3; f += 64) StepTo(f);
  EXPECT_FALSE(AudioOutput::Shared().DeviceStarting());
  // Frame 0 of the capture is the device's first frame taken.
  const int64_t first = Onset(0);
  ASSERT_GE(first, 0);
  EXPECT_LT(first, 128);
  const int64_t second = Onset(first + 88200 - 64 * 10);
  EXPECT_GE(second - first, 88200 - 128);
  EXPECT_LE(second - first, 88200 + 128);
  EXPECT_EQ(OfKind(Drain(), kRingSongEnd).size(), 1u);
}

// A wave and MIDI song started while the device takes nothing: the wave's
// lock on the stream waits with the song, so the first note still sounds
// with the wave's first frame (the lock's), not the wait later.
TEST_F(SynthTest, AWaveAndMidiSongStartedWhileTheDeviceTakesNothingKeepsTheNotesOnTheWave) {
  SongBuilder s;
  TwoDryClicks(s);
  constexpr int64_t kWait = 22050;  // 0.5 s
  device_->TakeNothingFor(kWait * 1'000'000 / 44100);
  AudioOutput& out = AudioOutput::Shared();
  ASSERT_TRUE(BeginPlay(0));
  out.LockStream(PlayStartUs(), 0);  // as the wave's start locks it: its frame 0 at the start tick
  for (int64_t f = 64; f < kWait; f += 64) StepTo(f);
  EXPECT_TRUE(out.DeviceStarting());
  for (int64_t f = kWait; f <= kWait + 44100; f += 64) StepTo(f);
  const int64_t first = Onset(0);
  ASSERT_GE(first, 0);
  EXPECT_LT(first, 221) << "within 5 ms of the wave's first frame";
  EXPECT_LE(std::abs(out.StampFrame(PlayStartUs(), 0)), 2) << "the lock moved with the song";
  StopClock();
  out.UnlockStream();
}

// The program prepares the synthesizer at start (SynthPort::Prepare): the
// SoundFont loads on a thread of its own while the window is built, and
// the output port opened meanwhile is that synthesizer, still loading.
namespace {
class PreparedSynthTest : public SynthTest {
protected:
  void TearDown() override {
    SynthPort::DropPrepared();
    SetSynthSoundFont("");
    SetSynthGain(kSynthGain);
    SynthTest::TearDown();
  }
  // Port 2 opened again after the synthesizer was prepared for `font` at
  // `preparedGain`, the open asking for the current SoundFont at `openGain`.
  bool Reopen(const std::string& font, double preparedGain, double openGain, const SynthPort::Runner& runOn = {}) {
    CloseMidiOut(2);
    synth_.reset();
    SetSynthGain(preparedGain);
    SynthPort::Prepare(font, runOn);
    SetSynthGain(openGain);
    if (!OpenMidiOut(2)) return false;
    synth_ = std::dynamic_pointer_cast<SynthPort>(MidiEngine::Instance().OutputPortObject(2));
    return synth_ != nullptr;
  }
  // The loudest sample of a dry click sent at `frame`.
  float ClickPeak(int64_t frame) {
    At(frame, [&] {
      Dry();
      Click();
    });
    StepTo(frame + 4410);
    const auto& pcm = device_->Captured();
    float peak = 0;
    for (size_t i = size_t(frame) * 2; i < pcm.size(); ++i) peak = std::max(peak, std::fabs(pcm[i]));
    return peak;
  }
  static std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(PreparedSynthTest, ASongStartedWhileItLoadsWaitsForItAndEveryNoteLandsOnItsTime) {
  ASSERT_TRUE(Reopen(kDefaultSoundFont, kSynthGain, kSynthGain)) << EngineLastError();
  ASSERT_FALSE(synth_->Ready()) << "made before the song could start";
  SongBuilder s;
  TwoDryClicks(s);  // its set-up messages wait in the queue
  std::string failure;
  ASSERT_TRUE(AwaitOutputsReady(&failure)) << failure;
  EXPECT_TRUE(synth_->Ready());
  ASSERT_TRUE(BeginPlay(0));
  for (int64_t f = 64; f <= 44100 * 3; f += 64) StepTo(f);
  const int64_t second = 88200 / 64 * 64;
  const int64_t first = Onset(0);
  ASSERT_GE(first, 0) << "the first note was lost";
  EXPECT_LT(first, 64);
  EXPECT_GE(Onset(second - 64 * 10), second);
  EXPECT_LT(Onset(second - 64 * 10), second + 64);
}

// The program hands the making to its start-up helper thread: the port the
// open gives is that synthesizer, a song start waits for the helper to have
// made it, and a synthesizer dropped before its making ran waits for it
// (the making then stops at once) instead of leaving it a freed port.
TEST_F(PreparedSynthTest, AMakingHandedToAnotherThreadIsWaitedForBySongStartAndByADrop) {
  std::function<void()> making;
  const SynthPort::Runner hold = [&making](std::function<void()> m) { making = std::move(m); };
  ASSERT_TRUE(Reopen(kDefaultSoundFont, kSynthGain, kSynthGain, hold)) << EngineLastError();
  ASSERT_TRUE(making) << "the making was not handed over";
  EXPECT_FALSE(synth_->Ready());
  std::thread helper(making);
  std::string failure;
  EXPECT_TRUE(AwaitOutputsReady(&failure)) << failure;
  EXPECT_TRUE(synth_->Ready());
  helper.join();
  EXPECT_GT(ClickPeak(6400), 0.01f) << "the synthesizer made on the helper does not play";

  testing::internal::CaptureStderr();
  making = nullptr;
  SynthPort::Prepare(kDefaultSoundFont, hold);
  ASSERT_TRUE(making);
  std::atomic<bool> dropped{false};
  std::thread dropper([&dropped] {
    SynthPort::DropPrepared();
    dropped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(dropped) << "the drop did not wait for the making";
  making();
  dropper.join();
  EXPECT_TRUE(dropped);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Only what the open asks for is taken: another SoundFont or gain makes a
// synthesizer of its own (a click's level shows the gain it plays at).
TEST_F(PreparedSynthTest, APreparedSynthesizerIsTakenOnlyForTheSoundFontAndGainAsked) {
  const float reference = ClickPeak(6400);  // SetUp's port, made at open at kSynthGain
  ASSERT_GT(reference, 0.01f);
  const struct {
    const char* font;
    double preparedGain, openGain;
  } cases[] = {
      {kDefaultSoundFont, kSynthGain, kSynthGain / 2},
      {kDefaultSoundFont, kSynthGain / 2, kSynthGain},
      {"/nonexistent/other.sf2", kSynthGain, kSynthGain},
  };
  int64_t frame = 6400;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.preparedGain) + " -> " + std::to_string(c.openGain));
    ASSERT_TRUE(Reopen(c.font, c.preparedGain, c.openGain)) << EngineLastError();
    std::string failure;
    ASSERT_TRUE(AwaitOutputsReady(&failure)) << failure;
    frame += 44100;
    EXPECT_NEAR(ClickPeak(frame) / reference, c.openGain / kSynthGain, 0.05);
  }
}

// What cannot load says so where a plain open would: at the open. A file
// that looks whole but is damaged inside is found out while the port is in
// use; the first song start reports it, once, and plays silently.
TEST_F(PreparedSynthTest, ASoundFontThatCannotLoadIsReportedAtTheOpenOrAtTheFirstSongStart) {
  const std::string garbage(4096, 'x');
  std::string riff = "RIFF";
  const uint32_t size = uint32_t(4 + garbage.size());
  for (int i = 0; i < 4; ++i) riff += char((size >> (8 * i)) & 0xFF);
  const std::string damaged = WriteFile("kf_damaged.sf2", riff + "sfbk" + garbage);
  const std::string text = WriteFile("kf_not_a_soundfont.sf2", "not a SoundFont\n");
  for (const std::string& font : {std::string("/nonexistent/missing.sf2"), text}) {
    SCOPED_TRACE(font);
    SetSynthSoundFont(font);
    EXPECT_FALSE(Reopen(font, kSynthGain, kSynthGain));
    EXPECT_NE(EngineLastError().find("could not be loaded"), std::string::npos) << EngineLastError();
  }
  SetSynthSoundFont(damaged);
  ASSERT_TRUE(Reopen(damaged, kSynthGain, kSynthGain)) << EngineLastError();
  std::string failure;
  EXPECT_FALSE(AwaitOutputsReady(&failure));
  EXPECT_NE(failure.find(damaged), std::string::npos) << failure;
  failure.clear();
  EXPECT_FALSE(AwaitOutputsReady(&failure));
  EXPECT_EQ(failure, "") << "told twice";
  const float silent = ClickPeak(6400);
  EXPECT_EQ(silent, 0.0f);
  std::filesystem::remove(damaged);
  std::filesystem::remove(text);
}

// A program that ends at once drops the synthesizer it prepared, or closes
// the port that still loads: the load stops at its next read, without a word.
TEST_F(PreparedSynthTest, ASynthesizerDroppedWhileItLoadsStopsQuietly) {
  testing::internal::CaptureStderr();
  SynthPort::Prepare(kDefaultSoundFont);
  SynthPort::DropPrepared();
  ASSERT_TRUE(Reopen(kDefaultSoundFont, kSynthGain, kSynthGain)) << EngineLastError();
  CloseMidiOut(2);
  synth_.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Nothing is left over: the next open is a synthesizer that plays.
  PortVars->OutputDevice[2] = 0;
  ASSERT_TRUE(OpenMidiOut(2)) << EngineLastError();
  synth_ = std::dynamic_pointer_cast<SynthPort>(MidiEngine::Instance().OutputPortObject(2));
  EXPECT_GT(ClickPeak(6400), 0.01f);
}
}  // namespace
