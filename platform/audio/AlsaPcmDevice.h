// ALSA PCM playback on a named device ("default" reaches PipeWire or
// PulseAudio through their ALSA plugins).
//
// 44.1 kHz stereo S16, by default periods of 1024 frames, a buffer of four
// periods (93 ms): MIDI and the song's audio share the stream, so its delay
// is known and positions stay exact, and a loaded desktop does not starve it
// (a live input played through asks for less: OutputBuffer.h). The
// device thread runs in a real-time class where the system allows it, and
// renders a period whenever the device has room, writes it and then reads
// the delay: DAC position = frames written - delay, kept monotonic, and a
// (time, position) snapshot that FrameAtTime extrapolates from.
//
// After an underrun (starved) the stream frames skip the time lost, so what
// is stamped by the clock (MIDI) and what is placed by frames (the wave)
// stay where they belong relative to each other and to the clock.
// Through the sound server's plugin the stream is opened so that the
// server's underruns are not reported as ours: the server waits for the next
// frames and its delay covers the gap, where a recovery would make a new
// server stream (see OpenPcm).
//
// Idle: after kIdleSeconds of silence with no hold on the mixer (see
// AudioMixer::Wake) the stream pauses and the thread sleeps until woken; the
// position stands still meanwhile, so what is stamped on waking plays the
// stream's delay later, as always. The stream stopped on silence and starts
// on silence: no click.
//
// Hold (Pause in the program): the stream pauses with what it has queued,
// which plays first when the hold ends; the device thread takes both within
// a wait for the device (one period at most).
//
// Threads: Open/Close/SetPaused/the hold on the window thread; the device thread
// renders and writes; Position/FrameAtTime on any thread (DacPosition: the
// time and frame are one snapshot).
#pragma once
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/DacPosition.h"
#include "platform/audio/OutputBuffer.h"

typedef struct _snd_pcm snd_pcm_t;

class AlsaPcmDevice : public AudioDevice {
public:
  static constexpr int kPeriod = kRobustOutputBuffer.periodFrames;  // the default
  static constexpr int kIdleSeconds = 3;

  explicit AlsaPcmDevice(std::string name = "default", OutputBuffer buffer = kRobustOutputBuffer)
      : name_(std::move(name)), period_(buffer.periodFrames), periods_(buffer.periods) {}
  ~AlsaPcmDevice() override { Close(); }

  bool Open(AudioMixer* mixer, std::string* error) override;
  void Close() override;
  void SetPaused(bool paused) override;
  bool Hold() override;
  void LetSoundEndHold() override;
  int64_t EndHold(bool keep) override;
  bool IsOpen() const override { return running_.load(std::memory_order_acquire); }
  bool Starting() const override {
    return running_.load(std::memory_order_acquire) &&
           written_.load(std::memory_order_acquire) <= startFill_.load(std::memory_order_acquire);
  }

  int64_t Position() const override { return position_.Position(); }
  int64_t FrameAtTime(int64_t timeUs) const override { return position_.FrameAtTime(timeUs); }
  // The buffer, or the delay last measured when that is longer (a sound
  // server behind the ALSA plugin adds its own).
  int64_t LatencyFrames() const override {
    return std::max(bufferFrames_.load(std::memory_order_relaxed), lastDelay_.load(std::memory_order_acquire));
  }
  const char* Kind() const override { return "alsa"; }
  int PeriodFrames() const { return period_; }
  int64_t BufferFrames() const { return bufferFrames_.load(std::memory_order_relaxed); }

  uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // Times the stream stopped for idleness, and whether it is stopped now.
  uint64_t IdleStops() const { return idleStops_.load(std::memory_order_relaxed); }
  bool Idle() const { return idle_.load(std::memory_order_acquire); }
  // Frames handed to ALSA since Open, and the device's delay at the last
  // position reading (Position = written - delay, kept monotonic).
  int64_t FramesWritten() const { return written_.load(std::memory_order_acquire); }
  int64_t LastDelayFrames() const { return lastDelay_.load(std::memory_order_acquire); }
  // Where a gap in the sound came from. Waits: the device gave no room for
  // a whole wait (100 ms, longer than the buffer) while playing: the sound
  // server stalled, not this program. Late periods: rendering and writing
  // one period took longer than it plays: this program fell behind.
  uint64_t DeviceWaits() const { return deviceWaits_.load(std::memory_order_relaxed); }
  int64_t LongestDeviceWaitUs() const { return longestWaitUs_.load(std::memory_order_relaxed); }
  uint64_t LatePeriods() const { return latePeriods_.load(std::memory_order_relaxed); }
  int64_t LongestPeriodUs() const { return longestPeriodUs_.load(std::memory_order_relaxed); }
  // One line on the above, with when the first underruns and long waits
  // came (which came first tells a stalled server from a recovery);
  // empty when the sound never ran dry or waited.
  std::string HealthReport() const;

private:
  void Run();
  void Snapshot(bool advancing);
  // Device thread: stops the stream and sleeps until the mixer is woken.
  void SleepWhileIdle();
  // Device thread: after a stall, moves the stream's frame count on by the
  // time lost (from the clock), so later frames keep their place.
  void SkipLostFrames();
  // Device thread: notes an underrun ('U') or the end of a run of empty
  // waits ('W', `ms` long) for the report.
  void Note(char kind, int64_t ms);
  // Device thread: pauses or goes on (see the hold states below).
  void ApplyPause(bool pause, bool drop);

  std::string name_;
  int period_, periods_;           // asked for; the device may round them
  snd_pcm_t* pcm_ = nullptr;       // device thread while running
  AudioMixer* mixer_ = nullptr;    // set before the thread starts
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  bool canPause_ = false;  // set at Open
  // The hold: the window takes it (kHeld) and arms it (kHeldUntilSound); an
  // end (kEndKeep, kEndDrop) is carried out by the device thread, which then
  // sets kNoHold. A sound while armed makes the thread end it itself (drop).
  enum : int { kNoHold, kHeld, kHeldUntilSound, kEndKeep, kEndDrop };
  std::atomic<int> hold_{kNoHold};
  std::atomic<uint64_t> holdSeen_{0};   // mixer activity when armed
  std::atomic<bool> held_{false};       // device thread: the stream stands still for a hold
  std::atomic<int64_t> stoodStillUs_{0};  // of the last hold, set before hold_ goes back to kNoHold
  int64_t stillSinceUs_ = 0;            // device thread
  std::atomic<int64_t> written_{0};
  // Starting until written_ passes it: the frames of the first fill.
  std::atomic<int64_t> startFill_{0};
  std::atomic<int64_t> lastDelay_{0};  // frames, from the last snd_pcm_delay
  DacPosition position_;  // not advancing while paused or starved: no extrapolation
  std::atomic<int64_t> bufferFrames_{int64_t(period_) * periods_};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> idleStops_{0};
  std::atomic<bool> idle_{false};
  std::atomic<uint64_t> deviceWaits_{0};
  std::atomic<int64_t> longestWaitUs_{0};
  std::atomic<uint64_t> latePeriods_{0};
  std::atomic<int64_t> longestPeriodUs_{0};
  struct Incident {
    char kind;
    int64_t atMs, ms;  // since Open
  };
  static constexpr int kIncidents = 12;
  Incident incidents_[kIncidents] = {};  // device thread; read after it ended
  int incidentCount_ = 0;
  int64_t openUs_ = 0;
  int64_t lastSnapUs_ = 0;  // device thread: the clock at the last snapshot
  std::thread thread_;
};
