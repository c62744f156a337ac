// The print preview: a 20-page preview job drawn again after a page-size
// change (what Full Page, Screen Width and Opt ask the notation window for),
// goal under a second; the page painter alone on one page; and the longest
// preview, 3001 pages of a 3,010-bar song at one bar a line, with the
// program's resident memory while it is open (goal: under 300 MB) and a
// page turn (goal: immediate, a few milliseconds).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>

#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/TPPreviewFrm.h"
#include "notation/ui/TPvPrinter.h"
#include "notation/ui/TStaffWindow.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"
#include "NotationBenchSong.h"

namespace {

QApplication* App() { return BenchApp(); }

// The notation window shown and set up, stopped at the song's start, printing
// `barsPerLine` bars a line and `stavesPerPage` staves a page.
void ShowStopped(TStaffWindow& w, int barsPerLine, int stavesPerPage) {
  TStaffWindow::THooks hooks;
  hooks.playing = [] { return false; };
  hooks.position = [] { return 0; };
  w.SetHooks(hooks);
  w.resize(1000, 480);
  w.show();
  w.SetUp();
  w.PrintOptions().barsPerLine = barsPerLine;
  w.PrintOptions().stavesPerPage = stavesPerPage;
}

void MakeSong(int bars) { MakeSixteenthsSong(bars); }

void BM_Preview20PagesAfterAPageSizeChange(benchmark::State& state) {
  App();
  MakeSong(80);  // 2 bars a line, 2 systems a page: 20 pages
  TStaffWindow w;
  ShowStopped(w, 2, 4);
  int pages = 0;
  QTimer::singleShot(0, [&] {
    auto* frame = qobject_cast<TPPreviewFrm*>(QApplication::activeModalWidget());
    bool big = false;
    for (auto _ : state) {
      big = !big;
      SetPreviewPage(big ? PreviewPageOfSize(600, 800) : PreviewPageOfSize(486, 648));
      SendMessage(&w, WM_STAFF_REPRINT, 0, 0);
    }
    pages = w.PreviewPrinter()->PageCount();
    if (frame) frame->reject();
  });
  w.PrintToPreview();
  state.counters["pages"] = pages;
}
BENCHMARK(BM_Preview20PagesAfterAPageSizeChange)->Unit(benchmark::kMillisecond);

void BM_PaintOnePreviewPage(benchmark::State& state) {
  App();
  MakeSong(80);
  TNotationPageJob job;
  job.barsPerLine = 2;
  job.systemsPerPage = 2;
  TNotationPagePainter painter;
  if (painter.Prepare(job, QSize(486, 648), 56) != TNotationPagePainter::TPrepared::Ok) {
    state.SkipWithError("nothing to paint");
    return;
  }
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(painter.RenderPage(n++ % painter.PageCount() + 1));
  state.counters["pages"] = painter.PageCount();
}
BENCHMARK(BM_PaintOnePreviewPage)->Unit(benchmark::kMillisecond);

// The resident set of this process now, in MB.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_Preview3001Pages(benchmark::State& state) {
  App();
  MakeSong(3010);
  TStaffWindow w;
  ShowStopped(w, 1, 2);  // one system a page
  PrintThruBar = 3010;
  // The refusal of page 3002 (or of an earlier one) is noted, not shown.
  std::string refused;
  SetMessageSink([&refused](WindowHandle, const std::string& text, const std::string&, unsigned) {
    refused = text;
    return IDOK;
  });
  const double before = ResidentMb();
  double open = 0, turnMs = 0, kept = 0;
  int pages = 0;
  for (auto _ : state) {
    QTimer::singleShot(0, [&] {
      auto* frame = qobject_cast<TPPreviewFrm*>(QApplication::activeModalWidget());
      if (!frame) return;
      pages = w.PreviewPrinter()->PageCount();
      open = ResidentMb();
      kept = double(w.PreviewPrinter()->KeptBytes()) / 1048576.0;
      // Page turns as the Next button makes them, across the whole job.
      constexpr int kTurns = 60;
      QElapsedTimer t;
      t.start();
      for (int i = 0; i < kTurns; ++i) {
        frame->ShowPage(1 + (i * 53) % std::max(1, pages));
        frame->repaint();
      }
      turnMs = double(t.nsecsElapsed()) / 1e6 / kTurns;
      frame->reject();
    });
    w.PrintToPreview();
  }
  state.counters["pages"] = pages;
  state.counters["rss_open_mb"] = open;
  state.counters["rss_before_mb"] = before;
  state.counters["turn_ms"] = turnMs;
  state.counters["kept_mb"] = kept;
  PrintThruBar = 1000;
  state.SetLabel(refused);
  SetMessageSink(nullptr);
}
BENCHMARK(BM_Preview3001Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
