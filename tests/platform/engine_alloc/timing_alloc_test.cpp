// The timing thread never allocates or frees memory once it runs: this
// program replaces the global operator new and delete and counts the calls
// made on the engine's timing thread while a song plays, loops, is chased
// and stopped, with controller sends, SysEx (sent, and abandoned by its
// owner), MIDI thru and recording going on. The output is a port that keeps
// nothing (the recording port's log would allocate by design).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/engine/ThreadRole.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::thread::id> gTimingThread{};
std::atomic<uint64_t> gNews{0}, gDeletes{0};
const std::thread::id gMainThread = std::this_thread::get_id();

// True on the timing thread (named by the engine's notification, or the
// first thread other than the test's own seen inside a tick).
bool OnTimingThread() {
  if (!gCounting.load(std::memory_order_relaxed)) return false;
  std::thread::id self = std::this_thread::get_id();
  if (self == gTimingThread.load(std::memory_order_relaxed)) return true;
  if (EngineTickRole().IsCurrent() && self != gMainThread) {
    gTimingThread.store(self, std::memory_order_relaxed);
    return true;
  }
  return false;
}

void* CountedNew(size_t n, size_t align = 0) {
  if (OnTimingThread()) gNews.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  if (align > alignof(std::max_align_t)) {
    if (posix_memalign(&p, align, n ? n : 1) != 0) p = nullptr;
  } else {
    p = std::malloc(n ? n : 1);
  }
  return p;
}
void CountedDelete(void* p) {
  if (!p) return;
  if (OnTimingThread()) gDeletes.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = CountedNew(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return CountedNew(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return CountedNew(n); }
void* operator new(size_t n, std::align_val_t a) {
  if (void* p = CountedNew(n, size_t(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { CountedDelete(p); }
void operator delete[](void* p) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t) noexcept { CountedDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedDelete(p); }

namespace {
// An output that counts what it is sent and keeps nothing.
class CountingPort : public MidiOutputPort {
public:
  void Send(const uint8_t* bytes, int length, int64_t, int64_t) override {
    messages.fetch_add(1, std::memory_order_relaxed);
    if (length > 3 && bytes[0] == 0xF0) sysex.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<uint64_t> messages{0}, sysex{0};
};

class TimingAllocTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    port_ = std::make_shared<CountingPort>();
    MidiOutputDevice d{"Counting Port", kTechPort, [p = port_](std::string*) { return p; }};
    PortVars->OutputDevice[1] = MidiDevices().AddOutput(d);
    ASSERT_TRUE(OpenMidiOut(1));
    int inDevice = -1;
    input_ = MidiDevices().AddVirtualInput("Keys", &inDevice);
    PortVars->InputDevice[1] = inDevice;
    ASSERT_TRUE(OpenMidiIn(nullptr, 1, 0));
    // The notification runs on the timing thread: it names the thread to watch.
    PassHandles([this] {
      gTimingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
      notified_.fetch_add(1, std::memory_order_relaxed);
    });
    SetEngineManualClock(false);
  }
  void TearDown() override {
    gCounting = false;
    EngineTest::TearDown();
  }
  // Moves the virtual clock in 5 ms steps, giving the thread time to follow,
  // and drains the ring as the window would.
  void Play(int64_t us) {
    for (int64_t done = 0; done < us; done += 5000) {
      clock_->AdvanceUs(5000);
      std::this_thread::sleep_for(std::chrono::microseconds(400));
      DrainRing(*CircBuf, false, 0, [](const TCircBufEntry&) {});
    }
  }

  std::shared_ptr<CountingPort> port_;
  std::shared_ptr<VirtualInputPort> input_;
  std::atomic<int> notified_{0};
};

TEST_F(TimingAllocTest, PlayLoopChaseSendsAndStopAllocateNothingOnTheTimingThread) {
  SongBuilder s;
  for (int t = 1; t <= 4; ++t) {
    s.Event(t, 0, uint8_t(0xC0 | t), uint8_t(t), 0);
    for (int i = 0; i < 200; ++i) {
      int32_t tick = i * 48 + t;
      s.Note(t, tick, t, uint8_t(40 + (i * 7 + t) % 60), 90, 40);
      if (i % 5 == 0) s.Event(t, tick, uint8_t(0xB0 | t), 7, uint8_t(i % 128));
      if (i % 9 == 0) s.Event(t, tick, uint8_t(0xE0 | t), 0, uint8_t(64 + i % 32));
    }
  }
  s.Tempo(0, 120);
  s.Tempo(2400, 150);
  s.Tempo(4800, 90);
  s.Meter(0, 1, 4, 4);
  s.Meter(3840, 3, 3, 4);
  s.Commit();
  TimeVars->SongEnd = 200 * 48;
  Switches->MidiThru = 1;
  Switches->Recording = 1;
  for (int c = 0; c < 16; ++c) Switches->RecordChannels[c] = 1;
  for (int k = 0; k < 7; ++k) Switches->RecordKinds[k] = 1;

  ASSERT_TRUE(StartIdleClock());
  Play(50'000);  // the thread is up and past its first ticks
  gCounting = true;

  ASSERT_TRUE(BeginPlay(0));
  Play(400'000);
  SetLoopPoints(true, 960, 1920);  // while playing: jumps back with a chase each time
  Play(1'500'000);
  SetLoopPoints(false, 0, 0);
  TTimeVars* tv = TimeVars;
  DLLChaseTime(6000, tv);
  CalcSongStart(6000);
  DLLChaseTempo(6000);
  Play(200'000);
  for (int i = 0; i < 20; ++i) {
    input_->Push(uint8_t(0x90), uint8_t(60 + i), 100, NowUs());
    input_->Push(uint8_t(0x80), uint8_t(60 + i), 0, NowUs());
  }
  SendControllerChanges(7, 100);
  SendControllerChanges(128, 0);  // the pitch wheel, centred
  SendOutAllPorts(0xFE);
  SendNoteOffs(1);
  TMidiOutBuffer* gm = AllocateOutBuffer(1, 6);
  const uint8_t on[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  std::copy(std::begin(on), std::end(on), gm->data);
  ASSERT_TRUE(SendSysexBuffer(1, gm));
  TMidiOutBuffer* abandoned = AllocateOutBuffer(1, 6);
  std::copy(std::begin(on), std::end(on), abandoned->data);
  ASSERT_TRUE(SendSysexBuffer(1, abandoned));
  DeleteOutBuffer(abandoned);  // its owner gives up at once: the engine is left to free it
  Play(100'000);
  EXPECT_TRUE(gm->Done());
  DeleteOutBuffer(gm);
  Play(600'000);
  StopClock();
  gCounting = false;

  EXPECT_NE(gTimingThread.load(), std::thread::id()) << "no tick ran on a thread of its own";
  EXPECT_NE(gTimingThread.load(), gMainThread);
  EXPECT_EQ(gNews.load(), 0u) << "allocations on the timing thread";
  EXPECT_EQ(gDeletes.load(), 0u) << "frees on the timing thread";
  // The scenario did what it says: the song, the thru notes and both SysEx were sent.
  EXPECT_GT(port_->messages.load(), 500u);
  EXPECT_EQ(port_->sysex.load(), 2u);
  EXPECT_GT(notified_.load(), 0);
}
}  // namespace
