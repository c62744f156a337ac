// The sound-card analysis' probe on the program's wave output: a wave-out
// source of the shared stream opened for one format and started, paused
// first, with 50 silent buffers queued.
//
// Its position is taken at the DAC, so it grows smoothly with the frames
// played and shows no transfer block: the analysis finds entries of 0.
//
// Window thread only. Buffers are owned here and freed by Stop (which
// returns them from the device first).
#pragma once
#include <memory>
#include <vector>

#include "audio/SoundCardAnalysis.h"
#include "platform/audio/WaveOutDevice.h"

class AudioOutput;

class WaveOutProbe : public WaveProbe {
public:
  static constexpr int kBuffers = 50;
  static constexpr int kBufferBytes = 4096;  // cut to whole frames

  // Plays on `output` (borrowed; must outlive the probe).
  explicit WaveOutProbe(AudioOutput& output) : output_(output) {}
  ~WaveOutProbe() override { Stop(); }

  // False, with the device closed, when the format is refused, the device
  // cannot open, or a buffer cannot be prepared or written (each shown once
  // in a message box naming the code).
  bool Open(int code) override;
  int64_t PositionBytes() override;
  void Stop() override;
  bool PositionAtDac() const override { return true; }

  WaveOutDevice* Device() { return device_.get(); }

private:
  AudioOutput& output_;
  std::unique_ptr<WaveOutDevice> device_;
  std::vector<uint8_t> silence_;
  std::vector<WaveOutHeader> headers_;
};
