// Engine timing, side by side with its peer.
//
// 1. The real-clock engine on the recording port: sent - due of every
//    message of a dense 48-track song, p50 / p99 / max; once alone, once
//    with a window-side thread reading the shared blocks (tempo segment,
//    position, switches, the ring's counters) as fast as it can, against
//    the machine's bare wake-up floor measured in the same run.
// 2. Onset error of the built-in synthesizer (midirender's path, virtual
//    clock) against FluidSynth's own file player (`fluidsynth -F`), both
//    rendering the same click-track MIDI file with the same SoundFont.
//
// Run: bench_engine_timing [--benchmark_...]; the comparison table is printed
// after the benchmark lines.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EngineTempoMap.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/MidiEngine.h"
#include "platform/engine/RecordingPort.h"
#include "platform/engine/SynthPort.h"
#include "platform/ui/Clock.h"
#include "tools/midirender/Onsets.h"
#include "tools/midirender/Renderer.h"
#include "tools/midirender/WaveWriter.h"

namespace {
// Measures how late the engine sends MIDI, how late a bare thread wakes, and how far two
// synthesizers' onsets stray from a click track. RunDenseSong plays a generated song into a
// recording device and reduces the log of sent and due times to percentiles, with or without a
// second thread reading the shared blocks. ClickTrack writes a MIDI file and keeps the frame where
// each click belongs, which both renderings are compared with. The benchmarks leave their results
// in globals, which PrintComparison reads after main has run them, so a benchmark that was
// filtered out shows its starting values.
struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  size_t messages = 0;
} gTiming, gTimingReader, gFloor;
// Every RunDenseSong call overwrites this, and a run without the reader stores 0. The table shows
// the reader's count because that benchmark is registered after the plain one.
uint64_t gReaderReads = 0;

struct OnsetFigures {
  OnsetStats ours, peer;
  int clicks = 0;
  int inOwnBlock = 0;
  bool peerRan = false;
} gOnsets;

// Nearest-rank percentile on a sorted private copy, so the caller's order is kept. Of 10 values, p
// = 0.50 gives index ceil(5.0) - 1 = 4, the fifth smallest, and p = 0.99 gives index 9, the
// largest. p must be above 0, and an empty input gives 0.
double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(std::ceil(p * double(v.size()))) - 1;
  return double(v[std::min(i, v.size() - 1)]);
}

void AllocateBlocks() {
  if (!AllocateEngineBlocks()) std::abort();
  SetEngineBlockStartValues();
  // The bound is inclusive: tracks are numbered from 1 to kTrackCount, and entry 0 is set as well.
  for (int t = 0; t <= kTrackCount; ++t) TrackVars->TrackMode[t] = 2;
  TimeVars->UpdateInterval = 30;
  RegisterEngineBlocks();
}

// 48 tracks, each a sixteenth-note line at 132 bpm with a controller every
// beat: about 950 messages a second, a dozen due at each instant.
void BuildDenseSong(std::vector<TTempoNode>& tempo, int seconds) {
  Events().Clear();
  BumpLoadGeneration();
  // Assumes 480 ticks per quarter, so a sixteenth is 120. Ten seconds at 132 bpm are 22 beats, or
  // 10,560 ticks; multiplying before dividing keeps the integer result exact.
  const int sixteenth = 120, total = seconds * 132 * 4 * sixteenth / 60;
  for (int t = 1; t <= kTrackCount; ++t) {
    NodeIndex first = kNilNode, prev = kNilNode;
    // The offset splits the tracks into four groups starting at ticks 0, 7, 14 and 21, so a
    // quarter of them fall due together instead of all at once.
    for (int tick = (t % 4) * 7; tick < total; tick += sixteenth) {
      // On every fourth sixteenth the loop runs twice, adding a controller at the same tick,
      // linked after the note.
      for (int k = 0; k < ((tick / sixteenth) % 4 == 0 ? 2 : 1); ++k) {
        NodeIndex n = Events().Allocate();
        TEventNode& e = Node(n);
        if (k == 1) {
          e.status = uint8_t(0xB0 | (t % 16));
          e.Data1 = 11;
          e.Data2 = uint8_t(tick % 128);
        } else {
          e.status = uint8_t(0x90 | (t % 16));
          e.Data1 = uint8_t(36 + (t + tick / sixteenth) % 60);
          e.Data2 = 90;
          e.word = 100;
        }
        e.SetTick(tick);
        // Appends to the track's chain. The plain truth test relies on kNilNode being zero.
        if (prev) Node(prev).next = n;
        else first = n;
        prev = n;
      }
    }
    AssignTrackPointer(first, first, prev, t);
  }
  // The engine is handed pointers into the caller's vector, so the vector must stay alive and must
  // not be resized until playback has stopped.
  tempo.assign(1, TTempoNode{nullptr, 132, 0, 0.0});
  AssignTempo(&tempo[0], &tempo[0], &tempo[0]);
  TimeVars->SongEnd = total;
}

// Plays the song in real time and returns lateness in microseconds. The order matters: blocks
// exist before the song is built in them, the output is open before play begins, and at the end
// both the reader and the clock are stopped before the blocks are freed.
Figures RunDenseSong(int seconds, bool windowReader) {
  MidiEngine::Instance().ResetForTests();
  MidiDevices().ResetForTests();
  AllocateBlocks();
  std::vector<TTempoNode> tempo;
  BuildDenseSong(tempo, seconds);
  // RecordingDevice fills in the device's index, which is then routed to output 1; rec keeps the
  // log reachable after play.
  int dev = -1;
  auto rec = MidiDevices().RecordingDevice(&dev);
  PortVars->OutputDevice[1] = dev;
  OpenMidiOut(1);
  PortVars->OpenOutputs = 1;
  SetTimerPeriod(1);
  StartIdleClock();
  BeginPlay(0);
  // The window thread reading what the views read, with no pause at all.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> reads{0};
  std::thread reader;
  if (windowReader)
    reader = std::thread([&] {
      uint64_t n = 0, sink = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        TTempoSnapshot seg = ReadTempoSegment(*TempoVars);
        sink += uint64_t(seg.tempo) + uint64_t(TimeVars->PlayPosition.load()) + Switches->Playing.load() +
                uint64_t(TimeVars->NextBarTick.load()) + MidiEngine::Instance().RingBacklog() +
                MidiEngine::Instance().DroppedRingEntries() + uint64_t(InCountDown());
        ++n;
      }
      // Folding the lowest bit of sink into the count makes the summed values observable, so the
      // compiler cannot drop the reads. It can raise the count by one at most.
      reads.store(n + (sink & 1), std::memory_order_relaxed);
    });
  // The window thread drains the ring every 10 ms, as the program does.
  int64_t until = NowMs() + seconds * 1000 + 200;
  while (NowMs() < until) {
    DrainRing(*CircBuf, true, NowMs(), [](const TCircBufEntry&) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  // The reader dereferences the shared blocks without pause, so it must have ended before
  // FreeEngineBlocks. The join also makes its relaxed store to reads visible here.
  if (reader.joinable()) reader.join();
  gReaderReads = reads.load();
  StopClock();
  std::vector<int64_t> late;
  for (const RecordedMidi& m : rec->Log()) late.push_back(m.sentUs - m.dueUs);
  Figures f;
  f.messages = late.size();
  f.p50 = Percentile(late, 0.50);
  f.p99 = Percentile(late, 0.99);
  f.max = late.empty() ? 0 : double(*std::max_element(late.begin(), late.end()));
  MidiEngine::Instance().ResetForTests();
  FreeEngineBlocks();
  return f;
}

void BM_RecordingPortTiming(benchmark::State& state) {
  for (auto _ : state) gTiming = RunDenseSong(int(state.range(0)), false);
  state.counters["messages"] = double(gTiming.messages);
  state.counters["p50_us"] = gTiming.p50;
  state.counters["p99_us"] = gTiming.p99;
  state.counters["max_us"] = gTiming.max;
}
// The argument is the song's length in seconds. One iteration is enough, as it lasts that long in
// real time and a further one would replace gTiming instead of adding to it.
BENCHMARK(BM_RecordingPortTiming)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordingPortTimingWithWindowReader(benchmark::State& state) {
  for (auto _ : state) gTimingReader = RunDenseSong(int(state.range(0)), true);
  state.counters["messages"] = double(gTimingReader.messages);
  state.counters["p50_us"] = gTimingReader.p50;
  state.counters["p99_us"] = gTimingReader.p99;
  state.counters["max_us"] = gTimingReader.max;
  state.counters["reads"] = double(gReaderReads);
}
BENCHMARK(BM_RecordingPortTimingWithWindowReader)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// The machine's own floor: a thread of the same class sleeping to deadlines
// the way the timing thread does (sleep, then spin the last 150 us), with no
// engine at all. The engine cannot be more punctual than this.
void BM_WakeUpFloor(benchmark::State& state) {
  const int seconds = int(state.range(0));
  for (auto _ : state) {
    std::vector<int64_t> late;
    std::thread t([&] {
      sched_param sp{};
      sp.sched_priority = 20;
      // The result is not checked: where the system refuses real-time scheduling, the thread
      // carries on with its normal class and the floor is measured that way.
      pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
      std::mutex m;
      std::condition_variable cv;
      int64_t start = NowUs();
      for (int i = 1; NowUs() < start + seconds * 1'000'000; ++i) {
        // The added term varies the spacing: deadlines are 4,137 us apart, or 3,237 us when the
        // remainder wraps. They therefore always increase.
        int64_t target = start + i * 4'100 + (i * 37) % 900;  // about as often as the song's instants
        int64_t d = target - NowUs();
        if (d > 150) {
          std::unique_lock<std::mutex> lock(m);
          // Nothing notifies cv, so it serves as a timed sleep ending about 150 us early. A
          // spurious wake-up does no harm, since the loop below still waits for the target.
          cv.wait_for(lock, std::chrono::microseconds(d - 150));
        }
        while (NowUs() < target) std::this_thread::yield();
        late.push_back(NowUs() - target);
      }
    });
    t.join();
    gFloor.messages = late.size();
    gFloor.p50 = Percentile(late, 0.50);
    gFloor.p99 = Percentile(late, 0.99);
    gFloor.max = late.empty() ? 0 : double(*std::max_element(late.begin(), late.end()));
  }
  state.counters["p50_us"] = gFloor.p50;
  state.counters["p99_us"] = gFloor.p99;
  state.counters["max_us"] = gFloor.max;
}
BENCHMARK(BM_WakeUpFloor)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// The click track of the onset check (tools/midirender/click_onsets.py):
// one bar each of 4/4 at 100, 3/4 at 137, 7/8 at 89, 5/4 at 173, 3/8 at 61.
struct ClickTrack {
  // Click positions in frames at 44.1 kHz. Write appends to them, so each written file needs a
  // fresh ClickTrack.
  std::vector<double> intendedFrames;
  bool Write(const std::string& path) {
    const int res = 480;
    const int tempos[][2] = {{0, 100}, {1920, 137}, {3360, 89}, {4800, 173}, {6720, 61}};
    const int meters[][3] = {{0, 4, 4}, {1920, 3, 4}, {3360, 7, 8}, {4800, 5, 4}, {6720, 3, 8}};
    const int end = 6720 + 3 * 240;
    // Converts a tick to milliseconds by summing the finished tempo sections and then the part of
    // the current one. Tick 2400 counts 1920 ticks at 100 bpm and 480 at 137 bpm.
    auto ms = [&](int tick) {
      double at = 0;
      int t0 = 0, bpm = tempos[0][1];
      for (auto& tc : tempos) {
        // The tempo at tick 0 is already loaded as the starting value.
        if (tc[0] == 0) continue;
        if (tc[0] > tick) break;
        at += (tc[0] - t0) * 1000.0 / EngineTempoMap::TicksPerSecond(bpm, res);
        t0 = tc[0];
        bpm = tc[1];
      }
      return at + (tick - t0) * 1000.0 / EngineTempoMap::TicksPerSecond(bpm, res);
    };
    struct Ev {
      int tick, order;
      std::vector<uint8_t> bytes;
    };
    std::vector<Ev> ev;
    for (auto& tc : tempos) {
      // MIDI stores tempo as microseconds per quarter: 100 bpm becomes 600,000 and 137 bpm rounds
      // to 437,956.
      uint32_t us = uint32_t(std::lround(60e6 / tc[1]));
      ev.push_back({tc[0], 0, {0xFF, 0x51, 3, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)}});
    }
    // The meter's denominator is stored as a power of two, so 4 is written as 2 and 8 as 3.
    for (auto& m : meters) ev.push_back({m[0], 0, {0xFF, 0x58, 4, uint8_t(m[1]), uint8_t(std::log2(m[2])), 24, 8}});
    ev.push_back({0, 1, {0xB9, 91, 0}});
    ev.push_back({0, 1, {0xB9, 93, 0}});
    for (size_t i = 0; i < std::size(meters); ++i) {
      int stop = i + 1 < std::size(meters) ? meters[i + 1][0] : end;
      // The step is one beat of the meter: 480 ticks for a denominator of 4, 240 for 8.
      for (int t = meters[i][0]; t < stop; t += 4 * res / meters[i][2]) {
        ev.push_back({t, 3, {0x99, 76, 110}});
        // The order field ranks events at equal ticks: tempo and meter first, then controllers,
        // note-offs and note-ons. A click thus never sounds before the settings for its tick.
        ev.push_back({t + 60, 2, {0x89, 76, 0}});
        intendedFrames.push_back(ms(t) * 44.1);
      }
    }
    // Events were gathered by kind, not by time. Sorting is needed because the deltas below are
    // unsigned and a step backwards would wrap to a huge value.
    std::stable_sort(ev.begin(), ev.end(), [](const Ev& a, const Ev& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    // Writes a MIDI variable-length number: seven-bit groups are collected from the low end and
    // emitted in reverse, with the top bit set on all but the last byte. 180 becomes 0x81 0x34.
    auto vlq = [&](uint32_t n) {
      uint8_t buf[5];
      int k = 0;
      buf[k++] = n & 0x7F;
      while (n >>= 7) buf[k++] = uint8_t(0x80 | (n & 0x7F));
      while (k) body.push_back(buf[--k]);
    };
    int last = 0;
    for (auto& e : ev) {
      vlq(uint32_t(e.tick - last));
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
      last = e.tick;
    }
    // The end marker waits until the last section is complete: the last note-off is at tick 7260
    // and end is 7440, so the delta is 180.
    vlq(uint32_t(end - last));
    body.insert(body.end(), {0xFF, 0x2F, 0});
    std::ofstream out(path, std::ios::binary);
    // A format 0 file with one track. The track's tag is part of this array, and its big-endian
    // length follows separately once the body's size is known.
    const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(res >> 8), uint8_t(res), 'M', 'T', 'r', 'k'};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    uint32_t n = uint32_t(body.size());
    const uint8_t len[] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    out.write(reinterpret_cast<const char*>(len), 4);
    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    return bool(out);
  }
};

void BM_SynthOnsetsVsFluidsynth(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "keyfolio-bench-onsets").string();
  std::filesystem::create_directories(dir);
  const std::string mid = dir + "/clicks.mid", theirs = dir + "/fluidsynth.wav";
  for (auto _ : state) {
    ClickTrack clicks;
    if (!clicks.Write(mid)) state.SkipWithError("cannot write the click track");
    RenderResult ours;
    std::string error;
    if (!RenderMidiFile(mid, RenderOptions{}, ours, error)) state.SkipWithError(error.c_str());
    gOnsets.clicks = int(clicks.intendedFrames.size());
    auto found = DetectOnsets(ours.samples);
    gOnsets.ours = CompareOnsets(found, clicks.intendedFrames);
    // Within its own block: every onset sits the same number of frames after
    // the start of the block that holds its intended frame.
    std::vector<int64_t> lead;
    // Pairs onsets with clicks by position and stops at the shorter list. An intended frame of
    // 1000 lies in the block starting at 960, so an onset found at 1010 has a lead of 50.
    for (size_t i = 0; i < clicks.intendedFrames.size() && i < found.size(); ++i)
      lead.push_back(found[i] - int64_t(clicks.intendedFrames[i]) / 64 * 64);
    // The middle click's lead is the reference, and only onsets with exactly that lead are
    // counted.
    gOnsets.inOwnBlock = int(std::count(lead.begin(), lead.end(), lead.empty() ? 0 : lead[lead.size() / 2]));

    std::string cmd = "fluidsynth -ni -q -F '" + theirs + "' -r 44100 -T wav -O s16 '" +
                      std::string(kDefaultSoundFont) + "' '" + mid + "' > /dev/null 2>&1";
    gOnsets.peerRan = std::system(cmd.c_str()) == 0;
    std::vector<float> peer;
    int ch = 0, rate = 0;
    // The checks run left to right, so ch and rate are looked at only after a successful read.
    // Both must match, since the intended positions are in 44.1 kHz frames.
    if (gOnsets.peerRan && ReadWave16(theirs, peer, ch, rate, error) && ch == 2 && rate == 44100)
      gOnsets.peer = CompareOnsets(DetectOnsets(peer), clicks.intendedFrames);
    else
      gOnsets.peerRan = false;
  }
  state.counters["ours_spread_ms"] = gOnsets.ours.spreadMs;
  state.counters["peer_spread_ms"] = gOnsets.peer.spreadMs;
}
BENCHMARK(BM_SynthOnsetsVsFluidsynth)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintComparison() {
  std::printf("\n== Recording port, real clock, dense 48-track song (%zu messages)\n", gTiming.messages);
  std::printf("   sent - due: p50 %.0f us, p99 %.0f us, max %.0f us   (goal p99 < 500 us: %s, p99/goal %.2f)\n",
              gTiming.p50, gTiming.p99, gTiming.max, gTiming.p99 < 500 ? "met" : "NOT met", gTiming.p99 / 500.0);
  std::printf("   this machine's wake-up floor, no engine (%zu deadlines): p50 %.0f us, p99 %.0f us, max %.0f us\n",
              gFloor.messages, gFloor.p50, gFloor.p99, gFloor.max);
  std::printf("   with a window thread reading the blocks (%llu reads): p50 %.0f us, p99 %.0f us, max %.0f us"
              " (%zu messages)\n",
              static_cast<unsigned long long>(gReaderReads), gTimingReader.p50, gTimingReader.p99, gTimingReader.max,
              gTimingReader.messages);
  // Without a floor measurement the p99 is 0, and the ratios are left out rather than divided by
  // zero.
  if (gFloor.p99 > 0)
    std::printf("   engine p99 / floor p99: %.2f alone, %.2f with the reader (goal: at most 1)\n", gTiming.p99 / gFloor.p99,
                gTimingReader.p99 / gFloor.p99);
  std::printf("\n== Click-track onsets, detected - intended (%d clicks, same MIDI file and SoundFont)\n", gOnsets.clicks);
  // Shows the spread in frames too: at 44.1 frames per millisecond, 1 ms is about 44 frames.
  auto row = [](const char* name, const OnsetStats& s) {
    std::printf("   %-22s %2d found, error %+.3f .. %+.3f ms, mean %+.3f ms, spread %.3f ms (%.0f frames)\n", name,
                s.matched, s.minMs, s.maxMs, s.meanMs, s.spreadMs, s.spreadMs * 44.1);
  };
  row("built-in synthesizer", gOnsets.ours);
  std::printf("   %-22s %d of %d onsets in their own 64-frame block (error 0..63 frames)\n", "", gOnsets.inOwnBlock,
              gOnsets.clicks);
  if (gOnsets.peerRan) {
    row("fluidsynth -F", gOnsets.peer);
    if (gOnsets.ours.spreadMs > 0)
      std::printf("   spread ratio fluidsynth -F / built-in: %.2f\n", gOnsets.peer.spreadMs / gOnsets.ours.spreadMs);
  } else {
    std::printf("   fluidsynth -F: not run (fluidsynth not installed)\n");
  }
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Stops on a mistyped option before any of the long real-time runs begin.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Has to follow the run, as the benchmarks fill the globals it prints.
  PrintComparison();
  return 0;
}
