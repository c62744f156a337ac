// The event list over the large benchmark song (every part heard, 50 rows):
// following playback at each 10 ms position update, and a scroll-bar jump
// that refills the rows. Goals: well under 1 ms per update, under 5 ms per jump.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "bench/LargeSmfFile.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/EventList.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"

namespace {
// Loads the song once and opens a list over every track with events.
EventListModel& List() {
  static EventListModel* list = [] {
    large_smf::SetUpSongModel();
    std::string path = large_smf::TestFile().path;
    if (LoadMidiFile(path) != MidiLoadResult::Loaded) std::fprintf(stderr, "the song did not load\n");
    for (int t = 1; t <= kTrackCount; ++t) {
      TrackVars->TrackPlays[t] = TrackVars->TrackEventCount[t] > 0;
      TrackVars->TrackMode[t] = 2;
    }
    auto* m = new EventListModel({nullptr, [](int) {}});
    m->Open(EventListModel::kMaxRows);
    return m;
  }();
  return *list;
}

// One position update of playback at 120 bpm: 9.6 ticks per 10 ms.
void BM_FollowPlayback(benchmark::State& state) {
  EventListModel& m = List();
  Switches->Playing = 1;
  double tick = 0;
  int64_t refills = 0;
  for (auto _ : state) {
    tick += 9.6;
    if (tick > m.LastTick()) tick = 0;
    TimeVars->PlayPosition = int32_t(tick);
    int32_t first = m.Row(0).ordinal;
    m.FollowPlayPosition();
    refills += m.Row(0).ordinal != first;
    benchmark::DoNotOptimize(m.Row(m.SelectedRow()));
  }
  Switches->Playing = 0;
  state.counters["events"] = m.TotalEvents();
  state.counters["refills"] = double(refills);
}
BENCHMARK(BM_FollowPlayback)->Unit(benchmark::kMicrosecond);

// Playback that leaves the rows at every update (a jump of 200 ticks): each
// update refills all 50 rows.
void BM_FollowPlaybackRefillEveryUpdate(benchmark::State& state) {
  EventListModel& m = List();
  Switches->Playing = 1;
  int32_t tick = 0;
  for (auto _ : state) {
    tick += 2000;
    if (tick > m.LastTick()) tick = 0;
    TimeVars->PlayPosition = tick;
    m.FollowPlayPosition();
    benchmark::DoNotOptimize(m.Row(0));
  }
  Switches->Playing = 0;
}
BENCHMARK(BM_FollowPlaybackRefillEveryUpdate)->Unit(benchmark::kMicrosecond);

// The scroll bar's thumb moved to a random place: 50 rows refilled.
void BM_ScrollBarJump(benchmark::State& state) {
  EventListModel& m = List();
  std::mt19937 rng(50);
  for (auto _ : state) {
    m.ScrollTo(1 + int(rng() % EventListModel::kScrollMax));
    benchmark::DoNotOptimize(m.Row(49));
  }
  state.counters["events"] = m.TotalEvents();
}
BENCHMARK(BM_ScrollBarJump)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(large_smf::TestFile().path);
  return 0;
}

// A song built one event at a time, as the click-track conversion, the event
// list's inserts and the page tools build one: 96,000 notes in chords of four
// on four tracks, in time order. Goal: under a second for all of them.
void BM_InsertEventsOneByOne(benchmark::State& state) {
  large_smf::SetUpSongModel();
  constexpr int kEvents = 96000;
  for (auto _ : state) {
    FreeAllTrackEvents();
    TimeVars->PlayPosition = 0;
    for (int i = 0; i < kEvents; ++i) {
      int chord = i / 4;
      InsertEvent(1 + (chord % 4), 0x90, uint8_t(48 + i % 4 * 4), 90, chord * 60, 50, false);
    }
    benchmark::DoNotOptimize(TrackLast[1]);
  }
  state.counters["events"] = kEvents;
  FreeAllTrackEvents();
}
BENCHMARK(BM_InsertEventsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);
