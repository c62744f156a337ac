// Loading a large Standard MIDI File: the program's reader into the song
// model, against libsmf (smf_load) and midicsv, on one generated file in the
// same run. Prints each time and the ratios.
//
// The file: format 1, 480 per quarter, 17 tracks (a conductor track with
// tempo and meter changes, 16 parts of notes, controllers and pitch bends
// with running status), about 390,000 events and 1.6 MB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/LargeSmfFile.h"
#include "platform/engine/EngineBlocks.h"
#include "shared/MessageBox.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"

#ifdef KF_HAVE_LIBSMF
#include <glib.h>
#include <smf.h>
#endif

extern char** environ;

namespace {
using large_smf::Generated;
using large_smf::TestFile;

void SetUpModel() { large_smf::SetUpSongModel(); }

void BM_LoadMidiFile(benchmark::State& state) {
  SetUpModel();
  const Generated& g = TestFile();
  for (auto _ : state) {
    std::string name = g.path;
    MidiLoadResult r = LoadMidiFile(name);
    if (r != MidiLoadResult::Loaded) state.SkipWithError("the reader did not load the file");
    benchmark::DoNotOptimize(TrackFirst);
  }
  int32_t events = 0;
  for (int t = 1; t <= kTrackCount; ++t) events += TrackVars->TrackEventCount[t];
  state.counters["model_events"] = events;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.bytes));
}
BENCHMARK(BM_LoadMidiFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#ifdef KF_HAVE_LIBSMF
void BM_LibsmfLoad(benchmark::State& state) {
  const Generated& g = TestFile();
  g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  for (auto _ : state) {
    smf_t* smf = smf_load(g.path.c_str());
    if (!smf) {
      state.SkipWithError("smf_load failed");
      break;
    }
    benchmark::DoNotOptimize(smf);
    smf_delete(smf);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.bytes));
}
BENCHMARK(BM_LibsmfLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

// midicsv as a process, its output to /dev/null (what a caller of it pays).
void BM_Midicsv(benchmark::State& state) {
  const Generated& g = TestFile();
  std::string program = "midicsv";
  for (auto _ : state) {
    char* argv[] = {program.data(), const_cast<char*>(g.path.c_str()), const_cast<char*>("/dev/null"), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "midicsv", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("midicsv is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("midicsv failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.bytes));
}
BENCHMARK(BM_Midicsv)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps every run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        ms_[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the benchmark's unit (ms)
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto ours = ms_.find("BM_LoadMidiFile");
    if (ours == ms_.end()) return;
    const Generated& g = TestFile();
    std::printf("\nfile: %zu bytes, 17 tracks, %zu events\n", g.bytes, g.events);
    std::printf("LoadMidiFile: %.2f ms (goal: under 10 ms)\n", ours->second);
    for (const char* peer : {"BM_Midicsv", "BM_LibsmfLoad"}) {
      auto it = ms_.find(peer);
      if (it == ms_.end()) continue;
      std::printf("%s: %.2f ms, %.1f times the program's time%s\n", peer, it->second, it->second / ours->second,
                  std::string(peer) == "BM_Midicsv" ? " (goal: at least 6)" : "");
    }
  }

private:
  std::map<std::string, double> ms_;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  std::filesystem::remove(TestFile().path);
  return 0;
}
