/*
 * Drives the mixer from the clock instead of a sound card. Open starts a thread whose Run loop
 * compares the clock's frame with rendered_, renders whole periods until it has caught up, then
 * waits briefly. Pausing keeps the loop from rendering, and resuming moves startUs_ so the frame
 * numbers carry on. Close clears running_, wakes both places the thread may sleep in, and joins
 * it.
 */
#include "platform/audio/NullAudioDevice.h"

#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/ui/Clock.h"

bool NullAudioDevice::Open(AudioMixer* mixer, std::string* error) {
  if (running_.load(std::memory_order_acquire)) return true;
  if (!mixer) {
    if (error) *error = "no mixer";
    return false;
  }
  mixer_ = mixer;
  startUs_.store(NowUs(), std::memory_order_release);
  rendered_.store(0, std::memory_order_release);
  running_.store(true, std::memory_order_release);
  thread_ = std::thread(&NullAudioDevice::Run, this);
  return true;
}

void NullAudioDevice::Close() {
  if (!running_.exchange(false, std::memory_order_acq_rel)) return;
  {
    // Taking the mutex once keeps the notify from falling between the thread's check of running_
    // and its sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(wakeMutex_);
  }
  wake_.notify_all();
  mixer_->Wake();
  if (thread_.joinable()) thread_.join();
}

void NullAudioDevice::SetPaused(bool paused) {
  // A repeated resume must stop here, or startUs_ would be moved twice for one pause. Paused at
  // 1,000,000 and resumed at 1,500,000, the start moves 500,000 later.
  if (paused == paused_.load(std::memory_order_acquire)) return;
  if (paused) pausedAtUs_.store(NowUs(), std::memory_order_relaxed);
  else startUs_.fetch_add(NowUs() - pausedAtUs_.load(std::memory_order_relaxed), std::memory_order_acq_rel);
  paused_.store(paused, std::memory_order_release);
}

int64_t NullAudioDevice::FrameAtTime(int64_t timeUs) const {
  if (paused_.load(std::memory_order_acquire)) timeUs = pausedAtUs_.load(std::memory_order_relaxed);
  return FramesInUs(timeUs - startUs_.load(std::memory_order_acquire));
}

void NullAudioDevice::Run() {
  std::vector<float> buf(size_t(kPeriod) * kChannels);
  int64_t silentFrames = 0;
  while (running_.load(std::memory_order_acquire)) {
    if (!paused_.load(std::memory_order_acquire)) {
      int64_t target = FrameAtTime(NowUs());
      int64_t done = rendered_.load(std::memory_order_relaxed);
      // Only whole periods are rendered: with 512 done and a target of 800, one period brings it
      // to 768, and the next has to wait for frame 1024.
      while (done + kPeriod <= target && running_.load(std::memory_order_relaxed)) {
        mixer_->Render(buf.data(), kPeriod, done);
        silentFrames = AudioMixer::Silent(buf.data(), kPeriod * kChannels) ? silentFrames + kPeriod : 0;
        done += kPeriod;
        rendered_.store(done, std::memory_order_release);
      }
      // Idle (see AlsaPcmDevice): sleep until woken; the frames of the time
      // slept are skipped, so the stream goes on at the clock's frame.
      if (silentFrames >= int64_t(kIdleSeconds) * kRate && !VirtualClockActive()) {
        // Counting starts again here even if AwakeHeld prevents the sleep, so the next attempt
        // comes after another full stretch of silence.
        silentFrames = 0;
        uint64_t seen = mixer_->Activity();
        if (!mixer_->AwakeHeld()) {
          while (running_.load(std::memory_order_acquire) && !mixer_->WaitForActivity(seen, 10000)) {
          }
          rendered_.store(FrameAtTime(NowUs()), std::memory_order_release);
        }
        continue;
      }
    }
    // One period of real time, or 1 ms when a virtual clock sets the pace.
    auto wait = VirtualClockActive() ? std::chrono::microseconds(1000)
                                     : std::chrono::microseconds(int64_t(kPeriod) * 1'000'000 / kRate / 2);
    // In real time the wait is 2902 microseconds, half the length of a 256-frame period, so a due
    // period is noticed soon after its time.
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait_for(lock, wait, [this] { return !running_.load(std::memory_order_acquire); });
  }
}
