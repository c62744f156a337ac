// The notation window following playback. Goals: a cursor move repaints
// only its strip (the update rectangle is printed); a page turn of a
// full-width two-staff line of sixteenths under 8 ms; printing a 400-bar
// two-staff song to PDF; idle CPU near zero with the window shown and
// stopped (CPU time over one second of the event loop is printed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QPrinter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "notation/ui/TStaffWindow.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"
#include "NotationBenchSong.h"

namespace {

// Called first in each benchmark, because a QWidget needs a QApplication and BENCHMARK_MAIN
// creates none.
QApplication* App() { return BenchApp(); }

void MakeSong(int bars) {
  MakeSixteenthsSong(bars);
  UserSettings.OptionsBarsPerLine = 2;
  UserSettings.ScrollAheadEnabled = 1;
  UserSettings.ScrollAheadTriggerAt = 70;
  UserSettings.ScrollAheadAmount = 50;
}

// The hook keeps the pointer, not the value, so the caller's flag must outlive the window; the
// benchmarks declare it before the window for that reason.
std::unique_ptr<TStaffWindow> OpenWindow(bool* playing) {
  auto w = std::make_unique<TStaffWindow>();
  TStaffWindow::THooks hooks;
  hooks.playing = [playing] { return *playing; };
  hooks.position = [] { return 0; };
  w->SetHooks(hooks);
  w->resize(1280, 520);
  w->show();
  w->SetUp();
  // Delivers the events pending from show and set-up, so they don't fall into the first timed
  // iteration.
  App()->processEvents();
  return w;
}

void BM_CursorMove(benchmark::State& state) {
  App();
  MakeSong(16);
  bool playing = true;
  auto w = OpenWindow(&playing);
  int32_t t = 0;
  for (auto _ : state) {
    // Steps of 8 ticks; 1400 / 8 = 175, so every 175th move jumps back to exactly 0.
    t = (t + 8) % 1400;
    w->FollowPlayback(t, true);
    // Inside the timing on purpose: Qt delivers posted paints from the event loop, and without
    // this the moves' updates would pile up unpainted.
    App()->processEvents();
  }
  // Read after the loop, so the size is that of the last update alone.
  const QRect r = w->LastUpdateRect();
  state.counters["strip_w"] = r.width();
  state.counters["strip_h"] = r.height();
  state.counters["full_renders"] = w->FullRenders();
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

void BM_PageTurnOfTwoStaffSixteenths(benchmark::State& state) {
  App();
  MakeSong(64);
  bool playing = true;
  auto w = OpenWindow(&playing);
  int32_t line = 0;
  for (auto _ : state) {
    line = (line + 1) % 30;
    w->FollowPlayback(line * w->Line().LineTicks + 1, true);
  }
  state.counters["notes_on_line"] = w->Layer().PageNoteCount();
}
BENCHMARK(BM_PageTurnOfTwoStaffSixteenths)->Unit(benchmark::kMillisecond);

void BM_Print400BarsToPdf(benchmark::State& state) {
  App();
  MakeSong(400);
  bool playing = false;
  auto w = OpenWindow(&playing);
  QTemporaryDir dir;
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("b.pdf"));
    w->PrintNotation(printer);
  }
  state.counters["pages"] = w->PrintedPages();
}
BENCHMARK(BM_Print400BarsToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IdleCpuWhenStopped(benchmark::State& state) {
  App();
  MakeSong(16);
  bool playing = false;
  auto w = OpenWindow(&playing);
  for (auto _ : state) {
    rusage a{}, b{};
    getrusage(RUSAGE_SELF, &a);
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    getrusage(RUSAGE_SELF, &b);
    // User plus system time in milliseconds. The microsecond difference may be negative: from 1 s
    // 900000 us to 2 s 100000 us gives 1000 - 800 = 200 ms.
    const double cpu = (b.ru_utime.tv_sec - a.ru_utime.tv_sec) * 1e3 + (b.ru_utime.tv_usec - a.ru_utime.tv_usec) / 1e3 +
                       (b.ru_stime.tv_sec - a.ru_stime.tv_sec) * 1e3 + (b.ru_stime.tv_usec - a.ru_stime.tv_usec) / 1e3;
    state.counters["cpu_ms_per_s"] = cpu;
  }
}
BENCHMARK(BM_IdleCpuWhenStopped)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
