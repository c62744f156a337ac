// Mixes the audio sources into one stream, so MIDI through the built-in
// synthesizer and the song's audio share one clock.
//
// Threads: AddSource/RemoveSource on any thread but the audio thread; Render
// on the audio thread. Sources are published through atomic slots; removal
// waits (with a timeout) until a render that may still use the source ends.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/audio/AudioLimiter.h"
#include "platform/audio/AudioSource.h"

class StreamCapture;

class AudioMixer {
public:
  static constexpr int kMaxSources = 8;

  AudioMixer();
  // False when all slots are taken or the source is already in.
  bool AddSource(AudioSource* source);
  // Returns after no render uses the source any more; false on timeout (the
  // caller must then keep the source alive).
  bool RemoveSource(AudioSource* source, int timeoutMs = 1000);
  int SourceCount() const;

  // Audio thread: writes (not adds) the mixed frames into `out`, through the
  // limiter (transparent below its threshold).
  void Render(float* out, int frames, int64_t firstFrame);
  // Where a copy of every rendered frame goes (borrowed), or nullptr. Returns
  // once no render uses the previous one.
  void SetCapture(StreamCapture* capture);

  // The limiter's state (read on the audio thread, or after rendering stopped).
  const AudioLimiter& Limiter() const { return limiter_; }

  // Float to 16-bit with clipping.
  static void ToInt16(const float* in, int16_t* out, int samples);
  static bool Silent(const float* in, int samples);

  // Idle: a device may stop its stream after a while of silence and wait
  // here. Wake (any thread, never blocks for long: a note is coming, a wave
  // starts) brings it back; while a hold is taken (an open wave source,
  // playing or paused, whose place in the stream must not move) it never
  // stops at all.
  void Wake();
  void HoldAwake(bool hold);
  bool AwakeHeld() const { return holds_.load(std::memory_order_seq_cst) > 0; }
  uint64_t Activity() const { return activity_.load(std::memory_order_seq_cst); }
  // Device thread: waits until the activity count differs from `seen`, a
  // hold is taken (unless `holdsWake` is false) or `timeoutMs` passed; true
  // when woken by one of the first two.
  bool WaitForActivity(uint64_t seen, int timeoutMs, bool holdsWake = true);

private:
  std::array<std::atomic<AudioSource*>, kMaxSources> sources_;
  std::atomic<StreamCapture*> capture_{nullptr};
  std::atomic<uint64_t> renderSeq_{0};  // odd while a render runs
  bool AwaitRenderBoundary(int timeoutMs);
  AudioLimiter limiter_;                // audio thread only
  std::atomic<uint64_t> activity_{0};
  std::atomic<int> holds_{0};
  std::atomic<int> sleepers_{0};
  std::mutex sleepMutex_;
  std::condition_variable sleepCv_;
};
