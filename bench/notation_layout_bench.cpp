// The notation's font set-up and bar layout. Goals: creating the fonts and
// metrics of the notation window under 20 ms; the slot layout of a 400-bar
// song (each bar measured, its irregular beats laid out, then the slots)
// under 20 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <vector>

#include "notation/NoteSpacing.h"
#include "notation/ui/NotationFonts.h"

namespace {

void BM_CreateNotationFonts(benchmark::State& state) {
  TFontRequest r;
  r.device = {kDeviceScreen, 96, 96, 1280, 1024, 0};
  r.screenFontPercent = int(state.range(0));
  for (auto _ : state) {
    TNotationFonts f;
    if (!CreateNotationFonts(r, f)) state.SkipWithError("fonts missing");
    benchmark::DoNotOptimize(f.metrics.staffHeight);
  }
}
BENCHMARK(BM_CreateNotationFonts)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SlotLayoutOf400Bars(benchmark::State& state) {
  // Bars of varied content: notes, accidentals, rests, dots, a displaced head,
  // and an irregular beat of five every fourth bar.
  std::vector<TBarSlotLayout> bars(400);
  for (size_t b = 0; b < bars.size(); ++b) {
    TBarSlotLayout& bar = bars[b];
    bar.device = {kDeviceScreen, 96, 96, 1280, 1024, 0};
    bar.barWidthPixels = 280;
    bar.beats = uint8_t(b % 7 == 6 ? 3 : 4);
    for (int s = 0; s < 16; s += int(1 + b % 3)) {
      bar.kind[size_t(s)] = uint8_t(1 + (s + b) % 3);
      bar.slotFacts[size_t(s)].dotted = (s + b) % 5 == 0;
      bar.slotFacts[size_t(s)].displacedRight = (s + b) % 11 == 0;
    }
  }
  TBeatLayout five;
  five.device = bars[0].device;
  five.widthPixels = 70;
  five.columnCount = 5;
  five.beat = 2;
  for (int i = 0; i < 5; ++i) five.kind[size_t(i)] = uint8_t(1 + i % 2);
  std::array<double, kMaxPositions> x{};
  for (auto _ : state) {
    for (size_t b = 0; b < bars.size(); ++b) {
      TBeatPercents start{0, 25, 50, 75}, width{};
      const bool irregular = b % 4 == 0;
      if (irregular) {
        LayoutBarSpacing(five, start, width, x, false);
        LayoutBarSpacing(five, start, width, x, false);  // the other staff
      }
      ComputeBarSlotLayout(bars[b], 100, start, width);
      if (irregular) LayoutBarSpacing(five, start, width, x, true);
      benchmark::DoNotOptimize(bars[b].position);
    }
  }
}
BENCHMARK(BM_SlotLayoutOf400Bars)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
