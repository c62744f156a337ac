// Filling the song box with 7, 100 and 400 songs sorted by title, with second
// names, favourite marks and numbers in front: the rows the selection
// computes, and those rows put into the window's own combo box. Goal: under
// 20 ms a fill at 400 songs, and a small share of a start-up at every size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <random>
#include <string>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/SongSelection.h"
#include "mainwindow/ui/SongCombo.h"

namespace {

void MakeContent(int songs) {
  ResetContentDefinition();
  ResetSongLibraryState();
  SongCount = songs;
  SongTitleTable.assign(kSongTableSize, {});
  SongListTable.assign(1, {});
  std::mt19937 random(400);
  std::uniform_int_distribution<int> letter('A', 'Z');
  for (int s = 1; s <= songs; ++s) {
    std::string title;
    for (int i = 0; i < 30; ++i) title += static_cast<char>(letter(random));
    SongTitleTable[s].Title = title;
    SongTitleTable[s].SecondName = title.substr(0, 8);
    SongListTable[0].Members[s] = 1;
    FavoriteFlags[s] = s % 7 == 0;
  }
  SongSorting = true;
  SongSortGiven = false;
  ShowNumbersInTitles = true;
}

void BM_SongBoxRows(benchmark::State& state) {
  MakeContent(int(state.range(0)));
  for (auto _ : state) {
    SongBoxContents box = FillSongBox(0, 0);
    benchmark::DoNotOptimize(box.items.data());
  }
  state.SetLabel("goal < 20 ms at 400");
}
BENCHMARK(BM_SongBoxRows)->Arg(7)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_SongBoxRowsIntoTheBox(benchmark::State& state) {
  MakeContent(int(state.range(0)));
  QComboBox combo;
  for (auto _ : state) {
    FillSongCombo(combo, FillSongBox(0, 0));
    benchmark::DoNotOptimize(combo.count());
  }
  if (combo.count() != state.range(0)) state.SkipWithError("the box lacks songs");
  state.SetLabel("goal < 20 ms at 400");
}
BENCHMARK(BM_SongBoxRowsIntoTheBox)->Arg(7)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
