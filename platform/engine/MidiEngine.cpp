#include "platform/engine/MidiEngine.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Realtime.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/ThreadRole.h"
#include "platform/ui/Clock.h"

namespace {
constexpr int kAckTimeoutMs = 2000;
// Idle, the timing thread sleeps until woken (a send, a request, an input
// opened); this is only the safety net, and each wake-up costs.
constexpr int64_t kIdleWaitUs = 10'000'000;
constexpr int kTickLockTimeoutMs = 2000;
}  // namespace

[[noreturn]] void ThreadRoleViolation(const char* role, const char* file, int line) {
  std::fprintf(stderr, "keyfolio: %s:%d runs outside %s\n", file, line, role);
  std::abort();
}

ThreadRole& EngineTickRole() {
  static ThreadRole role;
  return role;
}

MidiEngine& MidiEngine::Instance() {
  static MidiEngine* engine = new MidiEngine();  // never destroyed: no teardown order at exit
  return *engine;
}

// ---------------------------------------------------------------- registration

void MidiEngine::AssignTrack(NodeIndex cursor, NodeIndex first, NodeIndex last, int track) {
  if (track < 1 || track > kTrackCount) return;
  cursorIn_[track].store(cursor, std::memory_order_release);
  firstIn_[track].store(first, std::memory_order_release);
  lastIn_[track].store(last, std::memory_order_release);
}

TrackHeads MidiEngine::Heads() const {
  TrackHeads h{};
  for (int t = 1; t <= kTrackCount; ++t) {
    h[t].cursor = cursorIn_[t].load(std::memory_order_acquire);
    h[t].first = firstIn_[t].load(std::memory_order_acquire);
    h[t].last = lastIn_[t].load(std::memory_order_acquire);
  }
  return h;
}

EngineContext MidiEngine::Context() {
  EngineContext cx;
  cx.track = blocks_.track.load(std::memory_order_acquire);
  cx.ports = blocks_.ports.load(std::memory_order_acquire);
  cx.sw = blocks_.sw.load(std::memory_order_acquire);
  cx.time = blocks_.time.load(std::memory_order_acquire);
  cx.tempo = blocks_.tempo.load(std::memory_order_acquire);
  cx.ring = blocks_.ring.load(std::memory_order_acquire);
  cx.out = &output_;
  cx.writer = &writer_;
  cx.retire = &retired_;
  cx.shutOffSustain = shutOffSustain_.load(std::memory_order_relaxed);
  return cx;
}

// ---------------------------------------------------------------- requests

bool MidiEngine::AwaitTickBoundary(int ms) {
  if (!ThreadRunning()) {  // manual clock: a driver on another thread may be inside a tick
    if (!LockTickWithin(ms)) return false;
    tickMutex_.unlock();
    return true;
  }
  // The caller cleared a port slot (a seq_cst store) and Tick reads the slots
  // after its seq_cst increment: in the one order of seq_cst operations a
  // tick that starts after this load sees the cleared slot; one in progress
  // (odd) is waited out, and its closing increment, read here, orders its
  // last use of the port before the caller frees it.
  uint64_t e = tickEpoch_.load(std::memory_order_seq_cst);
  if ((e & 1) == 0) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (tickEpoch_.load(std::memory_order_acquire) == e) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return true;
}

bool MidiEngine::LockTickWithin(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!tickMutex_.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

void MidiEngine::ReleaseRetired() {
  std::lock_guard<std::mutex> lock(retireMutex_);  // window-side only: the timing thread never takes it
  retired_.Release();
}

uint64_t MidiEngine::Post(EngineRequest r) {
  ReleaseRetired();
  uint64_t seq = mailbox_.Post(std::move(r));
  Wake();
  return seq;
}

void MidiEngine::Wake() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeFlag_ = true;
  }
  wakeCv_.notify_one();
}

bool MidiEngine::WaitApplied(uint64_t seq, int timeoutMs) {
  if (!ThreadRunning()) {  // manual clock: run the tick ourselves
    Advance(NowUs());
    return applied_.load(std::memory_order_acquire) >= seq;
  }
  return WaitUntil([&] { return applied_.load(std::memory_order_acquire) >= seq; }, timeoutMs);
}

bool MidiEngine::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  // The timing thread notifies without taking ackMutex_ (it must never wait
  // for a lock the window thread holds), so a wake-up can slip between our
  // check and our wait: wait in short slices.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::unique_lock<std::mutex> lock(ackMutex_);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    ack_.wait_for(lock, std::chrono::milliseconds(1));
  }
  return true;
}

namespace {
// A requested start further back than this is not honoured (it would send a
// burst of notes at once).
constexpr int64_t kLateStartLimitUs = 200'000;
}  // namespace

std::shared_ptr<PlayPlan> MidiEngine::BuildPlan() {
  TTimeVars* time = blocks_.time.load(std::memory_order_acquire);
  TTempoVars* tempo = blocks_.tempo.load(std::memory_order_acquire);
  TSwitches* sw = blocks_.sw.load(std::memory_order_acquire);
  auto plan = std::make_shared<PlayPlan>();
  int32_t resolution = tempo ? tempo->Resolution.load() : 480;
  if (resolution <= 0) resolution = 480;
  plan->tempo.Build(tempoFirst_.load(std::memory_order_acquire), resolution);
  plan->heads = Heads();
  plan->startTick = std::max<int32_t>(time->PlayPosition.load(), 0);
  plan->startUs = NowUs();
  // A start asked for a moment ago (a resume in place): what fell due since
  // is sent at once, on its frames.
  const int64_t at = nextStartUs_.exchange(kStartNow, std::memory_order_relaxed);
  if (at != kStartNow && at <= plan->startUs && plan->startUs - at < kLateStartLimitUs) plan->startUs = at;
  double ratio = time->PlaybackRatio.load();
  plan->ratio = std::isfinite(ratio) && ratio > 0 ? std::clamp(ratio, 0.25, 4.0) : 1.0;
  plan->countIn = sw->CountIn.load() != 0;
  // The meter in force at the start gives the count-in bar.
  int num = 4, den = 4;
  int guard = 0;
  for (const TMeterNode* m = meterFirst_.load(std::memory_order_acquire); m && guard < 100000; m = m->next, ++guard) {
    if (m->tick > plan->startTick) break;
    num = m->numerator;
    den = m->denominator;
  }
  plan->countInBeats = std::clamp(num, 1, 32);
  plan->beatTicks = den > 0 ? int32_t(4.0 / den * resolution) : resolution;
  if (plan->beatTicks <= 0) plan->beatTicks = resolution;
  plan->loopEnabled = loopEnabled_.load(std::memory_order_relaxed);
  plan->loopStart = loopStart_.load(std::memory_order_relaxed);
  plan->loopEnd = loopEnd_.load(std::memory_order_relaxed);
  plan->startChase = ChaseSnapshot::Collect(plan->heads, plan->startTick);
  if (plan->loopEnabled && plan->loopEnd > plan->loopStart)
    plan->loopChase = ChaseSnapshot::Collect(plan->heads, plan->loopStart);
  plan->loadGeneration = CurrentLoadGeneration();
  return plan;
}

bool MidiEngine::BeginPlay() {
  TTimeVars* time = blocks_.time.load(std::memory_order_acquire);
  TSwitches* sw = blocks_.sw.load(std::memory_order_acquire);
  if (!time || !sw || !blocks_.track.load(std::memory_order_acquire) || !blocks_.ports.load(std::memory_order_acquire)) {
    lastError_ = "the engine blocks are not assigned";
    return false;
  }
  if (!ManualClock() && !ThreadRunning() && !StartThread()) {
    lastError_ = "the timing thread could not start";
    return false;
  }
  EngineRequest r;
  r.ops = EngineRequest::kStart;
  r.plan = BuildPlan();
  playRequested_.store(true, std::memory_order_relaxed);
  if (!WaitApplied(Post(std::move(r)), kAckTimeoutMs)) {
    lastError_ = "the timing thread does not answer";
    return false;
  }
  time->ClockRunning = 1;
  return true;
}

bool MidiEngine::InCountDown() const { return player_.InCountIn(); }

void MidiEngine::StopClock() {
  EngineRequest r;
  r.ops = EngineRequest::kStop;
  WaitApplied(Post(std::move(r)), kAckTimeoutMs);
  StopThread();
  // Only now: until the stop is applied the timing thread may still write
  // the tempo segment and the play position.
  playRequested_.store(false, std::memory_order_relaxed);
  // Nothing of this playback reaches the next one, except recorded input:
  // the take still gets its last notes.
  if (LockTickWithin(kTickLockTimeoutMs)) {
    writer_.Compact(blocks_.ring.load(std::memory_order_acquire));
    tickMutex_.unlock();
  }
  if (TTimeVars* time = blocks_.time.load(std::memory_order_acquire)) time->ClockRunning = 0;
  if (TSwitches* sw = blocks_.sw.load(std::memory_order_acquire)) sw->Playing = 0;
  ReleaseRetired();
}

bool MidiEngine::StartIdleClock() {
  if (!ManualClock() && !ThreadRunning() && !StartThread()) return false;
  if (TTimeVars* time = blocks_.time.load(std::memory_order_acquire)) time->ClockRunning = 1;
  return true;
}

void MidiEngine::SetTimerPeriod(int ms) { periodUs_.store(int64_t(std::clamp(ms, 1, 100)) * 1000, std::memory_order_relaxed); }

void MidiEngine::SetLoopPoints(bool enabled, int32_t startTick, int32_t endTick) {
  loopEnabled_.store(enabled, std::memory_order_relaxed);
  loopStart_.store(startTick, std::memory_order_relaxed);
  loopEnd_.store(endTick, std::memory_order_relaxed);
  if (!playRequested_.load(std::memory_order_relaxed)) return;  // taken by the next BeginPlay
  EngineRequest r;
  r.ops = EngineRequest::kLoop;
  r.loopEnabled = enabled;
  r.loopStart = startTick;
  r.loopEnd = endTick;
  if (enabled && endTick > startTick) r.loopChase = ChaseSnapshot::Collect(Heads(), startTick);
  Post(std::move(r));
}

void MidiEngine::ChaseTime(int32_t tick) {
  EngineRequest r;
  r.ops = EngineRequest::kChase;
  r.chase = ChaseSnapshot::Collect(Heads(), std::max<int32_t>(tick, 0));
  r.chaseUs = NowUs();
  Post(std::move(r));
}

bool MidiEngine::EngineOwnsTempoSegment() const {
  TSwitches* sw = blocks_.sw.load(std::memory_order_acquire);
  return playRequested_.load(std::memory_order_relaxed) && sw && sw->TempoTracking.load();
}

void MidiEngine::ChaseTempo(int32_t playPosition) {
  TTempoVars* tempo = blocks_.tempo.load(std::memory_order_acquire);
  // While playing with tempo tracking the timing thread is the segment's one
  // writer: it enters the right segment itself at the chase.
  if (!tempo || EngineOwnsTempoSegment()) return;
  EngineTempoMap map;
  map.Build(tempoFirst_.load(std::memory_order_acquire), tempo->Resolution.load());
  const auto& s = map.SegmentAt(std::max<int32_t>(playPosition, 0));
  PublishTempoSegment(*tempo, {s.tempo, s.ticksPerSecond, s.ticksPerSecond / 30.0, int32_t(s.tick), s.startUs / 1000.0});
}

void MidiEngine::ShiftClock(int64_t deltaUs) {
  if (!playRequested_.load(std::memory_order_relaxed) || deltaUs == 0) return;
  EngineRequest r;
  r.ops = EngineRequest::kShift;
  r.shiftUs = deltaUs;
  Post(std::move(r));
}

void MidiEngine::CalcSongStart(int32_t tick) {
  if (!playRequested_.load(std::memory_order_relaxed)) return;
  EngineRequest r;
  r.ops = EngineRequest::kSongStart;
  r.songStartTick = tick;
  r.songStartUs = NowUs();
  Post(std::move(r));
}

void MidiEngine::ShutOffSustainedNotes(int value) {
  shutOffSustain_.store(value != 0, std::memory_order_relaxed);
  if (value) {
    Immediate im;
    im.op = Immediate::kSustainOff;
    im.timeUs = NowUs();
    Push(im);
  }
}

void MidiEngine::CacheThePatches(int) {
  Immediate im;
  im.op = Immediate::kForgetPrograms;
  Push(im);
}

// ---------------------------------------------------------------- immediate sends

void MidiEngine::Push(const Immediate& im) {
  {
    std::unique_lock<std::mutex> lock(pushMutex_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAckTimeoutMs);
    while (!immediate_.TryPush(im)) {  // full: let the engine drain, within a time limit
      lock.unlock();
      if (ThreadRunning()) {
        Wake();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      } else {
        Advance(NowUs());
      }
      if (std::chrono::steady_clock::now() > deadline) {
        if (im.sysex) {  // never queued: its owner frees it
          im.sysex->flags.fetch_and(~TMidiOutBuffer::kQueued, std::memory_order_acq_rel);
          im.sysex->flags.fetch_or(TMidiOutBuffer::kDone | TMidiOutBuffer::kFailed, std::memory_order_acq_rel);
        }
        return;
      }
      lock.lock();
    }
    pushed_.fetch_add(1, std::memory_order_release);
  }
  Wake();
}

void MidiEngine::SendShort(int port, uint8_t status, uint8_t d1, uint8_t d2, int n, int track, bool report) {
  if (n < 1) return;
  Immediate im;
  im.op = Immediate::kShort;
  im.port = port;
  im.bytes[0] = status;
  im.bytes[1] = d1;
  im.bytes[2] = d2;
  im.length = uint8_t(std::min(n, 3));
  im.track = track;
  im.report = report;
  im.timeUs = NowUs();
  Push(im);
}

void MidiEngine::SendAllPorts(uint8_t status) {
  Immediate im;
  im.op = Immediate::kAllPorts;
  im.bytes[0] = status;
  im.timeUs = NowUs();
  Push(im);
}

void MidiEngine::SendControllerChanges(uint8_t controller, uint8_t value) {
  Immediate im;
  im.op = Immediate::kControllerAll;
  im.bytes[0] = controller;
  im.bytes[1] = value;
  im.timeUs = NowUs();
  Push(im);
}

void MidiEngine::SendNoteOffs() {
  Immediate im;
  im.op = Immediate::kNoteOffs;
  im.timeUs = NowUs();
  Push(im);
}

bool MidiEngine::SendSysex(int port, TMidiOutBuffer* buffer) {
  if (!buffer || !buffer->data || buffer->length <= 0) return false;
  // The data bytes are masked to 7 bits here, so the timing thread sends the
  // buffer as it is (no copy there).
  for (int32_t i = 1; i < buffer->length; ++i)
    if (!(i == buffer->length - 1 && buffer->data[i] == 0xF7)) buffer->data[i] &= 0x7F;
  Immediate im;
  im.op = Immediate::kSysex;
  im.port = port;
  im.sysex = buffer;
  im.timeUs = NowUs();
  buffer->flags.fetch_or(TMidiOutBuffer::kQueued, std::memory_order_acq_rel);
  Push(im);
  return true;
}

bool MidiEngine::WaitForBufferToEmpty(int timeoutMs) {
  uint64_t target = pushed_.load(std::memory_order_acquire);
  if (!ThreadRunning()) {
    Advance(NowUs());
    return processed_.load(std::memory_order_acquire) >= target;
  }
  Wake();
  return WaitUntil([&] { return processed_.load(std::memory_order_acquire) >= target; }, timeoutMs);
}

void MidiEngine::SendMidiEvent(const TEventNode& e, int flag, int track) {
  TTrackVars* tv = blocks_.track.load(std::memory_order_acquire);
  if (!tv || track < 1 || track > kTrackCount) return;
  if (tv->TrackMode[track].load() != 2) return;  // off or muted
  uint8_t st = e.status;
  if (st < 0x80 || st >= 0xF0) return;
  uint8_t hi = st & 0xF0;
  int c = tv->TrackChannel[track].load();
  uint8_t ch = uint8_t(c >= 1 && c <= 16 ? c - 1 : st & 0x0F);
  int port = tv->TrackPort[track].load();
  if (port < 1 || port > kMaxPorts) port = 1;
  uint8_t d1 = e.Data1 & 0x7F, d2 = e.Data2 & 0x7F;
  if (hi == 0x80 || hi == 0x90 || hi == 0xA0) {
    int note = d1 + tv->TrackTranspose[track].load();
    if (note < 0 || note > 127) return;
    d1 = uint8_t(note);
    if (hi == 0x90 && d2 > 0) {
      if (tv->TrackVelocityOverride[track].load()) return;  // silent: the display alone follows
      d2 = uint8_t(std::clamp(d2 + tv->TrackVelocity[track].load(), 1, 127));
    }
  }
  int n = (hi == 0xC0 || hi == 0xD0) ? 2 : 3;
  SendShort(port, uint8_t(hi | ch), d1, d2, n, track, flag != 0);
}

// ---------------------------------------------------------------- ports

bool MidiEngine::OpenMidiOut(int k) {
  TPortVars* pv = blocks_.ports.load(std::memory_order_acquire);
  if (!pv || k < 1 || k > kMaxPorts) return false;
  CloseMidiOut(k);  // reopening a port replaces what it had
  int dev = pv->OutputDevice[k].load();
  const MidiOutputDevice* d = MidiDevices().Output(dev);  // -1 (a mapper) is no device here
  if (!d || dev >= EngineOutput::kMaxDevices) {
    lastError_ = "no output device " + std::to_string(dev);
    pv->OutputHandle[k] = 0;
    return false;
  }
  OpenDevice& od = outDevices_[dev];
  if (od.refs == 0) {
    std::string error;
    std::shared_ptr<MidiOutputPort> port = d->open(&error);
    if (!port) {  // a failed open does not count as open
      lastError_ = d->name + ": " + error;
      pv->OutputHandle[k] = 0;
      return false;
    }
    if (TSwitches* sw = blocks_.sw.load(std::memory_order_acquire))
      port->SetHeardDelayUs(int64_t(std::clamp<int32_t>(sw->SynthLatency.load(), 0, 2000)) * 1000);
    od.port = port;
    output_.PublishDevice(dev, port.get());
  }
  ++od.refs;
  portDevice_[k] = dev + 1;  // stored +1 so that the zero-filled array means "none"
  pv->OutputHandle[k] = dev + 1;
  return true;
}

bool MidiEngine::AwaitOutputsReady(std::string* failure) {
  bool ready = true;
  for (OpenDevice& od : outDevices_) {
    std::string why;
    if (!od.port || od.port->AwaitReady(&why)) continue;
    ready = false;
    if (failure && !why.empty()) *failure = why;
  }
  return ready;
}

void MidiEngine::CloseMidiOut(int k) {
  if (k < 1 || k > kMaxPorts || portDevice_[k] <= 0) return;
  int dev = portDevice_[k] - 1;
  portDevice_[k] = 0;
  if (TPortVars* pv = blocks_.ports.load(std::memory_order_acquire)) pv->OutputHandle[k] = 0;
  OpenDevice& od = outDevices_[dev];
  if (--od.refs > 0) return;
  output_.PublishDevice(dev, nullptr);
  // A tick that picked the port up before it was unpublished ends first.
  if (!AwaitTickBoundary(kTickLockTimeoutMs)) graveyard_.push_back(od.port);
  od.port.reset();
  od.refs = 0;
}

std::shared_ptr<MidiOutputPort> MidiEngine::OutputPortObject(int k) {
  if (k < 1 || k > kMaxPorts || portDevice_[k] <= 0) return nullptr;
  return outDevices_[portDevice_[k] - 1].port;
}

bool MidiEngine::OpenMidiIn(int k) {
  TPortVars* pv = blocks_.ports.load(std::memory_order_acquire);
  if (!pv || k < 1 || k > kMaxPorts) return false;
  CloseMidiIn(k);
  int dev = pv->InputDevice[k].load();
  const MidiInputDevice* d = MidiDevices().Input(dev);
  if (!d) {
    lastError_ = "no input device " + std::to_string(dev);
    return false;
  }
  std::string error;
  std::shared_ptr<MidiInputPort> port = d->open(&error);
  if (!port) {
    lastError_ = d->name + ": " + error;
    return false;
  }
  inPorts_[k] = port;
  inSlots_[k].store(port.get(), std::memory_order_seq_cst);
  Wake();  // an idle timing thread polls inputs only once it knows of one
  return true;
}

void MidiEngine::CloseMidiIn(int k) {
  if (k < 1 || k > kMaxPorts || !inPorts_[k]) return;
  inSlots_[k].store(nullptr, std::memory_order_seq_cst);
  if (!AwaitTickBoundary(kTickLockTimeoutMs)) graveyard_.push_back(inPorts_[k]);
  inPorts_[k].reset();
}

void MidiEngine::PassHandles(std::function<void()> notify) {
  auto p = notify ? std::make_shared<std::function<void()>>(std::move(notify)) : nullptr;
  std::lock_guard<std::mutex> lock(notifyMutex_);
  notify_ = std::move(p);
}

// ---------------------------------------------------------------- the tick

void MidiEngine::Advance(int64_t nowUs) {
  std::lock_guard<std::mutex> lock(tickMutex_);
  Tick(nowUs);
}

bool MidiEngine::TryAdvance(int64_t nowUs) {
  // The timing thread never waits for the lock: a holder (a manual driver,
  // the window thread with no thread running) means try again shortly.
  std::unique_lock<std::mutex> lock(tickMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  Tick(nowUs);
  return true;
}

void MidiEngine::Tick(int64_t nowUs) {
  // Odd while a tick runs: a window-side close waits for the tick it may
  // have raced with to end, without any lock (see AwaitTickBoundary).
  tickEpoch_.fetch_add(1, std::memory_order_seq_cst);
  EngineTickRole().Bind();
  EngineContext cx = Context();
  if (nowUs < lastNowUs_) nowUs = lastNowUs_;
  lastNowUs_ = nowUs;
  int32_t writeBefore = cx.ring ? cx.ring->WriteIndex.load(std::memory_order_relaxed) : 0;

  uint32_t gen = CurrentLoadGeneration();
  if (gen != lastGeneration_) {
    lastGeneration_ = gen;
    // A new song was loaded: the old song's nodes are gone.
    if (player_.Playing() && player_.Generation() != gen && cx.time) {
      player_.Stop(cx, nowUs);
      if (cx.sw) cx.sw->Playing = 0;
    }
  }
  int64_t heard = cx.LatencyUs();
  if (heard != lastHeardDelayUs_) {
    lastHeardDelayUs_ = heard;
    for (int d = 0; d < EngineOutput::kMaxDevices; ++d)
      if (MidiOutputPort* p = output_.Port(d)) p->SetHeardDelayUs(heard);
  }
  writer_.FlushBacklog(cx.ring);
  uint64_t appliedBefore = applied_.load(std::memory_order_relaxed);
  uint64_t processedBefore = processed_.load(std::memory_order_relaxed);
  ApplyMailbox(cx, nowUs);
  RunImmediate(cx, nowUs);
  RunInput(cx, nowUs);
  HoldWhileDeviceStarts(nowUs);
  if (cx.track && cx.time && cx.sw) player_.Advance(cx, nowUs);
  nextWakeUs_.store(player_.Playing() ? player_.NextDueUs(cx) : INT64_MAX, std::memory_order_release);

  if (cx.ring && cx.ring->WriteIndex.load(std::memory_order_relaxed) != writeBefore) notifyPending_ = true;
  std::shared_ptr<std::function<void()>> notify;
  if (notifyPending_) {
    // PassHandles holds this lock only to swap a pointer; when it does, the
    // notification waits for the next tick rather than the tick for it.
    std::unique_lock<std::mutex> nl(notifyMutex_, std::try_to_lock);
    if (nl.owns_lock()) {
      notify = notify_;
      notifyPending_ = false;
    }
  }
  EngineTickRole().Unbind();
  tickEpoch_.fetch_add(1, std::memory_order_seq_cst);
  if (applied_.load(std::memory_order_relaxed) != appliedBefore ||
      processed_.load(std::memory_order_relaxed) != processedBefore)
    ack_.notify_all();  // without ackMutex_: the waiters wait in short slices
  if (notify && *notify) (*notify)();
  retired_.Put(std::move(notify));  // PassHandles may have dropped the last other reference
}

void MidiEngine::HoldWhileDeviceStarts(int64_t nowUs) {
  AudioOutput& out = AudioOutput::Shared();
  if (!player_.Playing() || !out.DeviceStarting()) {
    deviceHoldUs_ = -1;
    return;
  }
  // The device takes nothing yet and its position stands still: the song
  // stands still with it (from the tick that found it so), or what falls due
  // meanwhile would be stamped where it can never be heard in time.
  if (deviceHoldUs_ >= 0 && nowUs > deviceHoldUs_) {
    player_.ShiftTime(nowUs - deviceHoldUs_);
    out.ShiftStreamLock(nowUs - deviceHoldUs_);
  }
  deviceHoldUs_ = nowUs;
}

void MidiEngine::ApplyMailbox(const EngineContext& cx, int64_t nowUs) {
  EngineRequest r;
  if (!mailbox_.Take(r)) return;
  bool ready = cx.track && cx.time && cx.sw;
  if ((r.ops & EngineRequest::kStop) && player_.Playing()) player_.Stop(cx, nowUs);
  if (r.ops & EngineRequest::kStop) {
    if (cx.sw) cx.sw->Playing = 0;
  }
  if ((r.ops & EngineRequest::kStart) && r.plan && ready) {
    if (player_.Playing()) player_.Stop(cx, nowUs);
    lastGeneration_ = CurrentLoadGeneration();
    player_.Start(r.plan, cx, nowUs);
    cx.sw->Playing = 1;
    deviceHoldUs_ = -1;
  }
  if (r.ops & EngineRequest::kLoop) player_.SetLoop(cx, r.loopEnabled, r.loopStart, r.loopEnd, r.loopChase);
  if ((r.ops & EngineRequest::kChase) && ready) player_.Chase(r.chase, cx, std::min(r.chaseUs, nowUs));
  if (r.ops & EngineRequest::kSongStart) player_.Reanchor(cx, r.songStartTick, r.songStartUs);
  if ((r.ops & EngineRequest::kShift) && player_.Playing()) {
    // The song and the stream lock move together, before anything of this tick is sent.
    player_.ShiftTime(r.shiftUs);
    AudioOutput::Shared().ShiftStreamLock(r.shiftUs);
  }
  // What the request brought goes back to the window thread to be freed.
  cx.Retire(r.plan);
  cx.Retire(r.chase);
  cx.Retire(r.loopChase);
  applied_.store(r.seq, std::memory_order_release);
}

void MidiEngine::ReportThru(const EngineContext& cx, const uint8_t* b, int track, int64_t dueUs) {
  uint8_t hi = b[0] & 0xF0;
  if (hi != 0x80 && hi != 0x90) return;
  TCircBufEntry e;
  e.kind = kRingThruNote;
  int64_t us = dueUs + cx.LatencyUs();
  e.due = us >= 0 ? (us + 999) / 1000 : 0;
  bool off = hi == 0x80 || (b[2] & 0x7F) == 0;
  e.word = uint16_t((track & 0xFF) | (off ? 0x100 : 0));
  e.value = uint32_t(b[0]) | (uint32_t(b[1] & 0x7F) << 8) | (uint32_t(b[2] & 0x7F) << 16);
  e.loadGeneration = CurrentLoadGeneration();
  cx.Write(e);
}

void MidiEngine::RunImmediate(const EngineContext& cx, int64_t nowUs) {
  Immediate im;
  uint64_t n = 0;
  while (immediate_.TryPop(im)) {
    ++n;
    int64_t due = std::min(im.timeUs, nowUs);
    switch (im.op) {
      case Immediate::kShort:
        if (output_.Send(cx.ports, im.port, im.bytes, im.length, due, nowUs) && im.report)
          ReportThru(cx, im.bytes, im.track, due);
        break;
      case Immediate::kAllPorts:
        ForEachOpenPort(cx, [&](int k) { output_.Send(cx.ports, k, im.bytes, 1, due, nowUs); });
        break;
      case Immediate::kControllerAll: {
        uint8_t c = im.bytes[0], v = im.bytes[1] & 0x7F;
        if (c > 128) break;  // no such controller
        ForEachOpenPort(cx, [&](int k) {
          for (int ch = 0; ch < 16; ++ch) {
            // 128 is the pitch wheel: centred. Never a data byte of 0x80.
            uint8_t m[3] = {uint8_t(0xB0 | ch), c, v};
            if (c == 128) {
              m[0] = uint8_t(0xE0 | ch);
              m[1] = 0;
              m[2] = 0x40;
            }
            output_.Send(cx.ports, k, m, 3, due, nowUs);
          }
        });
        break;
      }
      case Immediate::kNoteOffs: output_.AllNotesOff(cx.ports, due, nowUs); break;
      case Immediate::kSustainOff: output_.SustainOff(cx.ports, due, nowUs); break;
      case Immediate::kForgetPrograms: output_.ForgetPrograms(); break;
      case Immediate::kSysex: {
        TMidiOutBuffer* b = im.sysex;
        bool sent = output_.Send(cx.ports, im.port, b->data, b->length, due, nowUs);
        uint32_t bits = TMidiOutBuffer::kDone | (sent ? 0u : TMidiOutBuffer::kFailed);
        uint32_t before = b->flags.fetch_or(bits, std::memory_order_acq_rel);
        if (before & TMidiOutBuffer::kAbandoned) retired_.PutBuffer(b);  // its owner gave up: freed on the window thread
        break;
      }
    }
  }
  if (n) processed_.fetch_add(n, std::memory_order_release);
}

void MidiEngine::RunInput(const EngineContext& cx, int64_t nowUs) {
  inputScratch_.clear();
  for (int k = 1; k <= kMaxPorts; ++k)
    if (MidiInputPort* p = inSlots_[k].load(std::memory_order_seq_cst)) p->Poll(inputScratch_);
  if (inputScratch_.empty() || !cx.sw) return;
  int current = cx.track ? cx.track->CurrentTrack.load() : 0;
  for (const MidiInputEvent& ev : inputScratch_) {
    if (ev.length == 0 || ev.bytes[0] < 0x80 || ev.bytes[0] >= 0xF0) continue;
    if (cx.sw->MidiThru.load() && output_.Send(cx.ports, 1, ev.bytes, ev.length, std::min(ev.timeUs, nowUs), nowUs))
      ReportThru(cx, ev.bytes, current, std::min(ev.timeUs, nowUs));
    if (!player_.Playing() || !cx.sw->Recording.load()) continue;
    int ch = ev.bytes[0] & 0x0F, kind = ((ev.bytes[0] >> 4) & 7);  // 0 note-off .. 6 pitch bend
    if (!cx.sw->RecordChannels[ch].load() || !cx.sw->RecordKinds[kind].load()) continue;
    int64_t tick = std::clamp<int64_t>(player_.HeardTickAt(ev.timeUs, cx.LatencyUs()), 0, kMaxTick);
    TCircBufEntry e;
    e.kind = kRingRecorded;
    e.due = 0;
    e.word = uint16_t(tick & 0xFFFF);
    e.value = uint32_t(ev.bytes[0]) | (uint32_t(ev.bytes[1] & 0x7F) << 8) | (uint32_t(ev.bytes[2] & 0x7F) << 16) |
              (uint32_t((tick >> 16) & 0xFF) << 24);
    e.loadGeneration = player_.Generation();
    cx.Write(e);
  }
}

// ---------------------------------------------------------------- the timing thread

bool MidiEngine::StartThread() {
  if (ThreadRunning()) return true;
  quit_.store(false, std::memory_order_release);
  threadExited_.store(false, std::memory_order_release);
  // pthread rather than std::thread: std::thread's state is freed by the
  // thread itself when it ends, a free on the timing thread at every stop.
  auto main = [](void* self) -> void* {
    static_cast<MidiEngine*>(self)->ThreadMain();
    return nullptr;
  };
  if (pthread_create(&thread_, nullptr, main, this) != 0) return false;
  threadRunning_.store(true, std::memory_order_release);
  return true;
}

void MidiEngine::StopThread() {
  if (!ThreadRunning()) return;
  quit_.store(true, std::memory_order_release);
  Wake();
  // A tick stuck in a driver must not hang the window thread for ever.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAckTimeoutMs);
  while (!threadExited_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (threadExited_.load(std::memory_order_acquire)) {
    pthread_join(thread_, nullptr);
  } else {
    std::fprintf(stderr, "keyfolio: the MIDI timing thread does not stop (a device does not answer)\n");
    pthread_detach(thread_);
  }
  threadRunning_.store(false, std::memory_order_release);
}

bool MidiEngine::InputOpen() const {
  for (int k = 1; k <= kMaxPorts; ++k)
    if (inSlots_[k].load(std::memory_order_acquire)) return true;
  return false;
}

void MidiEngine::ThreadMain() {
  // A real-time class when the system allows it (one step below the audio
  // device's thread, which must never wait for us); an ordinary thread otherwise.
  MakeThisThreadRealtime(kEngineRealtimePriority);
  while (!quit_.load(std::memory_order_acquire)) {
    int64_t now = NowUs();
    if (!TryAdvance(now)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    int64_t period = periodUs_.load(std::memory_order_relaxed);
    const int64_t next = nextWakeUs_.load(std::memory_order_acquire);
    // Nothing due, no input to poll, nothing held back for the ring: sleep
    // until a send or a request wakes us (the second is only a safety net).
    if (next == INT64_MAX && writer_.BacklogSize() == 0 && !InputOpen()) period = kIdleWaitUs;
    int64_t wake = std::min(next, now + period);
    int64_t delta = wake - NowUs();
    if (VirtualClockActive()) delta = std::min<int64_t>(delta, 1000);  // virtual time: poll it
    if (delta <= 0) continue;
    // Sleep until shortly before the due time, then spin the rest: the
    // scheduler's wake-up is late by tens of microseconds.
    constexpr int64_t kSpinUs = 150;
    if (delta > kSpinUs) {
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wakeCv_.wait_for(lock, std::chrono::microseconds(delta - kSpinUs),
                       [this] { return wakeFlag_ || quit_.load(std::memory_order_acquire); });
      bool woken = wakeFlag_;
      wakeFlag_ = false;
      if (woken) continue;
    }
    // Spin only towards a due event: an idle tick has no exact time to meet.
    if (!VirtualClockActive() && next != INT64_MAX)
      while (NowUs() < wake && !quit_.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  threadExited_.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------- manual mode, diagnostics, reset

void MidiEngine::SetManualClock(bool manual) {
  if (manual) StopThread();
  manual_.store(manual, std::memory_order_release);
}

uint64_t MidiEngine::DroppedRingEntries() { return writer_.Dropped(); }

size_t MidiEngine::RingBacklog() { return writer_.BacklogSize(); }

void MidiEngine::ResetForTests() {
  StopClock();
  for (int k = 1; k <= kMaxPorts; ++k) {
    CloseMidiOut(k);
    CloseMidiIn(k);
  }
  {
    std::lock_guard<std::mutex> lock(tickMutex_);
    EngineTickRole().Bind();
    EngineContext cx = Context();
    if (player_.Playing()) player_.Stop(cx, lastNowUs_);
    output_.Reset();
    writer_.Reset();
    EngineTickRole().Unbind();
    lastNowUs_ = 0;
    lastHeardDelayUs_ = -1;
    Immediate im;
    while (immediate_.TryPop(im)) {
      if (!im.sysex) continue;
      uint32_t before = im.sysex->flags.fetch_or(TMidiOutBuffer::kDone | TMidiOutBuffer::kFailed, std::memory_order_acq_rel);
      if (before & TMidiOutBuffer::kAbandoned) {
        delete[] im.sysex->data;
        delete im.sysex;
      }
    }
    processed_.store(pushed_.load(std::memory_order_acquire), std::memory_order_release);
    EngineRequest r;
    mailbox_.Take(r);
    notifyPending_ = false;
  }
  ReleaseRetired();
  for (int t = 0; t <= kTrackCount; ++t) AssignTrack(kNilNode, kNilNode, kNilNode, t);
  tempoFirst_.store(nullptr, std::memory_order_release);
  meterFirst_.store(nullptr, std::memory_order_release);
  loopEnabled_.store(false, std::memory_order_relaxed);
  loopStart_.store(0, std::memory_order_relaxed);
  loopEnd_.store(0, std::memory_order_relaxed);
  periodUs_.store(10'000, std::memory_order_relaxed);
  shutOffSustain_.store(false, std::memory_order_relaxed);
  playRequested_.store(false, std::memory_order_relaxed);
  nextWakeUs_.store(INT64_MAX, std::memory_order_release);
  PassHandles(nullptr);
  blocks_.track.store(nullptr, std::memory_order_release);
  blocks_.ports.store(nullptr, std::memory_order_release);
  blocks_.sw.store(nullptr, std::memory_order_release);
  blocks_.time.store(nullptr, std::memory_order_release);
  blocks_.tempo.store(nullptr, std::memory_order_release);
  blocks_.ring.store(nullptr, std::memory_order_release);
  graveyard_.clear();
  lastError_.clear();
  manual_.store(false, std::memory_order_release);
}
