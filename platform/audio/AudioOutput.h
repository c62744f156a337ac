// The one audio output stream of the program: a mixer and the device it
// plays on. The built-in synthesizer (and later the wave player) add their
// sources to its mixer, so everything shares one clock.
//
// EnsureOpen opens ALSA's "default" device; when that fails it falls back to
// the null device and reports it once through the notice sink (by default a
// line on stderr). Tests and tools install a VirtualAudioDevice with
// UseDevice before anything opens.
//
// Threads: every method on the window thread, except FrameAtTime and
// LatencyFrames, which the engine's timing thread calls without a lock: they
// count themselves in `readers_` while they use the device `current_`
// names, and a device swap clears `current_` and waits for the count to
// drop before the old device closes.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/OutputBuffer.h"
#include "platform/audio/StreamCapture.h"
#include "platform/audio/StreamLock.h"

// Notice ids (resources/strings/engine.txt holds their texts).
inline constexpr int kNoticeNoSoundDevice = 9600;

class AudioOutput {
public:
  static AudioOutput& Shared();

  // True when a device plays (the null device counts: the clock runs).
  bool EnsureOpen();
  // Replaces the device (the current one is closed first) and opens the new
  // one on the mixer. nullptr closes the output. Returns whether it opened.
  bool UseDevice(std::unique_ptr<AudioDevice> device);
  void Close();

  AudioMixer& Mixer() { return mixer_; }
  // The device in use, or nullptr (borrowed; valid until the next UseDevice/Close).
  AudioDevice* Device();
  int64_t FrameAtTime(int64_t timeUs);
  int64_t LatencyFrames();
  // Any thread: the device in use is Starting (AudioDevice::Starting).
  bool DeviceStarting();

  // The map from engine time to stream frames while a wave plays (see
  // StreamLock.h). A device swap clears it: frame numbers start again.
  void LockStream(int64_t timeUs, int64_t frame) {
    heldLock_ = false;
    lock_.Set(timeUs, frame);
  }
  void UnlockStream() {
    heldLock_ = false;
    lock_.Clear();
  }
  void ShiftStreamLock(int64_t deltaUs) { lock_.Shift(deltaUs); }
  bool StreamLocked() const { return lock_.Active(); }
  // Pause with what the device has queued kept (AudioDevice::Hold): the
  // sound goes on at once when the hold ends, and the stream lock then moves
  // on by the time held. LetSoundEndHold sets the lock aside until then (a
  // sound that ends the hold goes by the device's position). False when the
  // device cannot hold (nothing changed).
  bool HoldStream();
  void LetSoundEndHold();
  // True when a hold was in force and its frames now play on (`keep`), the
  // lock back in place; false when there was none or a sound had ended it.
  // `stoodStillUs` gets the time the stream stood still.
  bool EndHold(bool keep, int64_t* stoodStillUs = nullptr);
  bool Holding() const { return holding_; }
  // Any thread: the stream frame at which something due at `dueUs` must
  // sound: on the locked map, else the frame at the DAC then + `leadFrames`.
  int64_t StampFrame(int64_t dueUs, int64_t leadFrames);

  // A copy of the mixed stream into a WAV file (test measurement), until
  // StopCapture (which finishes the file). False with `error` set.
  bool StartCapture(const std::string& path, std::string* error);
  void StopCapture();
  // Frames the capture could not keep (its writer fell behind).
  uint64_t CaptureDropped() const { return capture_.Dropped(); }

  // Where the one "no sound device" notice goes: (id, text).
  void SetNoticeSink(std::function<void(int, const std::string&)> sink);
  // Tests: closes the device, forgets that the notice was given, restores
  // the default sink and the ALSA device name.
  void ResetForTests();
  // The ALSA device to try ("default").
  void SetAlsaDeviceName(const std::string& name) { alsaName_ = name; }
  // The buffer an ALSA device opens with (OutputBufferFor). An open one is
  // opened again when it differs, unless a wave plays on the stream (its
  // place would move) or a pause holds it: then at the next EnsureOpen.
  void SetOutputBuffer(OutputBuffer buffer);
  OutputBuffer WantedOutputBuffer() const { return buffer_; }

private:
  AudioMixer mixer_;
  struct ReaderGuard {
    explicit ReaderGuard(std::atomic<int>& n) : n_(n) { n_.fetch_add(1, std::memory_order_seq_cst); }
    ~ReaderGuard() { n_.fetch_sub(1, std::memory_order_seq_cst); }
    std::atomic<int>& n_;
  };
  std::mutex mutex_;  // window side: device_
  std::unique_ptr<AudioDevice> device_;
  std::atomic<AudioDevice*> current_{nullptr};  // what the timing thread reads
  std::atomic<int> readers_{0};
  StreamLock lock_;
  StreamCapture capture_;
  std::function<void(int, const std::string&)> sink_;
  bool noticeGiven_ = false;
  bool holding_ = false;  // window thread
  bool heldLock_ = false;  // the lock set aside by HoldStream
  int64_t heldLockUs_ = 0, heldLockFrame_ = 0;
  std::string alsaName_ = "default";
  OutputBuffer buffer_ = kRobustOutputBuffer;  // window thread
  OutputBuffer openBuffer_ = kRobustOutputBuffer;  // what the open ALSA device has
};
