// Spelling a 400-bar two-staff song bar by bar with irregular detection on:
// the window's gathering is a copy of prepared notes, so the time is the
// engine's (clearing the tables, the clean-up passes, the patterns, the
// irregular beats, the carries). Goal: well under 10 ms for the song.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "notation/Engraver.h"

namespace {
struct Note {
  uint8_t at, length, pitch;
};
struct StaffBar {
  std::vector<Note> notes;
  int irregularBeat = -1;  // 0-based, -1 none
  int n = 0;
  std::vector<Note> positions;
};

class SongWindow : public IEngraverWindow {
public:
  const StaffBar* bar = nullptr;
  long groups = 0;
  void GatherBar(TEngraver& e) override {
    for (const Note& n : bar->notes) {
      e.SlotLength[n.at] = std::max<int32_t>(e.SlotLength[n.at], n.length);
      e.SlotEvents[n.at][n.pitch] = {EventHandle{NodeIndex(n.pitch + 1), 1}, 0, 480};
      e.SlotLowPitch[n.at] = std::min(e.SlotLowPitch[n.at], n.pitch);
      e.SlotHighPitch[n.at] = std::max(e.SlotHighPitch[n.at], n.pitch);
    }
    if (bar->irregularBeat >= 0) {
      e.IrregularBeatFlag[e.StaffIndex][bar->irregularBeat] = 1;
      e.IrregularBeatNotes[e.StaffIndex][bar->irregularBeat] = uint8_t(bar->n);
    }
  }
  void GatherBeat(TEngraver& e) override {
    TIrregularGroup& g = e.IrregularGroup;
    for (const Note& n : bar->positions) {
      g.length[n.at] = n.length;
      g.events[n.at][n.pitch] = {EventHandle{NodeIndex(n.pitch + 1), 1}, 0, 120};
      g.lowPitch[n.at] = std::min(g.lowPitch[n.at], n.pitch);
      g.highPitch[n.at] = std::max(g.highPitch[n.at], n.pitch);
    }
  }
  void DrawGroup(TEngraver& e) override { groups += e.CurrentGroup.count; }
  void DrawColumns(TEngraver& e) override { groups += e.IrregularResult.itemCount; }
};

// A varied song: melody of eighths, sixteenths, dotted and held notes; a bass
// of chords and long notes; every fifth bar a quintuplet or triplet beat.
std::vector<StaffBar> MakeStaff(bool upper, int bars) {
  std::vector<StaffBar> song(bars);
  for (int b = 0; b < bars; ++b) {
    StaffBar& bar = song[b];
    uint8_t base = upper ? 67 : 43;
    switch ((b + (upper ? 0 : 2)) % 4) {
      case 0: bar.notes = {{0, 2, base}, {2, 2, uint8_t(base + 2)}, {4, 6, base}, {10, 2, uint8_t(base + 4)}, {12, 6, base}}; break;
      case 1: bar.notes = {{2, 1, base}, {3, 1, uint8_t(base + 1)}, {4, 3, base}, {7, 1, base}, {8, 8, uint8_t(base + 7)}}; break;
      case 2: bar.notes = {{0, 4, base}, {0, 4, uint8_t(base + 4)}, {0, 4, uint8_t(base + 7)}, {6, 6, base}, {14, 2, base}}; break;
      default: bar.notes = {{0, 1, base}, {1, 1, base}, {2, 1, base}, {3, 1, base}, {5, 11, uint8_t(base - 5)}}; break;
    }
    if (b % 5 == 4) {
      bar.irregularBeat = upper ? 1 : 3;
      bar.n = upper ? 5 : 3;
      bar.positions = {{0, 1, base}, {1, 2, uint8_t(base + 2)}, {uint8_t(bar.n - 1), 3, base}};
    }
  }
  return song;
}

void BM_SpellSong400Bars(benchmark::State& state) {
  constexpr int kBars = 400;
  std::vector<StaffBar> upper = MakeStaff(true, kBars), lower = MakeStaff(false, kBars);
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.DetectIrregularRhythms = true;
  SongWindow window;
  for (auto _ : state) {
    engine->ResetTieCarry();
    engine->ResetGroupState();
    for (int b = 0; b < kBars; ++b) {
      engine->FirstStaffOfBar = 1;
      window.bar = &upper[b];
      engine->SpellBar(window, true, 4, 4);
      engine->FirstStaffOfBar = 0;
      window.bar = &lower[b];
      engine->SpellBar(window, false, 4, 4);
      engine->PrevSlots = engine->Slots;
    }
    benchmark::DoNotOptimize(window.groups);
  }
  state.counters["staff_bars"] = 2 * kBars;
  state.counters["us_per_staff_bar"] = benchmark::Counter(
      2.0 * kBars * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpellSong400Bars)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
