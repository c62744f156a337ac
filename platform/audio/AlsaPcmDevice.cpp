#include "platform/audio/AlsaPcmDevice.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/Realtime.h"
#include "platform/ui/Clock.h"

namespace {
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

bool Fail(std::string* error, const std::string& what, int rc) {
  if (error) *error = what + ": " + snd_strerror(rc);
  return false;
}

// The sound server's plugin turns each underrun the server sees into an xrun,
// and recovering from that (prepare) drops the server stream and makes a new
// one: a sink that cannot rewind (a null sink has a 2 s block when nobody asks
// for less) plays what it already mixed before the new stream joins, 1-2 s of
// silence each time. Told not to report them, the plugin keeps its stream and
// the server waits for our next frames, as for any native client; the delay
// it reports still covers the gap, so the clock stays right. The rest of the
// device's definition (server, device) is kept as it stands.
int OpenPcm(const std::string& name, snd_pcm_t** pcm) {
  constexpr const char* kOwn = "keyfolio_server";
  snd_config_t* top = nullptr;
  snd_config_t* def = nullptr;
  snd_config_t* conf = nullptr;
  int rc = -1;
  if (snd_config_update_ref(&top) >= 0) {
    if (snd_config_search_definition(top, "pcm", name.c_str(), &def) >= 0) {
      snd_config_t* node = nullptr;
      const char* type = nullptr;
      snd_config_t* pcms = nullptr;
      snd_config_t* flag = nullptr;
      if (snd_config_search(def, "type", &node) >= 0 && snd_config_get_string(node, &type) >= 0 &&
          std::string(type) == "pulse" && snd_config_top(&conf) >= 0 &&
          snd_config_make_compound(&pcms, "pcm", 0) >= 0) {
        snd_config_add(conf, pcms);
        if (snd_config_search(def, "handle_underrun", &node) >= 0) snd_config_delete(node);
        if (snd_config_set_id(def, kOwn) >= 0 && snd_config_imake_string(&flag, "handle_underrun", "false") >= 0 &&
            snd_config_add(def, flag) >= 0 && snd_config_add(pcms, def) >= 0) {
          def = nullptr;  // now part of conf
          rc = snd_pcm_open_lconf(pcm, kOwn, SND_PCM_STREAM_PLAYBACK, 0, conf);
        }
      }
      if (def) snd_config_delete(def);
      if (conf) snd_config_delete(conf);
    }
    snd_config_unref(top);
  }
  return rc >= 0 ? rc : snd_pcm_open(pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
}
}  // namespace

bool AlsaPcmDevice::Open(AudioMixer* mixer, std::string* error) {
  if (running_.load(std::memory_order_acquire)) return true;
  if (!mixer) {
    if (error) *error = "no mixer";
    return false;
  }
  LockProcessMemoryWhereUnlimited();
  snd_pcm_t* pcm = nullptr;
  // ALSA's own error lines would repeat what the caller reports once.
  snd_lib_error_set_handler(SilentAlsaErrors);
  // A sound server's plugin starts its own I/O thread here, which inherits
  // this thread's class: real-time for the open, then back.
  int oldPolicy = SCHED_OTHER;
  sched_param oldParam{};
  pthread_getschedparam(pthread_self(), &oldPolicy, &oldParam);
  const bool raised = MakeThisThreadRealtime(kAudioRealtimePriority) != RealtimeResult::Unchanged;
  int rc = OpenPcm(name_, &pcm);
  if (raised) pthread_setschedparam(pthread_self(), oldPolicy, &oldParam);
  snd_lib_error_set_handler(nullptr);
  if (rc < 0) return Fail(error, "cannot open audio device '" + name_ + "'", rc);

  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(pcm, hw);
  unsigned rate = kRate;
  snd_pcm_uframes_t period = snd_pcm_uframes_t(period_), buffer = snd_pcm_uframes_t(period_) * snd_pcm_uframes_t(periods_);
  if ((rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (rc = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
      (rc = snd_pcm_hw_params_set_channels(pcm, hw, kChannels)) < 0 ||
      (rc = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0) {
    snd_pcm_close(pcm);
    return Fail(error, "audio device '" + name_ + "' does not play 44.1 kHz 16-bit stereo", rc);
  }
  snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
  snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  if ((rc = snd_pcm_hw_params(pcm, hw)) < 0) {
    snd_pcm_close(pcm);
    return Fail(error, "cannot configure audio device '" + name_ + "'", rc);
  }
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  if (snd_pcm_hw_params_get_period_size(hw, &period, nullptr) >= 0 && period > 0 && period <= buffer) period_ = int(period);
  canPause_ = snd_pcm_hw_params_can_pause(hw) != 0;
  bufferFrames_.store(int64_t(buffer), std::memory_order_relaxed);

  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm, sw);
  snd_pcm_sw_params_set_start_threshold(pcm, sw, snd_pcm_uframes_t(period_));
  snd_pcm_sw_params_set_avail_min(pcm, sw, snd_pcm_uframes_t(period_));
  snd_pcm_sw_params(pcm, sw);

  pcm_ = pcm;
  mixer_ = mixer;
  written_.store(0, std::memory_order_relaxed);
  startFill_.store(int64_t(buffer), std::memory_order_release);
  openUs_ = NowUs();
  incidentCount_ = 0;
  hold_.store(kNoHold, std::memory_order_relaxed);
  held_.store(false, std::memory_order_relaxed);
  position_.Reset(NowUs());
  running_.store(true, std::memory_order_release);
  thread_ = std::thread(&AlsaPcmDevice::Run, this);
  return true;
}

void AlsaPcmDevice::Close() {
  if (!running_.exchange(false, std::memory_order_acq_rel)) return;
  mixer_->Wake();
  if (thread_.joinable()) thread_.join();
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  // Said where a user reporting gaps in the sound can find it.
  if (std::string report = HealthReport(); !report.empty()) std::fprintf(stderr, "keyfolio: %s\n", report.c_str());
}

std::string AlsaPcmDevice::HealthReport() const {
  if (Underruns() == 0 && DeviceWaits() == 0 && LatePeriods() == 0) return {};
  char line[256];
  std::snprintf(line, sizeof line,
                "sound: %llu underruns; %llu waits for the device (longest %lld ms); "
                "%llu periods rendered late (longest %lld ms)",
                (unsigned long long)Underruns(), (unsigned long long)DeviceWaits(),
                (long long)(LongestDeviceWaitUs() / 1000), (unsigned long long)LatePeriods(),
                (long long)(LongestPeriodUs() / 1000));
  std::string out = line;
  for (int i = 0; i < incidentCount_; ++i) {
    const Incident& e = incidents_[i];
    out += i == 0 ? "; at " : ", ";
    out += std::to_string(e.atMs) + " ms " + (e.kind == 'U' ? "underrun" : "waited " + std::to_string(e.ms) + " ms");
  }
  return out;
}

void AlsaPcmDevice::Note(char kind, int64_t ms) {
  if (incidentCount_ < kIncidents) incidents_[incidentCount_++] = {kind, (NowUs() - openUs_) / 1000, ms};
}

void AlsaPcmDevice::SetPaused(bool paused) {
  paused_.store(paused, std::memory_order_release);
  if (!paused && mixer_) mixer_->Wake();  // a thread waiting in the pause
}

bool AlsaPcmDevice::Hold() {
  if (!running_.load(std::memory_order_acquire) || !canPause_ || idle_.load(std::memory_order_acquire)) return false;
  int none = kNoHold;
  if (!hold_.compare_exchange_strong(none, kHeld, std::memory_order_acq_rel)) return false;
  // The thread pauses after its current wait for the device (a period, or
  // its timeout when the device stalled).
  const int64_t deadline = NowUs() + 250'000;
  while (!held_.load(std::memory_order_acquire)) {
    if (NowUs() > deadline) {
      int held = kHeld;
      if (hold_.compare_exchange_strong(held, kNoHold, std::memory_order_acq_rel)) return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void AlsaPcmDevice::LetSoundEndHold() {
  holdSeen_.store(mixer_ ? mixer_->Activity() : 0, std::memory_order_release);
  int held = kHeld;
  hold_.compare_exchange_strong(held, kHeldUntilSound, std::memory_order_acq_rel);
}

int64_t AlsaPcmDevice::EndHold(bool keep) {
  int h = hold_.load(std::memory_order_acquire);
  while ((h == kHeld || h == kHeldUntilSound) &&
         !hold_.compare_exchange_weak(h, keep ? kEndKeep : kEndDrop, std::memory_order_acq_rel)) {
  }
  if (h != kHeld && h != kHeldUntilSound) return -1;
  mixer_->Wake();
  const int64_t deadline = NowUs() + 250'000;
  while (hold_.load(std::memory_order_acquire) != kNoHold) {
    if (NowUs() > deadline || !running_.load(std::memory_order_acquire)) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return stoodStillUs_.load(std::memory_order_acquire);
}

void AlsaPcmDevice::ApplyPause(bool pause, bool drop) {
  if (pause) {
    if (snd_pcm_pause(pcm_, 1) < 0) {
      position_.SetAdvancing(false);
    } else {
      Snapshot(false);  // where the DAC stopped
    }
    stillSinceUs_ = NowUs();
    return;
  }
  if (drop) {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  } else if (snd_pcm_pause(pcm_, 0) < 0) {
    snd_pcm_prepare(pcm_);
  }
  // The DAC goes on from the frame it stood on, from now (the last snapshot
  // is as old as the pause).
  const int64_t now = NowUs();
  stoodStillUs_.store(now - stillSinceUs_, std::memory_order_release);
  lastSnapUs_ = now;
  const int64_t written = written_.load(std::memory_order_relaxed);
  position_.Publish(now, drop ? written : position_.Position(), !drop);
  if (drop) lastDelay_.store(0, std::memory_order_release);
}

void AlsaPcmDevice::Snapshot(bool advancing) {
  snd_pcm_sframes_t delay = 0;
  int64_t now = NowUs();
  int64_t written = written_.load(std::memory_order_relaxed);
  if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
  lastDelay_.store(int64_t(delay), std::memory_order_release);
  lastSnapUs_ = now;
  position_.Publish(now, DacPosition::DacFrame(written, delay, position_.Position()), advancing);
}

void AlsaPcmDevice::SkipLostFrames() {
  // The DAC ran dry the last delay after the last snapshot; everything since
  // is lost time.
  int64_t now = NowUs();
  int64_t lost = FramesInUs(now - lastSnapUs_) - lastDelay_.load(std::memory_order_relaxed);
  int64_t written = written_.load(std::memory_order_relaxed) + std::max<int64_t>(lost, 0);
  written_.store(written, std::memory_order_relaxed);
  lastDelay_.store(0, std::memory_order_release);
  lastSnapUs_ = now;
  position_.Publish(now, DacPosition::DacFrame(written, 0, position_.Position()), false);
}

void AlsaPcmDevice::SleepWhileIdle() {
  uint64_t seen = mixer_->Activity();
  if (mixer_->AwakeHeld()) return;
  // Only silence is queued: it waits, paused, and plays first on waking (a
  // device that cannot pause drops it, which is as silent). The stream's
  // frames stand still meanwhile, like the DAC's.
  const bool paused = snd_pcm_pause(pcm_, 1) == 0;
  if (!paused) snd_pcm_drop(pcm_);
  position_.SetAdvancing(false);
  idleStops_.fetch_add(1, std::memory_order_relaxed);
  idle_.store(true, std::memory_order_release);
  while (running_.load(std::memory_order_acquire) && !mixer_->WaitForActivity(seen, 10000)) {
  }
  if (!paused || snd_pcm_pause(pcm_, 0) < 0) {
    snd_pcm_prepare(pcm_);
    // Started again from scratch, the stream may wait for the server like a new one.
    startFill_.store(written_.load(std::memory_order_relaxed) + bufferFrames_.load(std::memory_order_relaxed),
                     std::memory_order_release);
  }
  lastSnapUs_ = NowUs();
  idle_.store(false, std::memory_order_release);
}

void AlsaPcmDevice::Run() {
  PrefaultStack();
  MakeThisThreadRealtime(kAudioRealtimePriority);
  // Made once: the loop itself never allocates.
  const int period = period_;
  std::vector<float> mix(size_t(period) * kChannels);
  std::vector<int16_t> pcm(size_t(period) * kChannels);
  LockMemory(mix.data(), mix.size() * sizeof(float));
  LockMemory(pcm.data(), pcm.size() * sizeof(int16_t));
  bool wasPaused = false;
  int64_t silentFrames = 0;
  int64_t waitingSinceUs = -1;  // the start of the current run of empty waits
  lastSnapUs_ = NowUs();
  while (running_.load(std::memory_order_acquire)) {
    int hold = hold_.load(std::memory_order_acquire);
    // Armed, and a sound is asked for: it plays now, without the held frames.
    if (hold == kHeldUntilSound && mixer_->Activity() != holdSeen_.load(std::memory_order_acquire) &&
        hold_.compare_exchange_strong(hold, kEndDrop, std::memory_order_acq_rel))
      hold = kEndDrop;
    const bool ending = hold == kEndKeep || hold == kEndDrop;
    const bool paused = paused_.load(std::memory_order_acquire) || hold == kHeld || hold == kHeldUntilSound;
    if (paused != wasPaused) {
      ApplyPause(paused, !paused && hold == kEndDrop);
      wasPaused = paused;
    } else if (ending) {
      stoodStillUs_.store(0, std::memory_order_release);  // ended before the stream stopped
    }
    held_.store(paused && hold != kNoHold, std::memory_order_release);
    if (ending) hold_.store(kNoHold, std::memory_order_release);
    if (paused) {
      mixer_->WaitForActivity(hold == kHeldUntilSound ? holdSeen_.load(std::memory_order_acquire) : mixer_->Activity(),
                              20, false);
      continue;
    }
    if (silentFrames >= int64_t(kIdleSeconds) * kRate) {
      silentFrames = 0;
      SleepWhileIdle();
      continue;
    }
    const int64_t waitStart = NowUs();
    int rc = snd_pcm_wait(pcm_, 100);  // never wait without a timeout
    if (rc == 0 && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
      // No room for longer than the buffer plays: the other side stopped taking.
      if (waitingSinceUs < 0) waitingSinceUs = waitStart;
      deviceWaits_.fetch_add(1, std::memory_order_relaxed);
      int64_t waited = NowUs() - waitingSinceUs;
      if (waited > longestWaitUs_.load(std::memory_order_relaxed)) longestWaitUs_.store(waited, std::memory_order_relaxed);
    } else {
      if (waitingSinceUs >= 0 && NowUs() - waitingSinceUs > 150'000) Note('W', (NowUs() - waitingSinceUs) / 1000);
      waitingSinceUs = -1;
    }
    if (rc < 0) {
      if (rc == -EPIPE) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        Note('U', 0);
        SkipLostFrames();
      }
      snd_pcm_recover(pcm_, rc, 1);
      continue;
    }
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail == -EPIPE) {  // starved: the DAC stopped
      underruns_.fetch_add(1, std::memory_order_relaxed);
        Note('U', 0);
      SkipLostFrames();
      snd_pcm_prepare(pcm_);
      continue;
    }
    if (avail < period) continue;
    const int64_t periodStart = NowUs();
    int64_t first = written_.load(std::memory_order_relaxed);
    mixer_->Render(mix.data(), period, first);
    silentFrames = AudioMixer::Silent(mix.data(), period * kChannels) ? silentFrames + period : 0;
    AudioMixer::ToInt16(mix.data(), pcm.data(), period * kChannels);
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_, pcm.data(), period);
    if (n < 0) {
      if (n == -EPIPE) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        Note('U', 0);
        SkipLostFrames();
      } else {
        position_.SetAdvancing(false);
      }
      snd_pcm_recover(pcm_, int(n), 1);
      continue;
    }
    written_.store(first + n, std::memory_order_release);
    // Until the device takes more than its first fill it may be held up (a
    // sound server answers a new stream late): no time is counted for it.
    Snapshot(snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && !Starting());
    const int64_t took = NowUs() - periodStart;
    if (took > period * int64_t(1'000'000) / kRate) latePeriods_.fetch_add(1, std::memory_order_relaxed);
    if (took > longestPeriodUs_.load(std::memory_order_relaxed)) longestPeriodUs_.store(took, std::memory_order_relaxed);
  }
}
