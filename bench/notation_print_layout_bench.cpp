// Spelling and laying out a 400-bar two-staff song for print, spacing pass
// on: the track as the notation reads it (TTrackView, notes played by hand:
// every onset and end ±20 ticks), the printed lines, and per bar and staff
// the gathering (columns, grid choice), the engine with the spacing pass on,
// the slot layout and each irregular beat's spacing.
// Goal: well under a second, aim 100 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "notation/Engraver.h"
#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "notation/NoteSpacing.h"

namespace {
constexpr int32_t kPpq = 480;
constexpr int kBars = 400;

class PrintWindow : public IEngraverWindow {
public:
  explicit PrintWindow(TStaffGatherer& g) : g_(g) {}
  void GatherBar(TEngraver& e) override { g_.GatherBar(e); }
  void GatherBeat(TEngraver& e) override { g_.GatherBeat(e); }
  void DrawGroup(TEngraver& e) override {
    items += e.CurrentGroup.count;
    for (int i = 0; i < e.CurrentGroup.count; ++i) slotLayout.kind[e.CurrentGroup.slot[size_t(i)] & 15] = kColumnNote;
  }
  void DrawColumns(TEngraver& e) override {
    items += e.IrregularResult.itemCount;
    beat.columnCount = e.IrregularResult.n;
    beat.beat = e.IrregularGroup.beat;
    for (int k = 0; k < e.IrregularResult.n && k < 64; ++k) beat.kind[size_t(k)] = kColumnNote;
    LayoutBarSpacing(beat, start, width, x, e.SpacingPass == 0);
  }
  long items = 0;
  TBarSlotLayout slotLayout;
  TBeatLayout beat;
  TBeatPercents start{}, width{};
  std::array<double, kMaxPositions> x{};

private:
  TStaffGatherer& g_;
};

TTrackView MakeSong() {
  TTrackView t;
  uint32_t seed = 7;
  auto jitter = [&] {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % 41) - 20;
  };
  auto note = [&](int32_t tick, int pitch, int32_t d) {
    const int32_t s = tick + jitter();
    t.AddNote(s, pitch, 80, std::max<int32_t>(1, tick + d + jitter() - s));
  };
  for (int b = 0; b < kBars; ++b) {
    const int32_t bar = b * 4 * kPpq;
    // Melody: eighths and sixteenths, a triplet every fifth bar.
    for (int i = 0; i < 4; ++i) note(bar + i * 240, 67 + i % 5, 240);
    if (b % 5 == 4) {
      for (int i = 0; i < 3; ++i) note(bar + 960 + i * 160, 72 - i, 160);
    } else {
      for (int i = 0; i < 4; ++i) note(bar + 960 + i * 120, 72 - i, 120);
    }
    note(bar + 1440, 74, 480);
    // Bass: chords and long notes.
    for (int p : {43, 47, 50}) note(bar, p, 960);
    note(bar + 960, 45, 480);
    note(bar + 1440, 48, 480);
  }
  t.Finish(TNotationSettings{});
  return t;
}

void BM_SpellAndLayOut400BarsForPrint(benchmark::State& state) {
  const TTrackView song = MakeSong();
  TBarMap bars;
  bars.Set({TBarMap::Segment{}}, kPpq);
  TStaffGatherer gatherer;
  gatherer.SetTrack(&song);
  PrintWindow window(gatherer);
  window.slotLayout.hasDevice = false;
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.PPQ = kPpq;
  TPrintSettings print;
  print.BarsPerLine = 4;
  print.SystemsPerPage = 5;
  for (auto _ : state) {
    const std::vector<TPrintLine> lines = LayoutPrintLines(print, kBars, bars, &song);
    engine->ResetTieCarry();
    engine->ResetGroupState();
    for (const TPrintLine& line : lines) {
      for (int b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
        const TMeterBar bar = bars.Bar(b);
        const int beats = SpelledBeats(bar, kPpq, TMeterRule::WholeQuarters);
        if (!beats) {
          engine->SkipBar();
          continue;
        }
        gatherer.SetBar(bar.tick, beats);
        window.start = {};
        window.width = {};
        window.slotLayout.kind = {};
        engine->SpacingPass = 1;
        engine->FirstStaffOfBar = 1;
        engine->LastStaffOfBar = 0;
        engine->SpellBar(window, true, beats, 4);
        engine->FirstStaffOfBar = 0;
        engine->LastStaffOfBar = 1;
        engine->SpellBar(window, false, beats, 4);
        ComputeBarSlotLayout(window.slotLayout, 100, window.start, window.width);
        engine->PrevSlots = engine->Slots;
      }
    }
    benchmark::DoNotOptimize(window.items);
  }
  state.counters["bars"] = kBars;
}
BENCHMARK(BM_SpellAndLayOut400BarsForPrint)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
