// The song's audio: building the overview of a 5-minute 44.1 kHz 16-bit
// stereo file against `sox FILE -n stat` on the same file in the same run
// (goal: faster than sox), and the wave-out source's resampling speed in
// multiples of real time at a semitone up and at 48 kHz (goal: 50x or more).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/Overview.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/VirtualAudioDevice.h"
#include "platform/audio/WaveOutDevice.h"

namespace {
const std::string& FiveMinuteFile() {
  static std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "kf-bench-5min.wav").string();
    if (!std::filesystem::exists(p)) {
      std::string cmd = "sox -V1 -r 44100 -n -b 16 -c 2 '" + p + "' synth 300 pinknoise synth 300 sine amod 0.1 gain -3";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "sox could not make the file\n");
    }
    return p;
  }();
  return path;
}

void BM_OverviewBuild(benchmark::State& state) {
  const std::string& file = FiveMinuteFile();
  OverviewBytes cols{};
  for (auto _ : state) {
    std::string error;
    if (BuildOverviewColumns(file, cols, nullptr, &error) != OverviewResult::Built) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(cols);
  }
}
BENCHMARK(BM_OverviewBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxStat(benchmark::State& state) {
  const std::string cmd = "sox '" + FiveMinuteFile() + "' -n stat 2>/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sox failed");
}
BENCHMARK(BM_SoxStat)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten seconds of source audio through the source at (rate, speed); the
// counter "x_realtime" is audio seconds produced per second of work.
void BM_Resample(benchmark::State& state) {
  const int rate = int(state.range(0));
  const double speed = double(state.range(1)) / 1e6;
  const int frames = rate * 10;
  std::vector<uint8_t> data(size_t(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    int16_t v = int16_t((i * 37) % 20000 - 10000);
    data[4 * size_t(i)] = data[4 * size_t(i) + 2] = uint8_t(v);
    data[4 * size_t(i) + 1] = data[4 * size_t(i) + 3] = uint8_t(v >> 8);
  }
  AudioOutput output;
  auto owned = std::make_unique<VirtualAudioDevice>(false);
  VirtualAudioDevice* virt = owned.get();
  output.UseDevice(std::move(owned));
  double produced = 0, seconds = 0;
  for (auto _ : state) {
    WaveOutDevice dev(&output);
    dev.Open({2, rate, 16}, nullptr);
    dev.SetSpeed(speed);
    WaveOutHeader h;
    h.data = data.data();
    h.length = uint32_t(data.size());
    WaveOutDevice::Prepare(&h);
    dev.Write(&h);
    const int64_t out = int64_t(10.0 * 44100 / speed);
    auto t0 = std::chrono::steady_clock::now();
    virt->RenderFrames(out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    produced += double(out) / 44100;
    dev.Reset();
    dev.Close();
  }
  state.counters["x_realtime"] = produced / seconds;
}
BENCHMARK(BM_Resample)
    ->Args({44100, 1059463})   // a semitone up
    ->Args({44100, 943874})    // a semitone down
    ->Args({48000, 1000000})   // rate conversion only
    ->Args({44100, 1000000})   // straight copy
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
