#include "platform/engine/SynthPort.h"

#include <atomic>

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio/AudioOutput.h"

namespace {
std::mutex gFontMutex;
std::string gSoundFont = kDefaultSoundFont;

void QuietLog(int, const char*, void*) {}

// FluidSynth loads a SoundFont's samples in an OpenMP parallel region, whose
// worker threads then spin for a while on every core: at start that costs
// more than the loading saves. One thread for the regions this thread meets
// (the runtime came with FluidSynth, so it is looked up, not linked).
void OneOpenMpThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

void InstallLogFilter() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Warnings (a preset missing on a channel ...) are noise here; errors stay.
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
  });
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

std::shared_ptr<SynthPort> SynthPort::Open(const std::string& soundFont, std::string* error) {
  InstallLogFilter();
  std::shared_ptr<SynthPort> p(new SynthPort());
  p->settings_ = new_fluid_settings();
  if (!p->settings_) {
    if (error) *error = "FluidSynth settings could not be created";
    return nullptr;
  }
  fluid_settings_setnum(p->settings_, "synth.sample-rate", 44100.0);
  fluid_settings_setint(p->settings_, "synth.cpu-cores", 1);
  fluid_settings_setnum(p->settings_, "synth.gain", SynthGain());
  // The SoundFont's samples locked in memory where the limit allows it: a
  // page fault on the audio thread is a drop-out.
  fluid_settings_setint(p->settings_, "synth.lock-memory", 1);
  p->synth_ = new_fluid_synth(p->settings_);
  if (!p->synth_) {
    if (error) *error = "FluidSynth could not start";
    return nullptr;
  }
  OneOpenMpThread();
  if (fluid_synth_sfload(p->synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
    if (error) *error = "the SoundFont '" + soundFont + "' could not be loaded";
    return nullptr;
  }
  // A fresh FluidSynth starts its very first voice about 12 frames later
  // than every later one; one inaudible voice before the stream begins
  // makes the first note of the song start like the rest.
  float l[kBlock], r[kBlock];
  fluid_synth_noteon(p->synth_, 0, 60, 1);
  for (int i = 0; i < 4; ++i) fluid_synth_write_float(p->synth_, kBlock, l, 0, 1, r, 0, 1);
  fluid_synth_system_reset(p->synth_);
  for (int i = 0; i < 4; ++i) fluid_synth_write_float(p->synth_, kBlock, l, 0, 1, r, 0, 1);

  AudioOutput& out = AudioOutput::Shared();
  if (!out.EnsureOpen() || !out.Mixer().AddSource(p.get())) {
    if (error) *error = "the audio output could not take the synthesizer";
    return nullptr;
  }
  p->joined_ = true;
  return p;
}

SynthPort::~SynthPort() {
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
  if (!synth_) return;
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
