/*
 * Renders the mixer's stream on demand and keeps a copy. Pump turns a time into a target frame and
 * hands the gap to RenderFrames, which renders in chunks and advances rendered_. Pausing and
 * delayed starts both work by moving startUs_, the time from which frames are counted. mixer_
 * doubles as the open flag: while it is null, Pump and RenderFrames do nothing.
 */
#include "platform/audio/VirtualAudioDevice.h"

#include <algorithm>

#include "platform/audio/AudioMixer.h"
#include "platform/ui/Clock.h"

bool VirtualAudioDevice::Open(AudioMixer* mixer, std::string* error) {
  if (!mixer) {
    if (error) *error = "no mixer";
    return false;
  }
  startUs_.store(NowUs(), std::memory_order_release);
  rendered_.store(0, std::memory_order_release);
  waits_.store(false, std::memory_order_release);
  captured_.clear();
  mixer_.store(mixer, std::memory_order_release);
  return true;
}

// The captured samples stay readable after closing; the next successful Open clears them.
void VirtualAudioDevice::Close() { mixer_.store(nullptr, std::memory_order_release); }

void VirtualAudioDevice::SetPaused(bool paused) {
  if (paused == paused_.load(std::memory_order_acquire)) return;
  if (paused) {
    pausedAtUs_.store(NowUs(), std::memory_order_relaxed);
  } else {  // continue at the frame where it stopped
    // Paused at 2,000,000 and resumed at 2,300,000, the start moves 300,000 later, so the same
    // frame is due again.
    startUs_.fetch_add(NowUs() - pausedAtUs_.load(std::memory_order_relaxed), std::memory_order_acq_rel);
  }
  paused_.store(paused, std::memory_order_release);
}

void VirtualAudioDevice::TakeNothingFor(int64_t us) {
  // The start now lies in the future. waits_ stays set after that time has passed, until the next
  // Open, which would also undo this start time.
  startUs_.store(NowUs() + us, std::memory_order_release);
  waits_.store(true, std::memory_order_release);
}

bool VirtualAudioDevice::Starting() const {
  return IsOpen() && waits_.load(std::memory_order_acquire) && NowUs() < startUs_.load(std::memory_order_acquire);
}

int64_t VirtualAudioDevice::FrameAtTime(int64_t timeUs) const {
  if (paused_.load(std::memory_order_acquire)) timeUs = pausedAtUs_.load(std::memory_order_relaxed);
  const int64_t f = FramesInUs(timeUs - startUs_.load(std::memory_order_acquire));
  // At 10 ms before the start the plain result would be -441; a waiting device reports 0 instead.
  return waits_.load(std::memory_order_acquire) ? std::max<int64_t>(f, 0) : f;
}

int64_t VirtualAudioDevice::Pump(int64_t nowUs) {
  if (!IsOpen() || paused_.load(std::memory_order_acquire)) return 0;
  int64_t target = FrameAtTime(nowUs);
  // RenderFrames may have run ahead of the clock: with 4096 rendered and a target of 3000, nothing
  // happens until the time catches up.
  int64_t n = target - rendered_.load(std::memory_order_relaxed);
  if (n > 0) RenderFrames(n);
  return n > 0 ? n : 0;
}

void VirtualAudioDevice::RenderFrames(int64_t frames) {
  AudioMixer* mixer = mixer_.load(std::memory_order_acquire);
  if (!mixer) return;
  constexpr int kChunk = 4096;
  scratch_.resize(size_t(kChunk) * kChannels);
  while (frames > 0) {
    // 10,000 frames are rendered as 4096, 4096 and 1808, so scratch_ keeps one size however long
    // the request.
    int n = int(frames < kChunk ? frames : kChunk);
    int64_t first = rendered_.load(std::memory_order_relaxed);
    mixer->Render(scratch_.data(), n, first);
    if (capture_) captured_.insert(captured_.end(), scratch_.begin(), scratch_.begin() + size_t(n) * kChannels);
    // Moved on after each chunk, so Position counts only frames that are already rendered.
    rendered_.store(first + n, std::memory_order_release);
    frames -= n;
  }
}

std::vector<int16_t> VirtualAudioDevice::CapturedInt16() const {
  std::vector<int16_t> out(captured_.size());
  AudioMixer::ToInt16(captured_.data(), out.data(), int(out.size()));
  return out;
}
