// Lighting notes on the four instrument views (the strip, the big bitmap
// keyboard, the resizable keyboard and the fretboard) as the pump does it.
//
// The pump drains the ring every 10 ms: at 2,000 notes a second a tick
// brings 20 note messages (10 on, 10 off), each sent to all four views,
// then the event loop paints what they asked to repaint. The time per
// tick over 10 ms is the share of the window thread the instruments take;
// the repainted pixels per note show that each note repaints only its
// marker's rectangle (not the whole view).
//
// Idle: getrusage of the process over 3 s of the event loop with the four
// views shown and nothing sounding.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>
#include <memory>
#include <random>

#include "instruments/ui/TGuitarWindow.h"
#include "instruments/ui/TKeyboards.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"

namespace {

// Counts the pixels of every paint event a view gets.
struct PaintCounter : QObject {
  int64_t pixels = 0;
  int64_t paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) pixels += int64_t(r.width()) * r.height();
      ++paints;
    }
    return false;
  }
};

struct Views {
  TPIANO strip;
  TBIGPIANO big;
  TBigSizeablePiano sizeable;
  TGuitarWindow guitar;
  PaintCounter counter;
  Views() {
    strip.setFixedSize(295, 26);
    big.setFixedSize(1024, 192);
    sizeable.resize(1270, 120);
    guitar.SaveFretboardSize(1280, 168);
    guitar.Model().IndexFingerFret = -1;
    for (QWidget* w : std::initializer_list<QWidget*>{&strip, &big, &sizeable, &guitar}) {
      w->show();
      w->installEventFilter(&counter);
    }
    QApplication::processEvents();
    counter.pixels = counter.paints = 0;
  }
  void Note(int note, int velocity) {
    strip.KeyboardNote(note, velocity, false);
    big.KeyboardNote(note, velocity, false);
    sizeable.KeyboardNote(note, velocity, false);
    guitar.ShowNote(1, note, velocity);
  }
  int64_t ViewPixels() const {
    return int64_t(strip.width()) * strip.height() + int64_t(big.width()) * big.height() +
           int64_t(sizeable.width()) * sizeable.height() + int64_t(guitar.width()) * guitar.height();
  }
};

int64_t CpuUs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return int64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1'000'000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// One pump tick at 2,000 notes a second: 10 notes start, the 10 of the
// previous tick end, then the loop paints.
void BM_PumpTickAt2000NotesPerSecond(benchmark::State& state) {
  Views v;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pitch(40, 88);
  std::array<int, 10> sounding{};
  for (int& n : sounding) n = pitch(rng);
  int64_t notes = 0;
  const int64_t cpuBefore = CpuUs();
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      v.Note(sounding[size_t(i)], 0);
      sounding[size_t(i)] = pitch(rng);
      v.Note(sounding[size_t(i)], 100);
    }
    notes += 20;
    QApplication::processEvents();
  }
  // A tick is due every 10 ms: its time over 10 ms is the thread's share.
  state.counters["notes"] = double(notes);
  const double cpuPerTickUs = double(CpuUs() - cpuBefore) / double(state.iterations());
  state.counters["thread_share_percent"] = cpuPerTickUs / 10'000.0 * 100.0;
  state.counters["repainted_px_per_note_per_view"] = double(v.counter.pixels) / double(notes) / 4.0;
  state.counters["view_px_average"] = double(v.ViewPixels()) / 4.0;
}
BENCHMARK(BM_PumpTickAt2000NotesPerSecond)->Unit(benchmark::kMicrosecond);

// The four views shown, nothing sounding: the CPU percent of one core.
void BM_IdleCpuFourViews(benchmark::State& state) {
  Views v;
  for (auto _ : state) {
    const int64_t before = CpuUs();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    const int64_t used = CpuUs() - before;
    state.SetIterationTime(3.0);
    state.counters["cpu_percent"] = double(used) / 30'000.0;
    state.counters["paints"] = double(v.counter.paints);
  }
}
BENCHMARK(BM_IdleCpuFourViews)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ResetUserSettings();
  SetBinarySettingsDefaults();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
