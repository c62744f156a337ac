// The options dialog's and the mixer's knobs under a mouse drag, and the CPU
// the program takes while the mixer or a paused clip is open and nothing
// else happens.
//
// Knob drags: 94 mouse moves round the volume knob of the options dialog
// (each value change sends one controller 7 on the part's channel, counted
// on the recording port) and of the mixer (one restart per drag). The time
// per move must stay far below a fast mouse's report interval (1 ms).
//
// Idle CPU: getrusage of the process over 3 s of the event loop with only
// that window open (the bare loop beside it). Under a desktop session
// (shared/tools/desktop-session) the clip plays on the sound server.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "audio/ui/MediaClipPlayer.h"
#include "audio/ui/TAudioControls.h"
#include "audio/ui/TMediaForm.h"
#include "content/ContentDefinition.h"
#include "mainwindow/ui/TQJMIDISETTINGS.h"
#include "platform/audio/AudioOutput.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/RecordingPort.h"
#include "platform/ui/Clock.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/ui/TCustomKnob.h"
#include "song/Transport.h"

namespace {

std::shared_ptr<RecordingPort> gRec;
std::unique_ptr<VirtualClock> gClock;

void SetUpEngine() {
  gClock = std::make_unique<VirtualClock>(1'000'000);
  if (!AllocateEngineBlocks()) std::abort();
  SetEngineBlockStartValues();
  RegisterEngineBlocks();
  SetEngineManualClock(true);
  SetBinarySettingsDefaults();
  TransportHooks hooks;
  hooks.pump = [] {
    gClock->AdvanceUs(1000);
    EngineAdvance(gClock->Us());
  };
  SetTransportHooks(hooks);
  int device = -1;
  gRec = MidiDevices().RecordingDevice(&device);
  PortVars->OutputDevice[1] = device;
  if (!OpenMidiOut(1)) std::abort();
  PortVars->OpenOutputs = 1;
  PartCount = 4;
  for (int p = 1; p <= kPartCount; ++p) TrackSettings.PartChannel[p] = uint8_t(p);
  CurrentTrack = 1;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Press, a sweep of small steps round the knob (some land on the same
// value), release. Returns the number of value changes.
int Drag(TCustomKnob* knob, int& moves) {
  const QPoint c = knob->Centre();
  const int r = knob->InnerRadius();
  QPoint p = c + QPoint(-r, r);
  Mouse(knob, QEvent::MouseButtonPress, p, Qt::LeftButton);
  int changes = 0, last = knob->CurrentValue();
  moves = 0;
  for (int deg = -230; deg <= 50; deg += 3, ++moves) {
    const double a = deg * 3.14159265358979 / 180;
    p = c + QPoint(int(r * std::cos(a)), int(r * std::sin(a)));
    Mouse(knob, QEvent::MouseMove, p, Qt::LeftButton);
    if (knob->CurrentValue() != last) ++changes;
    last = knob->CurrentValue();
  }
  Mouse(knob, QEvent::MouseButtonRelease, p, Qt::NoButton);
  return changes;
}

void BM_OptionsVolumeKnobDrag(benchmark::State& state) {
  TQJMIDISETTINGS dialog({}, false, true);
  dialog.show();
  TCustomKnob* knob = dialog.Knob("PartVolumeKnob");
  int64_t changes = 0, sent = 0, moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    knob->SetCurrentValue(0);
    TrackSettings.PartVolume[1] = 0;
    WaitForBufferToEmpty(100);
    gRec->Clear();
    state.ResumeTiming();
    int m = 0;
    changes += Drag(knob, m);
    moves += m;
    state.PauseTiming();
    WaitForBufferToEmpty(100);
    for (const RecordedMidi& msg : gRec->Log())
      if (msg.bytes.size() == 3 && msg.bytes[0] == 0xB0 && msg.bytes[1] == 7) ++sent;
    state.ResumeTiming();
  }
  state.counters["moves"] = benchmark::Counter(double(moves), benchmark::Counter::kAvgIterations);
  state.counters["value_changes"] = benchmark::Counter(double(changes), benchmark::Counter::kAvgIterations);
  state.counters["cc7_sent"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
  state.counters["moves_per_s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
  dialog.reject();
}
BENCHMARK(BM_OptionsVolumeKnobDrag)->Unit(benchmark::kMicrosecond);

void BM_MixerVolumeKnobDrag(benchmark::State& state) {
  int restarts = 0;
  AudioControlsHooks hooks;
  hooks.apply = [&] { ++restarts; };
  TAudioControls mixer({"Bass", "Drums", "Piano", "Guitar"}, hooks);
  mixer.show();
  int64_t moves = 0;
  for (auto _ : state) {
    int m = 0;
    Drag(mixer.VolumeKnob(1), m);
    moves += m;
  }
  state.counters["restarts_per_drag"] = benchmark::Counter(double(restarts), benchmark::Counter::kAvgIterations);
  state.counters["moves_per_s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixerVolumeKnobDrag)->Unit(benchmark::kMicrosecond);

int64_t CpuUs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return int64_t(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1'000'000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// CPU percent of one core over 3 s of the event loop.
void MeasureIdle(benchmark::State& state) {
  for (auto _ : state) {
    const int64_t before = CpuUs();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    const int64_t used = CpuUs() - before;
    state.SetIterationTime(3.0);
    state.counters["cpu_percent"] = double(used) / 30'000.0;
  }
}

void BM_IdleCpuBareLoop(benchmark::State& state) { MeasureIdle(state); }
BENCHMARK(BM_IdleCpuBareLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleCpuMixerOpen(benchmark::State& state) {
  TAudioControls mixer({"Bass", "Drums", "Piano", "Guitar"}, {});
  mixer.show();
  MeasureIdle(state);
}
BENCHMARK(BM_IdleCpuMixerOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program's sound output open with nothing playing: the floor under a
// MIDI clip, which plays on it (the song's synthesizer keeps it open anyway).
void BM_IdleCpuSoundOutputOpen(benchmark::State& state) {
  AudioOutput::Shared().EnsureOpen();
  MeasureIdle(state);
}
BENCHMARK(BM_IdleCpuSoundOutputOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A clip opened, played for a moment, then paused with its Pause button.
void IdleClipPaused(benchmark::State& state, const char* file) {
  const std::string path = std::string(KF_BENCH_DEMO) + "/" + file;
  TMediaForm form({path, "Clip"});
  if (!form.Load()) {
    state.SkipWithError("the clip does not load");
    return;
  }
  form.show();
  QEventLoop settle;
  QTimer::singleShot(1500, &settle, &QEventLoop::quit);
  settle.exec();
  form.findChild<QAbstractButton*>("PauseButton")->click();
  if (form.Player()->Playing()) state.SkipWithError("the clip did not pause");
  MeasureIdle(state);
  form.reject();
}
void BM_IdleCpuWaveClipPaused(benchmark::State& state) { IdleClipPaused(state, "KD001.WAV"); }
BENCHMARK(BM_IdleCpuWaveClipPaused)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_IdleCpuMidiClipPaused(benchmark::State& state) { IdleClipPaused(state, "KD002.MID"); }
BENCHMARK(BM_IdleCpuMidiClipPaused)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  SetUpEngine();
  SetClipPlayerFactory(MakeDefaultClipPlayer);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
