#include "platform/engine/SynthPort.h"

#include <atomic>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/FluidSynthLibrary.h"

namespace {
std::mutex gFontMutex;
std::string gSoundFont = kDefaultSoundFont;

void QuietLog(int, const char*, void*) {}

// FluidSynth loads a SoundFont's samples in an OpenMP parallel region, whose
// worker threads then spin for a while on every core: at start that costs
// more than the loading saves. One thread for the regions this thread meets
// (the runtime comes with FluidSynth, so it is looked up there).
void OneOpenMpThread() {
  using SetThreads = void (*)(int);
  void* library = FluidSynthLibrary();
  if (auto set = library ? reinterpret_cast<SetThreads>(dlsym(library, "omp_set_num_threads")) : nullptr) set(1);
}

// A prepared synthesizer no longer wanted (the program ends at once) stops
// loading at its next read instead of reading the SoundFont to the end. The
// file is read through the callbacks below, and its path is handed over with
// a prefix only they take off: FluidSynth's own readers, which it tries when
// these fail, then fail at once too.
constexpr std::string_view kStoppablePath = "keyfolio-stoppable:";
thread_local const std::atomic<bool>* tStopLoad = nullptr;
// Set when these callbacks closed the file: FluidSynth's other readers come
// after, and only fail on the prefixed path (their errors say nothing true).
thread_local bool tOwnReadDone = false;

bool LoadStopped() { return tStopLoad && tStopLoad->load(std::memory_order_relaxed); }

void* OpenFont(const char* name) {
  std::string_view n(name);
  if (n.substr(0, kStoppablePath.size()) != kStoppablePath) return nullptr;
  return std::fopen(name + kStoppablePath.size(), "rb");
}
// Memory of megabytes filled at once is asked for in large pages where the
// system gives them: one first touch per 2 MiB instead of one per 4 KiB,
// and on some virtual machines each of those costs tens of microseconds.
void LargePagesFor(void* buf, size_t bytes) {
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  uintptr_t from = (reinterpret_cast<uintptr_t>(buf) + kLarge - 1) & ~(kLarge - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(buf) + bytes) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
int ReadFont(void* buf, fluid_long_long_t count, void* file) {
  // The samples come in one read of megabytes: in steps, to stop between them.
  constexpr fluid_long_long_t kStep = 256 * 1024;
  char* to = static_cast<char*>(buf);
  if (count > 0) LargePagesFor(buf, size_t(count));
  while (count > 0) {
    if (LoadStopped()) return FLUID_FAILED;
    size_t n = size_t(std::min(count, kStep));
    if (std::fread(to, 1, n, static_cast<FILE*>(file)) != n) return FLUID_FAILED;
    to += n;
    count -= fluid_long_long_t(n);
  }
  return FLUID_OK;
}
int SeekFont(void* file, fluid_long_long_t offset, int origin) {
  return fseeko(static_cast<FILE*>(file), off_t(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
}
fluid_long_long_t TellFont(void* file) { return ftello(static_cast<FILE*>(file)); }
int CloseFont(void* file) {
  tOwnReadDone = true;
  std::fclose(static_cast<FILE*>(file));
  return FLUID_OK;
}

// FluidSynth's error lines as it prints them, but none from a load stopped
// on purpose, and none from its other readers failing on the prefixed path
// as they should (the real reason came before them).
void ErrorLog(int, const char* message, void*) {
  if (LoadStopped() || tOwnReadDone || std::string_view(message).find(kStoppablePath) != std::string_view::npos) return;
  std::fprintf(stderr, "fluidsynth: error: %s\n", message);
}

void InstallLogFilter() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Warnings (a preset missing on a channel ...) are noise here; errors stay.
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
    fluid_set_log_function(FLUID_ERR, ErrorLog, nullptr);
  });
}

// A whole SoundFont by its header: "RIFF", a size the file holds, "sfbk".
// (FluidSynth also reads other kinds; those are loaded the plain way.)
bool LooksLikeSoundFont(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char h[12];
  bool ok = std::fread(h, 1, sizeof h, f) == sizeof h && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "sfbk", 4) == 0;
  struct stat st {};
  if (ok && fstat(fileno(f), &st) == 0) {
    uint64_t riff = uint64_t(h[4]) | uint64_t(h[5]) << 8 | uint64_t(h[6]) << 16 | uint64_t(h[7]) << 24;
    ok = riff + 8 <= uint64_t(st.st_size);
  }
  std::fclose(f);
  return ok;
}

bool IsSystemReset(const uint8_t* b, int n) {
  // GM System On, GM2 System On.
  return n == 6 && b[0] == 0xF0 && b[1] == 0x7E && b[3] == 0x09 && (b[4] == 0x01 || b[4] == 0x03) && b[5] == 0xF7;
}
}  // namespace

void SetSynthSoundFont(const std::string& path) {
  std::lock_guard<std::mutex> lock(gFontMutex);
  gSoundFont = path.empty() ? kDefaultSoundFont : path;
}

std::string SynthSoundFont() {
  std::lock_guard<std::mutex> lock(gFontMutex);
  return gSoundFont;
}

namespace {
std::atomic<double> gSynthGain{kSynthGain};
}  // namespace

void SetSynthGain(double gain) {
  gSynthGain.store(gain > 0 && gain <= 10 ? gain : kSynthGain, std::memory_order_relaxed);
}
double SynthGain() { return gSynthGain.load(std::memory_order_relaxed); }

SynthPort::SynthPort() : sysexPool_(new uint8_t[size_t(kSysexSlots) * kSysexSlotBytes]) {
  for (int16_t i = 0; i < kSysexSlots; ++i) freeSlots_.TryPush(i);
}

bool SynthPort::Make(const std::string& soundFont, double gain, std::string* error) {
  // A synthesizer dropped while it is made (the program ends at once) stops
  // at the next step: the library's loading, the synthesizer's making and
  // the SoundFont's inside each run to their end.
  auto stopped = [this, error] {
    if (!stop_.load(std::memory_order_relaxed)) return false;
    if (error) *error = "the synthesizer was dropped before it was ready";
    return true;
  };
  InstallLogFilter();
  if (stopped()) return false;
  settings_ = new_fluid_settings();
  if (!settings_) {
    if (error) *error = "FluidSynth settings could not be created";
    return false;
  }
  fluid_settings_setnum(settings_, "synth.sample-rate", 44100.0);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  fluid_settings_setnum(settings_, "synth.gain", gain);
  // The SoundFont's samples locked in memory where the limit allows it: a
  // page fault on the audio thread is a drop-out.
  fluid_settings_setint(settings_, "synth.lock-memory", 1);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) {
    if (error) *error = "FluidSynth could not start";
    return false;
  }
  if (stopped()) return false;
  OneOpenMpThread();
  std::string path = soundFont;
  if (LooksLikeSoundFont(soundFont)) {
    if (fluid_sfloader_t* loader = new_fluid_defsfloader(settings_)) {
      fluid_sfloader_set_callbacks(loader, OpenFont, ReadFont, SeekFont, TellFont, CloseFont);
      fluid_synth_add_sfloader(synth_, loader);  // tried first; the synthesizer frees it
      path = std::string(kStoppablePath) + soundFont;
    }
  }
  tStopLoad = &stop_;
  tOwnReadDone = false;
  const bool loaded = fluid_synth_sfload(synth_, path.c_str(), 1) != FLUID_FAILED;
  tStopLoad = nullptr;
  tOwnReadDone = false;
  if (stopped()) return false;
  if (!loaded) {
    if (error) *error = "the SoundFont '" + soundFont + "' could not be loaded";
    return false;
  }
  // A fresh FluidSynth starts its very first voice about 12 frames later
  // than every later one; one inaudible voice before the stream begins
  // makes the first note of the song start like the rest.
  float l[kBlock], r[kBlock];
  fluid_synth_noteon(synth_, 0, 60, 1);
  for (int i = 0; i < 4; ++i) fluid_synth_write_float(synth_, kBlock, l, 0, 1, r, 0, 1);
  fluid_synth_system_reset(synth_);
  for (int i = 0; i < 4; ++i) fluid_synth_write_float(synth_, kBlock, l, 0, 1, r, 0, 1);
  return true;
}

namespace {
// The end of a making a Runner runs: the state changes under the mutex, so
// a waiter that sees it knows the maker has let go of the port.
std::mutex gMakingMutex;
std::condition_variable gMakingDone;
std::mutex gPreparedMutex;
std::shared_ptr<SynthPort> gPrepared;  // guarded by gPreparedMutex
}  // namespace

void SynthPort::Prepare(const std::string& soundFont, const Runner& runOn) {
  std::shared_ptr<SynthPort> p(new SynthPort());
  p->soundFont_ = soundFont;
  p->gain_ = SynthGain();
  p->state_.store(kMaking, std::memory_order_relaxed);
  SynthPort* made = p.get();
  // The port outlives its making: its destructor waits for the end.
  auto making = [made] {
    bool ok = made->Make(made->soundFont_, made->gain_, &made->makeError_);
    {
      std::lock_guard<std::mutex> lock(gMakingMutex);
      made->state_.store(ok ? kReady : kFailed, std::memory_order_release);
    }
    gMakingDone.notify_all();
  };
  if (runOn) runOn(making);
  else p->maker_ = std::thread(making);
  std::shared_ptr<SynthPort> old;
  std::lock_guard<std::mutex> lock(gPreparedMutex);
  old = std::exchange(gPrepared, std::move(p));
}

void SynthPort::AwaitMade() {
  if (maker_.joinable()) maker_.join();
  std::unique_lock<std::mutex> lock(gMakingMutex);
  gMakingDone.wait(lock, [this] { return state_.load(std::memory_order_acquire) != kMaking; });
}

void SynthPort::DropPrepared() {
  std::shared_ptr<SynthPort> old;
  std::lock_guard<std::mutex> lock(gPreparedMutex);
  old = std::move(gPrepared);
}

bool SynthPort::AwaitReady(std::string* failure) {
  AwaitMade();
  if (state_.load(std::memory_order_acquire) == kReady) return true;
  if (failure && !failureTold_) *failure = makeError_;
  failureTold_ = true;
  return false;
}

std::shared_ptr<SynthPort> SynthPort::Open(const std::string& soundFont, std::string* error) {
  std::shared_ptr<SynthPort> p;
  {
    std::lock_guard<std::mutex> lock(gPreparedMutex);
    p = std::move(gPrepared);
  }
  if (p && (p->soundFont_ != soundFont || p->gain_ != SynthGain())) p.reset();  // asked for another
  if (p) {
    // A whole SoundFont loads (barring a damaged inside or no memory, which
    // its first song then reports): the port is used while it does. Any
    // other file gives its verdict first, as a plain Open would.
    if (!LooksLikeSoundFont(soundFont)) p->AwaitReady(nullptr);
    if (p->state_.load(std::memory_order_acquire) == kFailed) {
      p->AwaitReady(nullptr);
      if (error) *error = p->makeError_;
      return nullptr;
    }
  } else {
    p.reset(new SynthPort());
    if (!p->Make(soundFont, SynthGain(), error)) return nullptr;
  }

  AudioOutput& out = AudioOutput::Shared();
  if (!out.EnsureOpen() || !out.Mixer().AddSource(p.get())) {
    if (error) *error = "the audio output could not take the synthesizer";
    return nullptr;
  }
  p->joined_ = true;
  return p;
}

SynthPort::~SynthPort() {
  stop_.store(true, std::memory_order_relaxed);
  AwaitMade();
  if (joined_ && !AudioOutput::Shared().Mixer().RemoveSource(this)) {
    // A render still holds us and does not finish: leaking beats a crash.
    synth_ = nullptr;
    settings_ = nullptr;
    (void)sysexPool_.release();
  }
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

void SynthPort::Send(const uint8_t* bytes, int length, int64_t dueUs, int64_t) {
  if (length <= 0) return;
  AudioOutput& out = AudioOutput::Shared();
  int64_t lead = std::max(FramesInUs(heardDelayUs_.load(std::memory_order_relaxed)), out.LatencyFrames());
  Event e;
  e.frame = out.StampFrame(dueUs, lead);
  while (Event* o = overflow_.Front()) {
    if (!queue_.TryPush(*o)) break;
    overflow_.Pop();
  }
  bool direct = overflow_.Empty() && !queue_.Full();
  if (!direct && overflow_.Full()) {  // the audio thread is stuck: nowhere to put it
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (bytes[0] == 0xF0) {
    int16_t slot = -1;
    if (length > kSysexSlotBytes || !freeSlots_.TryPop(slot)) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    e.slot = slot;
    e.sysex = sysexPool_.get() + size_t(slot) * kSysexSlotBytes;
    std::memcpy(e.sysex, bytes, size_t(length));
    e.sysexLength = length;
  } else {
    e.length = uint8_t(std::min(length, 3));
    std::memcpy(e.bytes, bytes, e.length);
  }
  if (direct) queue_.TryPush(e);
  else overflow_.TryPush(e);
  out.Mixer().Wake();  // an idle stream starts again
}

void SynthPort::Apply(const Event& e) {
  applied_.fetch_add(1, std::memory_order_relaxed);
  if (e.sysex) {
    if (IsSystemReset(e.sysex, e.sysexLength)) {
      fluid_synth_system_reset(synth_);
    } else if (e.sysexLength > 2) {
      fluid_synth_sysex(synth_, reinterpret_cast<const char*>(e.sysex + 1), e.sysexLength - 2, nullptr, nullptr,
                        nullptr, 0);
    }
    freeSlots_.TryPush(e.slot);
    return;
  }
  const uint8_t st = e.bytes[0], ch = st & 0x0F, d1 = e.bytes[1], d2 = e.bytes[2];
  switch (st & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, ch, d1); break;
    case 0x90:
      if (d2) fluid_synth_noteon(synth_, ch, d1, d2);
      else fluid_synth_noteoff(synth_, ch, d1);
      break;
    case 0xA0: fluid_synth_key_pressure(synth_, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth_, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth_, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, ch, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth_, ch, d1 | (d2 << 7)); break;
    default:
      if (st == 0xFF) fluid_synth_system_reset(synth_);  // other system bytes do nothing here
      break;
  }
}

void SynthPort::RenderBlock() {
  const int64_t end = blockFrame_ + kBlock;
  const bool flush = flushQueued_;
  flushQueued_ = false;
  while (Event* e = queue_.Front()) {
    if (e->frame >= end && !flush) break;
    if (e->frame < blockFrame_) late_.fetch_add(1, std::memory_order_relaxed);
    Apply(*e);
    queue_.Pop();
    quietBlocks_ = 0;
  }
  std::fill(std::begin(left_), std::end(left_), 0.0f);
  std::fill(std::begin(right_), std::end(right_), 0.0f);
  blockUsed_ = 0;
  // Rendering silence costs a steady share of a core while nothing plays.
  if (quietBlocks_ >= kQuietBlocks && fluid_synth_get_active_voice_count(synth_) == 0) {
    skipped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  fluid_synth_write_float(synth_, kBlock, left_, 0, 1, right_, 0, 1);
  float peak = 0;
  for (int i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(left_[i]), std::fabs(right_[i])});
  if (peak < kQuietLevel && fluid_synth_get_active_voice_count(synth_) == 0) {
    if (quietBlocks_ < kQuietBlocks) ++quietBlocks_;
  } else {
    quietBlocks_ = 0;
  }
}

void SynthPort::Render(float* out, int frames, int64_t firstFrame) {
  // Still being made: the messages wait in the queue (the song itself waits
  // for AwaitReady).
  if (state_.load(std::memory_order_acquire) != kReady || !synth_) return;
  if (firstFrame != expectFrame_) {  // first call, or a new device: blocks start here
    // A device opened anew counts from 0: what was stamped on the old one's
    // frames is due now, not when the new count reaches them.
    if (firstFrame < expectFrame_) flushQueued_ = true;
    blockFrame_ = firstFrame - kBlock;
    blockUsed_ = kBlock;
  }
  int done = 0;
  while (done < frames) {
    if (blockUsed_ == kBlock) {
      blockFrame_ += kBlock;
      RenderBlock();
    }
    int n = std::min(kBlock - blockUsed_, frames - done);
    for (int i = 0; i < n; ++i) {
      out[2 * (done + i)] += left_[blockUsed_ + i];
      out[2 * (done + i) + 1] += right_[blockUsed_ + i];
    }
    blockUsed_ += n;
    done += n;
  }
  expectFrame_ = firstFrame + frames;
}

int SynthPort::ProgramOf(int channel) const {
  int sfont = 0, bank = 0, preset = -1;
  if (fluid_synth_get_program(synth_, channel, &sfont, &bank, &preset) != FLUID_OK) return -1;
  return preset;
}
