// The real timing thread (on a virtual clock): the same exact due times as
// the manual clock, requests from the window thread while it plays, and a
// StopClock that returns only after the thread has left the song. These are
// the cases ThreadSanitizer watches.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "EngineTestSupport.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/SynthPort.h"

namespace {
// Runs the engine's own timing thread against a clock that moves only when a test advances it.
// Each test builds a song, starts the idle clock and then playback, and pushes virtual time
// forward with short real sleeps so the other threads can follow. How late a message is sent
// therefore varies from run to run, so the checks rest on due times and message counts. StopClock
// comes before the final checks that need a quiet engine.
class ThreadTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetEngineManualClock(false);
  }
  // Moves the virtual clock in coarse steps and gives the thread time to see them.
  void Spin(int64_t us, int64_t stepUs = 20'000) {
    // With the default step, 2,200,000 us becomes 110 jumps of 20 ms, each followed by a 300 us
    // real sleep.
    for (int64_t done = 0; done < us; done += stepUs) {
      clock_->AdvanceUs(stepUs);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  // Gives up after about 5 s of real time. It doesn't move the virtual clock, so whatever is
  // awaited must already be due.
  bool WaitForLog(size_t n) {
    for (int i = 0; i < 5000 && rec_->Size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return rec_->Size() >= n;
  }
  std::vector<Msg> DueLog() {
    std::vector<Msg> out;
    for (const auto& m : rec_->Log()) {
      // A coarse clock step may make a message late, but it must never go out early.
      EXPECT_GE(m.sentUs, m.dueUs);
      out.push_back({m.dueUs, m.bytes});
    }
    return out;
  }
};

TEST_F(ThreadTest, TheTimingThreadKeepsExactDueTimesAndStopsCleanly) {
  SongBuilder s;
  for (int i = 0; i < 8; ++i) s.Note(1 + i % 3, i * 240, i % 3, uint8_t(60 + i), 100, 120);
  s.Commit();
  TimeVars->SongEnd = 8 * 240;
  ASSERT_TRUE(StartIdleClock());
  ASSERT_TRUE(BeginPlay(0));
  EXPECT_EQ(Switches->Playing.load(), 1);
  EXPECT_EQ(TimeVars->ClockRunning.load(), 1);
  // The last note-off is at tick 1800, due 1.875 s after the start, so 2.2 s covers all 16
  // messages and the song end at 2 s.
  Spin(2'200'000);
  ASSERT_TRUE(WaitForLog(16));
  std::vector<Msg> expected;
  for (int i = 0; i < 8; ++i) {
    uint8_t ch = uint8_t(i % 3);
    expected.push_back({kStartUs + i * 250'000, {uint8_t(0x90 | ch), uint8_t(60 + i), 100}});
    expected.push_back({kStartUs + i * 250'000 + 125'000, {uint8_t(0x80 | ch), uint8_t(60 + i), 0}});
  }
  std::sort(expected.begin(), expected.end(), [](const Msg& a, const Msg& b) { return a.dueUs < b.dueUs; });
  EXPECT_EQ(DueLog(), expected) << Show(DueLog());
  StopClock();
  EXPECT_FALSE(MidiEngine::Instance().ThreadRunning());
  EXPECT_EQ(Switches->Playing.load(), 0);
  EXPECT_EQ(TimeVars->ClockRunning.load(), 0);
  size_t n = rec_->Size();
  // Virtual time moves on after the stop; a thread still in the song could add to the log here.
  Spin(200'000);
  EXPECT_EQ(rec_->Size(), n);
}

TEST_F(ThreadTest, WindowThreadRequestsWhilePlayingAreApplied) {
  SongBuilder s;
  for (int i = 0; i < 200; ++i) s.Note(1 + i % 4, i * 120, i % 4, uint8_t(40 + i % 40), 90, 100);
  s.Event(1, 0, 0xB0, 7, 90);
  s.Commit();
  TimeVars->SongEnd = 200 * 120;
  ASSERT_TRUE(StartIdleClock());
  ASSERT_TRUE(BeginPlay(0));
  std::atomic<bool> stop{false};
  // Time moves on its own thread, so the requests below land at arbitrary points of a tick.
  std::thread clockDriver([&] {
    while (!stop.load(std::memory_order_acquire)) {
      clock_->AdvanceUs(5'000);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  TTimeVars* tv = TimeVars;
  for (int i = 0; i < 40; ++i) {
    SetLoopPoints(i % 2 == 0, 960, 4800);
    DLLChaseTime(i * 240, tv);
    DLLChaseTempo(i * 240);
    CalcSongStart(i * 240);
    SendOut(1, 0xB0, 10, uint8_t(i), 3);
    SendControllerChanges(64, 0);
    // Restarts at i = 9, 19, 29 and 39, so the loop ends with the song playing.
    if (i % 10 == 9) {
      StopClock();
      ASSERT_TRUE(StartIdleClock());
      ASSERT_TRUE(BeginPlay(0));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    DrainRing(*CircBuf, true, NowMs(), [](const TCircBufEntry&) {});
  }
  // The clock driver must still be running here, since nothing else advances time during the wait.
  EXPECT_TRUE(WaitForBufferToEmpty(2000));
  stop.store(true, std::memory_order_release);
  clockDriver.join();
  StopClock();
  int pans = 0;
  // The song holds only notes and controller 7, so controller 10 on channel 1 can come only from
  // the SendOut calls.
  for (const auto& m : rec_->Log())
    if (m.bytes.size() == 3 && m.bytes[0] == 0xB0 && m.bytes[1] == 10) ++pans;
  EXPECT_EQ(pans, 40);  // every immediate send arrived, in order with the song
}
TEST_F(ThreadTest, TheSynthesizerRendersOnTheAudioThreadWhileTheEngineSends) {
  if (!std::filesystem::exists(kDefaultSoundFont)) GTEST_SKIP() << "no " << kDefaultSoundFont;
  ASSERT_TRUE(AudioOutput::Shared().UseDevice(std::make_unique<NullAudioDevice>()));
  PortVars->OutputDevice[2] = 0;
  ASSERT_TRUE(OpenMidiOut(2));
  auto synth = std::dynamic_pointer_cast<SynthPort>(MidiEngine::Instance().OutputPortObject(2));
  ASSERT_TRUE(synth);
  SongBuilder s;
  for (int i = 0; i < 16; ++i) s.Note(1, i * 120, 0, uint8_t(60 + i), 100, 60);
  s.Commit();
  TimeVars->SongEnd = 16 * 120;
  TrackVars->TrackPort[1] = 2;
  ASSERT_TRUE(StartIdleClock());
  ASSERT_TRUE(BeginPlay(0));
  Spin(2'500'000, 10'000);
  // The audio thread may apply events after the song's 2 s have passed, so time keeps moving until
  // all 32 are counted or the tries run out.
  for (int i = 0; i < 2000 && synth->AppliedEvents() < 32; ++i) {
    clock_->AdvanceUs(10'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(synth->AppliedEvents(), 32u);  // every note on and off reached the audio thread
  StopClock();
  // Drops the test's own reference first, so it can't keep the port alive past the close.
  synth.reset();
  CloseMidiOut(2);  // leaves the mixer while the audio thread runs
  EXPECT_EQ(AudioOutput::Shared().Mixer().SourceCount(), 0);
}
}  // namespace
