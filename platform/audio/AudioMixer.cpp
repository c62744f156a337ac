/*
 * Sums every registered source into a cleared buffer, limits the sum, then copies the result to
 * the capture, so a capture holds what the limiter let through. Two lock-free handshakes surround
 * this: a render counter lets a remover wait out a running render, and an activity counter lets a
 * device thread sleep until there is something to play.
 */
#include "platform/audio/AudioMixer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/audio/StreamCapture.h"

AudioMixer::AudioMixer() {
  for (auto& s : sources_) s.store(nullptr, std::memory_order_relaxed);
}

bool AudioMixer::AddSource(AudioSource* source) {
  if (!source) return false;
  for (auto& s : sources_)
    if (s.load(std::memory_order_acquire) == source) return false;
  for (auto& s : sources_) {
    AudioSource* expected = nullptr;
    if (s.compare_exchange_strong(expected, source, std::memory_order_acq_rel)) return true;
  }
  return false;
}

bool AudioMixer::RemoveSource(AudioSource* source, int timeoutMs) {
  bool found = false;
  for (auto& s : sources_) {
    AudioSource* expected = source;
    // Clearing the slot must come before the counter is read: a render either loads the null or
    // has already made the counter odd, so the wait sees it.
    if (s.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst)) found = true;
  }
  if (!found) return true;
  return AwaitRenderBoundary(timeoutMs);
}

bool AudioMixer::AwaitRenderBoundary(int timeoutMs) {
  // A render that started before the slot was cleared may still hold it.
  uint64_t seq = renderSeq_.load(std::memory_order_seq_cst);
  // Even means no render is running, and a later one finds the slot cleared. At 7 the wait ends
  // once the counter reads anything else, even 9, since the render that made it 7 is over.
  if ((seq & 1) == 0) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (renderSeq_.load(std::memory_order_seq_cst) == seq) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

void AudioMixer::SetCapture(StreamCapture* capture) {
  capture_.store(capture, std::memory_order_seq_cst);
  AwaitRenderBoundary(1000);
}

int AudioMixer::SourceCount() const {
  int n = 0;
  for (auto& s : sources_)
    if (s.load(std::memory_order_acquire)) ++n;
  return n;
}

void AudioMixer::Render(float* out, int frames, int64_t firstFrame) {
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
  std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
  for (auto& s : sources_)
    if (AudioSource* src = s.load(std::memory_order_seq_cst)) src->Render(out, frames, firstFrame);
  limiter_.Process(out, frames);
  if (StreamCapture* c = capture_.load(std::memory_order_seq_cst)) c->Push(out, frames);
  renderSeq_.fetch_add(1, std::memory_order_seq_cst);
}

void AudioMixer::ToInt16(const float* in, int16_t* out, int samples) {
  for (int i = 0; i < samples; ++i) {
    // Full scale is 32768, so 1.0 is clipped to 32767 while -1.0 fits exactly as -32768.
    float v = in[i] * 32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
    out[i] = int16_t(std::lrint(v));
  }
}

bool AudioMixer::Silent(const float* in, int samples) {
  for (int i = 0; i < samples; ++i)
    if (in[i] != 0.0f) return false;
  return true;
}

void AudioMixer::Wake() {
  activity_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  { std::lock_guard<std::mutex> lock(sleepMutex_); }
  // Taking the mutex, even briefly, keeps this notification from falling between a sleeper's check
  // of the condition and its wait, where it would be lost.
  sleepCv_.notify_all();
}

void AudioMixer::HoldAwake(bool hold) {
  holds_.fetch_add(hold ? 1 : -1, std::memory_order_seq_cst);
  if (hold) Wake();
}

// `seen` must be read before the caller decides to sleep: a Wake in between then makes the
// condition true at once.
bool AudioMixer::WaitForActivity(uint64_t seen, int timeoutMs, bool holdsWake) {
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  bool woken;
  {
    std::unique_lock<std::mutex> lock(sleepMutex_);
    woken = sleepCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return Activity() != seen || (holdsWake && AwakeHeld()); });
  }
  sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  return woken;
}
