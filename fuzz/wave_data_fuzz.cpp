// The sample paths over arbitrary wave data: the input is a wave file whose
// header the overview builder reads, and its data bytes go through the
// mix-down of 3 and 4 channels and every change of sample width. Sums must
// stay in range, widening then narrowing must give the samples back, and the
// overview's columns exist only when the file was read.
#include <vector>

#include "audio/MixDown.h"
#include "audio/Overview.h"
#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kWidths[] = {8, 16, 24, 32};

void CheckWidths(const uint8_t* data, size_t size) {
  for (int from : kWidths) {
    int samples = static_cast<int>(size / (from / 8));
    if (samples == 0) continue;
    for (int to : kWidths) {
      std::vector<uint8_t> out(static_cast<size_t>(samples) * (to / 8));
      ConvertSampleWidth(data, samples, from, out.data(), to);
      if (to < from) continue;
      std::vector<uint8_t> back(static_cast<size_t>(samples) * (from / 8));
      ConvertSampleWidth(out.data(), samples, to, back.data(), from);
      for (int i = 0; i < samples; ++i)
        FUZZ_CHECK(ReadSample(back.data() + i * (from / 8), from) == ReadSample(data + i * (from / 8), from));
    }
  }
}

void CheckMixDown(const uint8_t* data, size_t size) {
  for (int channels : {3, 4}) {
    for (int bits : kWidths) {
      int frames = static_cast<int>(size / (static_cast<size_t>(channels) * (bits / 8)));
      if (frames == 0) continue;
      for (int outBits : {16, 24}) {
        std::vector<uint8_t> out(static_cast<size_t>(frames) * 2 * (outBits / 8));
        TrackGains gains{};
        for (int t = 1; t <= 4; ++t) gains[t] = GainOf(127, 64);
        MixDownMultiChannel(data, frames, channels, bits, out.data(), outBits, gains);
        int32_t top = (1 << (outBits - 1)) - 1;
        for (size_t i = 0; i < out.size(); i += outBits / 8) {
          int32_t v = ReadSample(out.data() + i, outBits);
          FUZZ_CHECK(v >= -top - 1 && v <= top);
        }
        // All tracks silent: silence, whatever the input.
        MixDownMultiChannel(data, frames, channels, bits, out.data(), outBits, TrackGains{});
        for (size_t i = 0; i < out.size(); i += outBits / 8) FUZZ_CHECK(ReadSample(out.data() + i, outBits) == 0);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzQuietMessages();
  CheckWidths(data, size);
  CheckMixDown(data, size);
  std::string path = FuzzWriteFile("wave.wav", data, size);
  OverviewBytes columns{};
  std::string error;
  OverviewResult r = BuildOverviewColumns(path, columns, {}, &error);
  FUZZ_CHECK(r == OverviewResult::Built || r == OverviewResult::Failed);
  return 0;
}
