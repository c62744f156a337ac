// The virtual audio device: time moves only when its driver calls Pump, and
// every frame is captured. Tests and midirender drive it from a virtual
// clock, faster than real time and the same on every run.
//
// Frame f is at the DAC at the open time + f / 44.1 kHz (no device delay).
// TakeNothingFor(us) makes it a device that a sound server keeps waiting
// after the open: Starting, nothing rendered and frame 0 at open + us.
// Pause freezes the position; on resume the stream continues at the frame
// where it stopped (time is shifted, nothing is skipped).
//
// Threads: Pump and the capture accessors on the driving thread; Position
// and FrameAtTime on any thread.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/AudioDevice.h"

class VirtualAudioDevice : public AudioDevice {
public:
  explicit VirtualAudioDevice(bool capture = true) : capture_(capture) {}

  bool Open(AudioMixer* mixer, std::string* error) override;
  void Close() override;
  void SetPaused(bool paused) override;
  bool IsOpen() const override { return mixer_.load(std::memory_order_acquire) != nullptr; }
  bool Starting() const override;
  // From now, takes nothing for `us` (call after Open).
  void TakeNothingFor(int64_t us);

  int64_t Position() const override { return rendered_.load(std::memory_order_acquire); }
  int64_t FrameAtTime(int64_t timeUs) const override;
  int64_t LatencyFrames() const override { return 0; }
  const char* Kind() const override { return "virtual"; }

  // Renders every frame up to FrameAtTime(nowUs). Returns frames rendered.
  int64_t Pump(int64_t nowUs);
  // Renders exactly `frames` more frames, whatever the time.
  void RenderFrames(int64_t frames);

  // Captured interleaved stereo, full scale 1.0 (empty without capture).
  const std::vector<float>& Captured() const { return captured_; }
  std::vector<int16_t> CapturedInt16() const;
  void ClearCapture() { captured_.clear(); }

private:
  bool capture_;
  std::atomic<AudioMixer*> mixer_{nullptr};
  std::atomic<int64_t> startUs_{0};     // time of frame 0
  std::atomic<int64_t> rendered_{0};
  std::atomic<bool> waits_{false};  // TakeNothingFor: starting until startUs_
  std::atomic<bool> paused_{false};
  std::atomic<int64_t> pausedAtUs_{0};
  std::vector<float> captured_;
  std::vector<float> scratch_;
};
