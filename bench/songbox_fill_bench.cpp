// Filling the song box from a 400-song list sorted by title, with second
// names, favourite marks and numbers in front. Goal: under 20 ms a fill.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "content/ContentDefinition.h"
#include "content/SongLibrary.h"
#include "mainwindow/SongSelection.h"

namespace {

void MakeContent() {
  ResetContentDefinition();
  ResetSongLibraryState();
  SongCount = kMaxSongs;
  SongTitleTable.assign(kSongTableSize, {});
  SongListTable.assign(1, {});
  std::mt19937 random(400);
  std::uniform_int_distribution<int> letter('A', 'Z');
  for (int s = 1; s <= kMaxSongs; ++s) {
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

void BM_SongBoxFill400ByTitle(benchmark::State& state) {
  MakeContent();
  for (auto _ : state) {
    SongBoxContents box = FillSongBox(0, 17);
    benchmark::DoNotOptimize(box.items.data());
  }
  state.SetLabel("goal < 20 ms");
}
BENCHMARK(BM_SongBoxFill400ByTitle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
