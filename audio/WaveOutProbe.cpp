#include "audio/WaveOutProbe.h"

#include "audio/WaveErrorBox.h"
#include "audio/WaveFile.h"
#include "platform/audio/AudioOutput.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

bool WaveOutProbe::Open(int code) {
  Stop();
  if (code < 1 || code > kWaveFormatCodeCount) return false;
  const WaveFormatEntry& f = kWaveFormatTable[code - 1];
  WaveOutFormat format{f.channels, f.rate, f.bits};
  if (WaveOutDevice::Query(format) != kWaveOutOk) return false;
  output_.EnsureOpen();
  device_ = std::make_unique<WaveOutDevice>(&output_);
  // The buffers are only returned, never refilled: nothing to do on a return.
  int rc = device_->Open(format, [](WaveOutHeader*) {});
  if (rc != kWaveOutOk) {
    device_.reset();
    // The analysis tries every format: only the high ones (24-bit, 48 kHz
    // and up) tell why, and once a run.
    static bool told = false;
    if (!told && (f.bits >= 24 || f.rate >= 48000)) {
      told = true;
      ShowWaveOutError(rc);
    }
    return false;
  }
  device_->Pause();
  const uint32_t length = uint32_t(kBufferBytes - kBufferBytes % format.BlockBytes());
  silence_.assign(length, f.bits == 8 ? 0x80 : 0);
  headers_.assign(kBuffers, WaveOutHeader{});
  for (WaveOutHeader& h : headers_) {
    h.data = silence_.data();
    h.length = length;
    h.user = 1;
    // A buffer that cannot be prepared or written fails the probe: the
    // analysis must not measure a device that plays nothing.
    if ((rc = WaveOutDevice::Prepare(&h)) != kWaveOutOk) {
      WaveErrorBox(LoadStringById(1005));
      ShowNumberBox(rc);
      Stop();
      return false;
    }
    if ((rc = device_->Write(&h)) != kWaveOutOk) {
      WaveErrorBox(LoadStringById(1006));
      ShowNumberBox(rc);
      Stop();
      return false;
    }
  }
  device_->Restart();
  return true;
}

int64_t WaveOutProbe::PositionBytes() { return device_ ? device_->PositionBytes() : 0; }

void WaveOutProbe::Stop() {
  if (device_) {
    device_->Reset();
    device_->Close();
    device_.reset();
  }
  for (WaveOutHeader& h : headers_) WaveOutDevice::Unprepare(&h);
  headers_.clear();
  silence_.clear();
}
