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
struct Generated {
  std::string path;
  size_t bytes = 0;
  size_t events = 0;
};

void PutVarLen(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
  while (n) b.push_back(tmp[--n]);
}

void PutChunk(std::vector<uint8_t>& file, const char* id, const std::vector<uint8_t>& body) {
  file.insert(file.end(), id, id + 4);
  uint32_t n = uint32_t(body.size());
  for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(n >> s));
  file.insert(file.end(), body.begin(), body.end());
}

Generated& TestFile() {
  static Generated g = [] {
    Generated out;
    std::mt19937 rng(1606);
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 17, 0x01, 0xE0};
    constexpr int kEventsPerPart = 24300;
    {  // conductor: a tempo change every bar, a few meter changes
      std::vector<uint8_t> t;
      for (int bar = 0; bar < 800; ++bar) {
        PutVarLen(t, bar == 0 ? 0 : 1920);
        uint32_t us = 400000 + rng() % 300000;
        t.insert(t.end(), {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
        ++out.events;
        if (bar % 100 == 0) {
          t.insert(t.end(), {0, 0xFF, 0x58, 4, 4, 2, 24, 8});
          ++out.events;
        }
      }
      t.insert(t.end(), {0, 0xFF, 0x2F, 0});
      ++out.events;
      PutChunk(file, "MTrk", t);
    }
    for (int part = 0; part < 16; ++part) {
      std::vector<uint8_t> t;
      const char name[] = "Part";
      t.insert(t.end(), {0, 0xFF, 0x03, 4});
      t.insert(t.end(), name, name + 4);
      ++out.events;
      uint8_t status = 0;
      int written = 0;
      std::vector<int> open;
      while (written < kEventsPerPart) {
        uint32_t r = rng();
        uint32_t delta = (r & 3) == 0 ? 0 : 20 + (r >> 2) % 720;
        uint8_t want;
        std::vector<uint8_t> data;
        int kind = int(r >> 12) % 16;
        if (kind == 0) {
          want = uint8_t(0xB0 | part);
          data = {uint8_t(1 + (r >> 16) % 10), uint8_t((r >> 20) % 128)};
        } else if (kind == 1) {
          want = uint8_t(0xE0 | part);
          data = {uint8_t((r >> 16) % 128), uint8_t(64 + (r >> 24) % 8)};
        } else if (!open.empty() && (kind % 2 == 0 || open.size() > 6)) {
          // Half the parts write note-offs as 8x (breaking the running
          // status), half as note-ons of velocity 0.
          want = uint8_t((part % 2 ? 0x80 : 0x90) | part);
          data = {uint8_t(open.front()), uint8_t(part % 2 ? 64 : 0)};
          open.erase(open.begin());
        } else {
          int note = 36 + int((r >> 16) % 48);
          want = uint8_t(0x90 | part);
          data = {uint8_t(note), uint8_t(40 + (r >> 24) % 80)};
          open.push_back(note);
        }
        PutVarLen(t, delta);
        if (want != status) t.push_back(want);
        status = want;
        t.insert(t.end(), data.begin(), data.end());
        ++written;
      }
      for (int note : open) {
        t.insert(t.end(), {10, uint8_t(0x90 | part), uint8_t(note), 0});
        ++written;
      }
      t.insert(t.end(), {0, 0xFF, 0x2F, 0});
      out.events += size_t(written) + 1;
      PutChunk(file, "MTrk", t);
    }
    out.path = (std::filesystem::temp_directory_path() / ("kf_smf_bench_" + std::to_string(::getpid()) + ".mid")).string();
    std::ofstream(out.path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.bytes = file.size();
    return out;
  }();
  return g;
}

void SetUpModel() {
  static bool done = false;
  if (done) return;
  done = true;
  TrackVars = AllocGlobalBlock<TTrackVars>();
  TimeVars = AllocGlobalBlock<TTimeVars>();
  TempoVars = AllocGlobalBlock<TTempoVars>();
  MeterVars = AllocGlobalBlock<TMeterVars>();
  SMPTERec = AllocGlobalBlock<TSMPTERec>();
  Switches = AllocGlobalBlock<TSwitches>();
  TempoVars->Resolution = 480;
  EnsureSongMaps();
  SetMessageSink([](WindowHandle, const std::string& text, const std::string&, unsigned) {
    std::fprintf(stderr, "reader message: %s\n", text.c_str());
    return IDOK;
  });
}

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
