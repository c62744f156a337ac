// Immediate sends: masking, controllers to every port once, note-offs,
// SysEx buffers and their done flag, the waits' time limits, single events
// by the track's settings, and the version calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "EngineTestSupport.h"

namespace {
class SendsTest : public EngineTest {};

std::vector<std::vector<uint8_t>> Bytes(const std::vector<RecordedMidi>& log) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& m : log) out.push_back(m.bytes);
  return out;
}

TEST_F(SendsTest, DataBytesAreMaskedAndNotesAreReported) {
  SendOut(1, 0x90, 0xBC, 0xE4, 3);  // data bytes with the high bit set
  SendOut(1, 0xC3, 0x85, 0, 2);
  SendOut(1, 0x20, 1, 2, 3);        // not a status byte: never sent
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  EXPECT_EQ(Bytes(rec_->Log()), (std::vector<std::vector<uint8_t>>{{0x90, 0x3C, 0x64}, {0xC3, 0x05}}));
  auto thru = OfKind(Drain(), kRingThruNote);
  ASSERT_EQ(thru.size(), 1u);
  EXPECT_EQ(thru[0].value, 0x90u | (0x3Cu << 8) | (0x64u << 16));
}

TEST_F(SendsTest, ControllerChangesGoToEveryChannelOfEachDeviceOnceAnd128CentresTheBend) {
  // Port 2 aliases port 1's device, as the driver set-up fills free slots.
  PortVars->OutputHandle[2] = PortVars->OutputHandle[1].load();
  for (uint8_t c : {uint8_t(1), uint8_t(64), uint8_t(128), uint8_t(200)}) SendControllerChanges(c, 0);
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  auto log = rec_->Log();
  ASSERT_EQ(log.size(), 48u);  // 3 controllers x 16 channels, the alias not doubling them; 200 is nothing
  for (const auto& m : log)
    for (size_t i = 1; i < m.bytes.size(); ++i) EXPECT_LT(m.bytes[i], 0x80) << m.Hex();
  EXPECT_EQ(log[0].bytes, (std::vector<uint8_t>{0xB0, 1, 0}));
  EXPECT_EQ(log[31].bytes, (std::vector<uint8_t>{0xBF, 64, 0}));
  EXPECT_EQ(log[32].bytes, (std::vector<uint8_t>{0xE0, 0x00, 0x40}));
  EXPECT_EQ(log[47].bytes, (std::vector<uint8_t>{0xEF, 0x00, 0x40}));
  SendOutAllPorts(0xFC);  // MIDI Stop: one byte to each device
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  ASSERT_EQ(rec_->Size(), 49u);
  EXPECT_EQ(rec_->Log()[48].bytes, (std::vector<uint8_t>{0xFC}));
}

TEST_F(SendsTest, NoteOffsEndEverythingTheEngineSoundedOnce) {
  SongBuilder s;
  s.Note(1, 0, 2, 50, 100, 9000);
  s.Commit();
  TimeVars->SongEnd = 9000;
  ASSERT_TRUE(BeginPlay(0));
  RunFor(10'000);
  SendOut(1, 0x95, 70, 100, 3);
  SendOut(1, 0x95, 71, 100, 3);
  SendOut(1, 0x85, 71, 0, 3);  // already ended
  SendNoteOffs(1);
  SendNoteOffs(1);             // nothing left the second time
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  auto log = Bytes(rec_->Log());
  ASSERT_EQ(log.size(), 6u);
  std::vector<std::vector<uint8_t>> offs(log.begin() + 4, log.end());
  EXPECT_EQ(offs, (std::vector<std::vector<uint8_t>>{{0x82, 50, 0}, {0x85, 70, 0}}));
  StopClock();
  EXPECT_EQ(rec_->Size(), 6u);  // the song's note was already ended: no second note-off
}

TEST_F(SendsTest, SysexBuffersAreSentAndMarkedDone) {
  TMidiOutBuffer* b = AllocateOutBuffer(1, 6);
  ASSERT_NE(b, nullptr);
  const uint8_t gmOn[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::copy(gmOn, gmOn + 6, b->data);
  ASSERT_TRUE(SendSysexBuffer(1, b));
  EXPECT_FALSE(b->Done());
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  EXPECT_TRUE(b->Done());
  EXPECT_FALSE(b->flags.load(std::memory_order_acquire) & TMidiOutBuffer::kFailed);
  DeleteOutBuffer(b);
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(rec_->Size(), 1u);
  EXPECT_EQ(rec_->Log()[0].bytes, std::vector<uint8_t>(gmOn, gmOn + 6));

  // To a port that is not open: done, and marked as not sent.
  TMidiOutBuffer* c = AllocateOutBuffer(5, 6);
  std::copy(gmOn, gmOn + 6, c->data);
  SendSysexBuffer(5, c);
  WaitForBufferToEmpty(100);
  EXPECT_TRUE(c->Done());
  EXPECT_TRUE(c->flags.load(std::memory_order_acquire) & TMidiOutBuffer::kFailed);
  DeleteOutBuffer(c);
}

TEST_F(SendsTest, ABufferDeletedBeforeItWasSentIsFreedByTheEngineAfterSending) {
  TMidiOutBuffer* b = AllocateOutBuffer(1, 3);
  b->data[0] = 0xF0;
  b->data[1] = 0x01;
  b->data[2] = 0xF7;
  SendSysexBuffer(1, b);
  DeleteOutBuffer(b);  // the caller's wait gave up: the engine still holds it
  EngineAdvance(Now());
  ASSERT_EQ(rec_->Size(), 1u);  // sent from valid memory (ASan would tell otherwise)
  EXPECT_EQ(rec_->Log()[0].bytes, (std::vector<uint8_t>{0xF0, 0x01, 0xF7}));
}

// A device whose sends block until released: a stuck driver.
class StuckPort : public MidiOutputPort {
public:
  void Send(const uint8_t*, int, int64_t, int64_t) override {
    std::unique_lock<std::mutex> lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return entered_; });
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, released_ = false;
};

TEST_F(SendsTest, WaitsForTheOutputBufferEndAtTheirTimeLimit) {
  auto stuck = std::make_shared<StuckPort>();
  int dev = MidiDevices().AddOutput({"Stuck", kTechPort, [stuck](std::string*) -> std::shared_ptr<MidiOutputPort> {
                                       return stuck;
                                     }});
  PortVars->OutputDevice[2] = dev;
  ASSERT_TRUE(OpenMidiOut(2));
  SetEngineManualClock(false);
  ASSERT_TRUE(StartIdleClock());
  SendOut(2, 0x90, 60, 100, 3);
  ASSERT_TRUE(stuck->WaitEntered());
  SendOut(1, 0x90, 61, 100, 3);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitForBufferToEmpty(50));
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_LT(waited, std::chrono::seconds(2));
  stuck->Release();
  EXPECT_TRUE(WaitForBufferToEmpty(2000));
  StopClock();
  EXPECT_EQ(rec_->Size(), 1u);
}

TEST_F(SendsTest, ASingleEventSoundsByItsTracksSettings) {
  TrackVars->TrackChannel[3] = 4;
  TrackVars->TrackTranspose[3] = -12;
  TrackVars->TrackVelocity[3] = 20;
  TEventNode e{};
  e.status = 0x90;
  e.Data1 = 72;
  e.Data2 = 100;
  SendMidiEvent(e, 1, 3);
  TrackVars->TrackMode[3] = 1;  // muted: nothing
  SendMidiEvent(e, 1, 3);
  TrackVars->TrackMode[3] = 2;
  e.status = 127;               // a lyric: nothing
  SendMidiEvent(e, 1, 3);
  ASSERT_TRUE(WaitForBufferToEmpty(100));
  EXPECT_EQ(Bytes(rec_->Log()), (std::vector<std::vector<uint8_t>>{{0x93, 60, 120}}));
  auto thru = OfKind(Drain(), kRingThruNote);
  ASSERT_EQ(thru.size(), 1u);
  EXPECT_EQ(thru[0].word, 3);
}

// Start-up ends unless the engine accepts the program's identity value and
// reports at least version 1.269 (the program's fixed minimum, typed here).
TEST_F(SendsTest, VersionCallsLetStartUpPass) {
  EXPECT_TRUE(DLLCompatibleWithProgram(kEngineIdentity));
  for (double other : {0.0, kEngineIdentity + 1, -kEngineIdentity, kEngineIdentity * 2})
    EXPECT_FALSE(DLLCompatibleWithProgram(other)) << other;
  EXPECT_GE(GetMIDIDLLVersion(), 1.269);
  EXPECT_DOUBLE_EQ(kMinEngineVersion, 1.269);
  SetLanguage(7);
  SetHResourceDLL(0);
  EXPECT_TRUE(StartIdleClock());
}
}  // namespace
