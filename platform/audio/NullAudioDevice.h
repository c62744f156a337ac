// The null device: no sound, paced by the monotonic clock. Used when no
// sound device opens, so the synthesizer and the audio clock keep running.
//
// Its thread renders, every period (256 frames), the frames whose time has
// come and discards them; the DAC position is the frames rendered. Reads
// NowUs(), so a virtual clock paces it too (then it polls every 1 ms).
// After a few seconds of silence it sleeps until the mixer is woken.
//
// Threads: Open/Close/SetPaused on the window thread; the render thread is
// the backend's own; Position/FrameAtTime on any thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/AudioDevice.h"

class NullAudioDevice : public AudioDevice {
public:
  static constexpr int kPeriod = 256;
  static constexpr int kIdleSeconds = 3;

  ~NullAudioDevice() override { Close(); }
  bool Open(AudioMixer* mixer, std::string* error) override;
  void Close() override;
  void SetPaused(bool paused) override;
  bool IsOpen() const override { return running_.load(std::memory_order_acquire); }

  int64_t Position() const override { return rendered_.load(std::memory_order_acquire); }
  int64_t FrameAtTime(int64_t timeUs) const override;
  int64_t LatencyFrames() const override { return kPeriod; }
  const char* Kind() const override { return "null"; }

private:
  void Run();

  AudioMixer* mixer_ = nullptr;                  // set before the thread starts
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int64_t> startUs_{0};              // time of frame 0 (moved on resume)
  std::atomic<int64_t> pausedAtUs_{0};
  std::atomic<int64_t> rendered_{0};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};
