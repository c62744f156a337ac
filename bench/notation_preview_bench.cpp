// The print preview: a 20-page preview job drawn again after a page-size
// change (what Full Page, Screen Width and Opt ask the notation window for),
// goal under a second; and the page painter alone on one page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <memory>

#include "notation/ui/NotationPagePainter.h"
#include "notation/ui/TPPreviewFrm.h"
#include "notation/ui/TPvPrinter.h"
#include "notation/ui/TStaffWindow.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"
#include "NotationBenchSong.h"

namespace {

QApplication* App() { return BenchApp(); }

void MakeSong(int bars) { MakeSixteenthsSong(bars); }

void BM_Preview20PagesAfterAPageSizeChange(benchmark::State& state) {
  App();
  MakeSong(80);  // 2 bars a line, 2 systems a page: 20 pages
  TStaffWindow w;
  TStaffWindow::THooks hooks;
  hooks.playing = [] { return false; };
  hooks.position = [] { return 0; };
  w.SetHooks(hooks);
  w.resize(1000, 480);
  w.show();
  w.SetUp();
  w.PrintOptions().barsPerLine = 2;
  w.PrintOptions().stavesPerPage = 4;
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

}  // namespace

BENCHMARK_MAIN();
