// One audio output backend: ALSA PCM, the null device or the virtual device.
//
// Every backend plays 44.1 kHz stereo, 16-bit, pulled from an AudioMixer.
// Position() is the frame at the DAC (frames written minus the device's
// delay): monotonic, and frozen while paused or starved. FrameAtTime maps a
// time on the engine clock (NowUs) to the stream frame that is at the DAC
// then, so the synthesizer can stamp each event with its frame.
//
// Threads: Open/Close/SetPaused and the hold on the window thread; Position, FrameAtTime
// and LatencyFrames on any thread (atomics); rendering happens on the
// backend's own thread (ALSA, null) or in Pump (virtual).
#pragma once
#include <cstdint>
#include <string>

class AudioMixer;

class AudioDevice {
public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  virtual ~AudioDevice() = default;
  // Starts pulling from `mixer` (borrowed; must outlive Close). False with
  // `error` set when the device cannot be opened; then nothing is running.
  virtual bool Open(AudioMixer* mixer, std::string* error) = 0;
  virtual void Close() = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual bool IsOpen() const = 0;

  // A pause that keeps the frames the device already holds, so that ending
  // it plays them at once: the sound goes on without the buffer's delay.
  // Position and FrameAtTime stand still meanwhile. From LetSoundEndHold on,
  // any sound asked for (mixer activity) ends the hold and drops the held
  // frames. Hold is false (nothing changed) when the device keeps no frames
  // or cannot pause.
  virtual bool Hold() { return false; }
  virtual void LetSoundEndHold() {}
  // Ends the hold, playing the held frames first (`keep`) or dropping them.
  // Returns how long the stream stood still (us), or -1 when no hold was in
  // force (none taken, or a sound ended it).
  virtual int64_t EndHold(bool keep) {
    (void)keep;
    return -1;
  }

  // True from Open until the device has taken a frame past its first fill:
  // a sound server may keep a new stream waiting a second or more. Position
  // and FrameAtTime stand still meanwhile, and the engine holds the song with
  // them, so nothing falls due that could not be heard in time.
  virtual bool Starting() const { return false; }

  virtual int64_t Position() const = 0;
  virtual int64_t FrameAtTime(int64_t timeUs) const = 0;
  // Frames between rendering and the DAC: how far ahead of FrameAtTime(now)
  // a frame must be stamped to be rendered in time.
  virtual int64_t LatencyFrames() const = 0;
  // "alsa", "null" or "virtual".
  virtual const char* Kind() const = 0;
};

// Frames at 44.1 kHz in `us` microseconds, rounded down.
inline int64_t FramesInUs(int64_t us) {
  return us >= 0 ? us * AudioDevice::kRate / 1'000'000 : -((-us * AudioDevice::kRate + 999'999) / 1'000'000);
}
