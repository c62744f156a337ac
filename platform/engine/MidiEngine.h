// The engine behind Engine.h: one timing thread, the shared blocks, the
// ports, the mailbox and the immediate-send queue.
//
// Time is injected. Advance(nowUs) is one tick: it applies the mailbox,
// sends queued immediate messages, reads input, plays what is due by nowUs
// and writes the ring. The real timing thread calls Advance(NowUs()) and
// sleeps until the next due time (or the timer period); in manual mode
// (tests, midirender) nobody starts a thread and the driver calls Advance
// itself, e.g. from a VirtualClock, so playback runs faster than real time
// and gives the same result every run. In manual mode the operations that
// must complete before they return (BeginPlay, StopClock, the waits) run one
// tick themselves at NowUs().
//
// Threads, field by field (W = window thread, T = timing thread):
//   blocks_            W writes (Assign*), T reads (acquire) at each tick.
//   heads_, tempoFirst_, meterFirst_   W writes (release), W reads to build plans.
//   loop*_, periodUs_, shutOffSustain_   W writes, T reads (relaxed values).
//   mailbox_           W posts, T takes (see EngineMailbox.h).
//   immediate_         W pushes (under pushMutex_), T pops.
//   player_, output_ tables, writer_, lastNowUs_, nextWakeUs_   T only, under tickMutex_
//                      (W touches them only while holding tickMutex_ with no thread
//                      running, e.g. StopClock's ring compaction). The timing thread
//                      only ever try-locks tickMutex_; the window thread never takes
//                      it while the thread runs (closes wait on tickEpoch_ instead).
//   retired_           T puts what it lets go of, W frees it (ReleaseRetired): no
//                      allocation or free on T in steady state.
//   outDevices_, inPorts_   W only (ownership); T sees raw pointers through atomics.
//   applied_, processed_    T writes (release), W waits on them.
#pragma once
#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/ChaseState.h"
#include "platform/engine/CircBuf.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EngineMailbox.h"
#include "platform/engine/EngineOutput.h"
#include "platform/engine/MidiPort.h"
#include "platform/engine/RetireBin.h"
#include "platform/engine/RingWriter.h"
#include "platform/engine/SongPlayer.h"
#include "platform/engine/SpscQueue.h"

struct TMidiOutBuffer;

class MidiEngine {
public:
  static MidiEngine& Instance();

  // ---- registration (W) ----
  void SetTrackVars(TTrackVars* b) { blocks_.track.store(b, std::memory_order_release); }
  void SetPortVars(TPortVars* b) { blocks_.ports.store(b, std::memory_order_release); }
  void SetSwitches(TSwitches* b) { blocks_.sw.store(b, std::memory_order_release); }
  void SetTimeVars(TTimeVars* b) { blocks_.time.store(b, std::memory_order_release); }
  void SetTempoVars(TTempoVars* b) { blocks_.tempo.store(b, std::memory_order_release); }
  void SetRing(TCircBuf* b) { blocks_.ring.store(b, std::memory_order_release); }
  void AssignTrack(NodeIndex cursor, NodeIndex first, NodeIndex last, int track);
  void AssignTempo(const TTempoNode* first) { tempoFirst_.store(first, std::memory_order_release); }
  void AssignMeter(const TMeterNode* first) { meterFirst_.store(first, std::memory_order_release); }

  // ---- control (W) ----
  bool BeginPlay();
  bool InCountDown() const;
  bool PlayInForce() const { return playRequested_.load(std::memory_order_relaxed); }
  int64_t PlayStartUs() const { return player_.SongStartUs(); }
  void StartNextPlayAt(int64_t startUs) { nextStartUs_.store(startUs, std::memory_order_relaxed); }
  bool InputOpen() const;  // an input port is open: its events are polled every period
  // True while the timing thread is the tempo segment's writer.
  bool EngineOwnsTempoSegment() const;
  void StopClock();
  bool StartIdleClock();
  void SetTimerPeriod(int ms);
  void SetLoopPoints(bool enabled, int32_t startTick, int32_t endTick);
  void ChaseTime(int32_t tick);
  void ChaseTempo(int32_t playPosition);
  void CalcSongStart(int32_t tick);
  void ShiftClock(int64_t deltaUs);
  void ShutOffSustainedNotes(int value);
  void CacheThePatches(int value);

  // ---- immediate sends (W) ----
  void SendShort(int port, uint8_t status, uint8_t data1, uint8_t data2, int byteCount, int track, bool report);
  void SendAllPorts(uint8_t status);
  void SendControllerChanges(uint8_t controller, uint8_t value);
  void SendNoteOffs();
  bool SendSysex(int port, TMidiOutBuffer* buffer);
  bool WaitForBufferToEmpty(int timeoutMs);
  void SendMidiEvent(const TEventNode& event, int flag, int track);

  // ---- ports (W) ----
  bool OpenMidiOut(int openPort);
  void CloseMidiOut(int openPort);
  bool AwaitOutputsReady(std::string* failure);
  bool OpenMidiIn(int openPort);
  void CloseMidiIn(int openPort);
  // The device object behind an open output port (tests), or nullptr.
  std::shared_ptr<MidiOutputPort> OutputPortObject(int openPort);
  const std::string& LastError() const { return lastError_; }

  void PassHandles(std::function<void()> notify);

  // ---- time injection ----
  // W, while the clock is stopped: true = no timing thread, the driver
  // calls Advance.
  void SetManualClock(bool manual);
  bool ManualClock() const { return manual_.load(std::memory_order_acquire); }
  // One tick at `nowUs` (NowUs clock). Any thread, one at a time (serialised
  // by tickMutex_); never earlier than the previous tick.
  void Advance(int64_t nowUs);
  bool ThreadRunning() const { return threadRunning_.load(std::memory_order_acquire); }
  // The earliest time the next tick has work (INT64_MAX: none pending).
  int64_t NextWakeUs() const { return nextWakeUs_.load(std::memory_order_acquire); }

  // ---- diagnostics ----
  uint64_t DroppedRingEntries();
  size_t RingBacklog();

  // Stops the clock, closes every port, forgets blocks and lists (tests).
  void ResetForTests();

private:
  struct Blocks {
    std::atomic<TTrackVars*> track{nullptr};
    std::atomic<TPortVars*> ports{nullptr};
    std::atomic<TSwitches*> sw{nullptr};
    std::atomic<TTimeVars*> time{nullptr};
    std::atomic<TTempoVars*> tempo{nullptr};
    std::atomic<TCircBuf*> ring{nullptr};
  };
  struct Immediate {
    enum Op : uint8_t { kShort, kAllPorts, kControllerAll, kNoteOffs, kSysex, kSustainOff, kForgetPrograms };
    Op op = kShort;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t length = 0;
    int port = 1;
    int track = 0;
    bool report = false;
    int64_t timeUs = 0;
    TMidiOutBuffer* sysex = nullptr;
  };

  MidiEngine() { inputScratch_.reserve(8192); }
  EngineContext Context();
  TrackHeads Heads() const;
  std::shared_ptr<PlayPlan> BuildPlan();
  uint64_t Post(EngineRequest r);
  bool WaitApplied(uint64_t seq, int timeoutMs);
  void Push(const Immediate& im);
  void Wake();
  bool StartThread();
  void StopThread();
  void ThreadMain();

  // Tick parts (T).
  void ApplyMailbox(const EngineContext& cx, int64_t nowUs);
  // T: while the audio device is Starting, moves the song on by the time since the last such tick.
  void HoldWhileDeviceStarts(int64_t nowUs);
  void RunImmediate(const EngineContext& cx, int64_t nowUs);
  void RunInput(const EngineContext& cx, int64_t nowUs);
  // fn(port) for each open output port, each device once (a template: a
  // std::function of a capturing lambda would allocate on the timing thread).
  template <class Fn>
  void ForEachOpenPort(const EngineContext& cx, Fn&& fn) {
    std::array<bool, EngineOutput::kMaxDevices> seen{};
    if (!cx.ports) return;
    for (int k = 1; k <= kMaxPorts; ++k) {
      int32_t h = cx.ports->OutputHandle[k].load();
      if (h < 1 || h > EngineOutput::kMaxDevices || seen[h - 1] || !output_.Port(h - 1)) continue;
      seen[h - 1] = true;
      fn(k);
    }
  }
  // The tick proper (tickMutex_ held). TryAdvance: the timing thread's
  // entry, false when the lock is taken.
  void Tick(int64_t nowUs);
  bool TryAdvance(int64_t nowUs);
  // Waits until no tick that began before the call is running (ms at most).
  bool AwaitTickBoundary(int ms);
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
  void ReleaseRetired();

  void ReportThru(const EngineContext& cx, const uint8_t* bytes, int track, int64_t dueUs);

  Blocks blocks_;
  std::array<std::atomic<NodeIndex>, kTrackCount + 1> cursorIn_{}, firstIn_{}, lastIn_{};
  std::atomic<const TTempoNode*> tempoFirst_{nullptr};
  std::atomic<const TMeterNode*> meterFirst_{nullptr};
  std::atomic<bool> loopEnabled_{false};
  std::atomic<int32_t> loopStart_{0}, loopEnd_{0};
  std::atomic<int64_t> periodUs_{10'000};
  std::atomic<bool> shutOffSustain_{false};
  std::atomic<bool> playRequested_{false};  // W: a play start is in force
  static constexpr int64_t kStartNow = INT64_MIN;
  std::atomic<int64_t> nextStartUs_{kStartNow};  // W: StartNextPlayAt, taken by BuildPlan

  EngineMailbox mailbox_;
  std::mutex pushMutex_;  // serialises producers of immediate_
  SpscQueue<Immediate, 8192> immediate_;
  std::atomic<uint64_t> pushed_{0}, processed_{0};

  std::mutex tickMutex_;
  // Takes tickMutex_ within `ms` (polls try_lock; no timed lock, which
  // sanitizers do not follow). False on timeout.
  bool LockTickWithin(int ms);
  SongPlayer player_;
  EngineOutput output_;
  RingWriter writer_;
  int64_t lastNowUs_ = 0;
  int64_t lastHeardDelayUs_ = -1;
  int64_t deviceHoldUs_ = -1;  // the last tick that held the song for a starting device, or -1
  uint32_t lastGeneration_ = 0;
  std::vector<MidiInputEvent> inputScratch_;
  std::atomic<int64_t> nextWakeUs_{INT64_MAX};

  std::atomic<uint64_t> tickEpoch_{0};  // odd while a tick runs
  bool notifyPending_ = false;          // T: the ring has news not yet notified
  RetireBin retired_;
  std::mutex retireMutex_;              // W only: serialises ReleaseRetired
  std::atomic<uint64_t> applied_{0};
  std::mutex ackMutex_;
  std::condition_variable ack_;

  std::atomic<bool> manual_{false};
  std::atomic<bool> threadRunning_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> threadExited_{false};  // T sets it as the thread's last act
  pthread_t thread_{};
  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  bool wakeFlag_ = false;  // guarded by wakeMutex_

  std::mutex notifyMutex_;
  std::shared_ptr<std::function<void()>> notify_;  // guarded by notifyMutex_

  // Port ownership (W). Device slots are published to output_.
  struct OpenDevice {
    std::shared_ptr<MidiOutputPort> port;
    int refs = 0;
  };
  std::array<OpenDevice, EngineOutput::kMaxDevices> outDevices_;
  std::array<int, kMaxPorts + 1> portDevice_{};  // device + 1 of open output port k; 0: none
  std::array<std::shared_ptr<MidiInputPort>, kMaxPorts + 1> inPorts_;
  std::array<std::atomic<MidiInputPort*>, kMaxPorts + 1> inSlots_{};
  std::vector<std::shared_ptr<void>> graveyard_;  // ports a stuck tick might still use
  std::string lastError_;
};
