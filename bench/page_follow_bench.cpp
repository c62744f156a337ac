// The page follower's cost on the window thread, on the demo set's song 7
// (16 bars, four pages) in a page view of the main window's size:
// - a pump tick whose position stays in the same bar (goal: under 0.1 ms);
// - a page turn from the preloaded page: the exchange, the next page taken
//   out of the archive for a worker to decode, and the repaint (goal: under
//   10 ms, one pump tick);
// - a page turn read from the archive (a stopped jump): extraction, decoding,
//   scaling and the repaint.
// Pages are shown at their own size (632 x 400) and expanded to a 1280 x 1024
// window (1212 x 767).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "content/BarArray.h"
#include "content/PageButtons.h"
#include "mainwindow/ui/TPageView.h"
#include "platform/archive/MemoryZipObj.h"

namespace {

const std::string kDemo = std::string(KF_BINARY_DIR) + "/demo/";

struct Scene {
  MemoryZipObj archive;
  TPageView view;
  explicit Scene(bool expanded) {
    if (!ReadBarArrayFile(kDemo + "KD007.BRY", false) || archive.LoadIntoMemory(kDemo + "KD007B.ZIP") == 0) {
      std::fprintf(stderr, "the demo set is missing under %s\n", kDemo.c_str());
      std::exit(1);
    }
    PageButtons.Clear();
    PageLayoutInput in;
    in.clientWidth = 1280;
    in.clientHeight = 1024;
    in.toolbarHeight = 100;
    in.expanded = expanded;
    PageViewLayout layout;
    layout.size = ComputePageDisplaySize(in);
    layout.screenHeight = 1024;
    view.resize(1280, 924);
    view.SetPageLayout(layout);
    view.SetSong(&archive, "KD", 7);
    view.show();
  }
  int64_t Middle(int bar) const {
    const int64_t start = BarArray[static_cast<size_t>(bar - 1)].SamplePosition;
    const int64_t end = BarArray[static_cast<size_t>(bar)].SamplePosition;
    return (start + end) / 2;
  }
  void At(int bar, bool playing) {
    FollowInputs in;
    in.songPlaying = playing;
    in.enginePlays = playing;
    in.samplePosition = Middle(bar);
    view.Follow(in);
  }
};

void BM_TickWithoutBarChange(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  scene.At(2, true);
  FollowInputs in;
  in.songPlaying = true;
  in.enginePlays = true;
  const int64_t start = BarArray[1].SamplePosition;
  int64_t step = 0;
  for (auto _ : state) {
    in.samplePosition = start + (step++ % 1000);  // moving, but inside bar 2
    scene.view.Follow(in);
  }
  if (scene.view.State().currentBar != 2) state.SkipWithError("the bar changed");
}
BENCHMARK(BM_TickWithoutBarChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The longest bar array (1310 bars), the position in its last bar: the lookup
// walks every bar.
void BM_TickWithoutBarChangeLastOf1310(benchmark::State& state) {
  Scene scene(false);
  ResetBarArrayState();
  for (int i = 0; i < kMaxBars; ++i) {
    TBarRecord b;
    b.SamplePosition = 1000 + 44100 * i;
    b.Page = static_cast<int16_t>(i / 4);
    b.Right = 300;
    b.Bottom = 100;
    BarArray.push_back(b);
  }
  BarArrayHeader.SetCount(kMaxBars);
  CountValidBars();
  FollowInputs in;
  in.samplePosition = BarArray.back().SamplePosition + 10;
  scene.view.Follow(in);
  for (auto _ : state) {
    in.samplePosition = BarArray.back().SamplePosition + 10 + (state.iterations() % 1000);
    scene.view.Follow(in);
  }
  if (scene.view.State().currentBar != kMaxBars) state.SkipWithError("not in the last bar");
}
BENCHMARK(BM_TickWithoutBarChangeLastOf1310)->Unit(benchmark::kMicrosecond);

void BM_PageTurnFromPreloaded(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    scene.view.ResetForSong();
    scene.At(1, true);
    scene.At(4, true);  // page 1, page 2 preloaded
    scene.view.repaint();
    scene.view.FinishPreload();
    state.ResumeTiming();
    scene.At(5, true);  // the turn: exchange, preload page 3
    scene.view.repaint();
  }
  if (scene.view.State().shownPage != 1 || scene.view.State().preloadedPage != 3) state.SkipWithError("no turn");
}
BENCHMARK(BM_PageTurnFromPreloaded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PageTurnFromArchive(benchmark::State& state) {
  Scene scene(state.range(0) != 0);
  scene.At(1, false);
  int bar = 1;
  for (auto _ : state) {
    bar = bar == 1 ? 5 : 1;  // page 2, page 1, ... stopped: read each time
    scene.At(bar, false);
    scene.view.repaint();
  }
  if (scene.view.BlackPage()) state.SkipWithError("the page did not load");
}
BENCHMARK(BM_PageTurnFromArchive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
