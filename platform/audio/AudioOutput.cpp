/*
 * Owns the choice of output device and swaps it while another thread may be asking it for frame
 * times. EnsureOpen tries ALSA and falls back to paced silence, and UseDevice takes the old device
 * out of reach, closes it and installs the next. The rest keeps the map from time to stream frames
 * right across holds, and attaches the capture to the mixer only while its file is open.
 */
#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/audio/AlsaPcmDevice.h"
#include "platform/audio/NullAudioDevice.h"

AudioOutput& AudioOutput::Shared() {
  static AudioOutput output;
  return output;
}

bool AudioOutput::EnsureOpen() {
  bool reopen = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_ && device_->IsOpen()) {
      // A changed buffer size alone forces a reopen, and just for ALSA, since the other devices
      // are not built from it.
      reopen = std::strcmp(device_->Kind(), "alsa") == 0 && !(openBuffer_ == buffer_) && !lock_.Active() && !holding_;
      if (!reopen) return true;
    }
  }
  // Close ends in UseDevice, which locks the same non-recursive mutex, so the call has to wait
  // until the block above has released it.
  if (reopen) Close();  // opened again below with the buffer wanted now
  // "null" is ours: silence paced in real time (ALSA's own null plays as fast as it is fed).
  if (alsaName_ == "null") return UseDevice(std::make_unique<NullAudioDevice>());
  auto alsa = std::make_unique<AlsaPcmDevice>(alsaName_, buffer_);
  std::string error;
  if (alsa->Open(&mixer_, &error)) {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = std::move(alsa);
    openBuffer_ = buffer_;
    current_.store(device_.get(), std::memory_order_seq_cst);
    return true;
  }
  if (!noticeGiven_) {
    noticeGiven_ = true;
    std::string text = "No sound device could be opened (" + error + "); playing silently.";
    if (sink_) sink_(kNoticeNoSoundDevice, text);
    else std::fprintf(stderr, "keyfolio: %s\n", text.c_str());
  }
  return UseDevice(std::make_unique<NullAudioDevice>());
}

bool AudioOutput::UseDevice(std::unique_ptr<AudioDevice> device) {
  lock_.Clear();
  holding_ = false;
  std::unique_ptr<AudioDevice> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(device_);
    // Readers count themselves before they load this pointer, so after the store each one either
    // sees null or is included in the count awaited below.
    current_.store(nullptr, std::memory_order_seq_cst);
  }
  // A timing-thread reader that picked the old device up finishes first.
  while (readers_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  if (old) old->Close();
  old.reset();
  if (!device) return false;
  std::string error;
  bool ok = device->Open(&mixer_, &error);
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = std::move(device);
  current_.store(device_.get(), std::memory_order_seq_cst);
  return ok;
}

void AudioOutput::Close() { UseDevice(nullptr); }

AudioDevice* AudioOutput::Device() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_.get();
}

int64_t AudioOutput::FrameAtTime(int64_t timeUs) {
  ReaderGuard guard(readers_);
  AudioDevice* d = current_.load(std::memory_order_seq_cst);
  return d ? d->FrameAtTime(timeUs) : 0;
}

int64_t AudioOutput::LatencyFrames() {
  ReaderGuard guard(readers_);
  AudioDevice* d = current_.load(std::memory_order_seq_cst);
  return d ? d->LatencyFrames() : 0;
}

bool AudioOutput::DeviceStarting() {
  ReaderGuard guard(readers_);
  AudioDevice* d = current_.load(std::memory_order_seq_cst);
  return d && d->Starting();
}

int64_t AudioOutput::StampFrame(int64_t dueUs, int64_t leadFrames) {
  int64_t frame = 0;
  // The locked map gives the frame as it is; the lead is added just to the device's estimate. With
  // the DAC at frame 44100 then and a lead of 4096, the result is 48196.
  if (lock_.FrameAt(dueUs, &frame)) return frame;
  return FrameAtTime(dueUs) + leadFrames;
}

bool AudioOutput::HoldStream() {
  if (holding_) return true;
  AudioDevice* d = Device();
  if (!d || !d->Hold()) return false;
  holding_ = true;
  heldLock_ = false;
  return true;
}

void AudioOutput::LetSoundEndHold() {
  if (!holding_) return;
  // From now on a sound ends the hold and plays at once: it must not be
  // stamped on a map whose frames stand still.
  heldLock_ = lock_.Get(&heldLockUs_, &heldLockFrame_);
  lock_.Clear();
  if (AudioDevice* d = Device()) d->LetSoundEndHold();
}

bool AudioOutput::EndHold(bool keep, int64_t* stoodStillUs) {
  if (!holding_) return false;
  holding_ = false;
  AudioDevice* d = Device();
  const int64_t still = d ? d->EndHold(keep) : -1;
  if (stoodStillUs) *stoodStillUs = std::max<int64_t>(still, 0);
  const bool setAside = heldLock_;
  heldLock_ = false;
  // After a kept hold the map moves later by the standstill: frame 44100 due at 1000000 us, held
  // for 500000 us, becomes due at 1500000 us. A map set aside stays cleared if the frames were
  // dropped.
  if (still < 0 || !keep) return false;
  // The frames stood still that long: the same frame now belongs to a later time.
  if (setAside) lock_.Set(heldLockUs_ + still, heldLockFrame_);
  else lock_.Shift(still);
  return true;
}

bool AudioOutput::StartCapture(const std::string& path, std::string* error) {
  if (capture_.IsOpen()) return true;
  if (!capture_.Open(path, error)) return false;
  // Attached only once the file is open, because the audio thread may push frames from this moment
  // on.
  mixer_.SetCapture(&capture_);
  return true;
}

void AudioOutput::StopCapture() {
  if (!capture_.IsOpen()) return;
  // Detaching waits up to a second for a running render, so it comes before the capture is closed.
  mixer_.SetCapture(nullptr);
  capture_.Close();
}

void AudioOutput::SetOutputBuffer(OutputBuffer buffer) {
  if (buffer == buffer_) return;
  buffer_ = buffer;
  bool open = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    open = device_ && device_->IsOpen();
  }
  // EnsureOpen decides whether the change can apply now; with no open device the size is just
  // remembered for the next open.
  if (open) EnsureOpen();
}

void AudioOutput::SetNoticeSink(std::function<void(int, const std::string&)> sink) { sink_ = std::move(sink); }

void AudioOutput::ResetForTests() {
  Close();
  noticeGiven_ = false;
  sink_ = nullptr;
  alsaName_ = "default";
  buffer_ = openBuffer_ = kRobustOutputBuffer;
}
