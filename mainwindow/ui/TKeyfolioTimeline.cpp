#include "mainwindow/ui/TKeyfolioTimeline.h"

#include <algorithm>

#include "audio/AudioTime.h"
#include "mainwindow/EventPump.h"
#include "mainwindow/LoopPoints.h"
#include "mainwindow/MainTransport.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ui/TKeyfolio.h"
#include "mainwindow/ui/TTimelinePanel.h"
#include "platform/engine/EngineBlocks.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

void MoveSongPositionToSample(int64_t samples) {
  const int32_t tick = SamplePositionToTick(std::max<int64_t>(samples, 0), false);
  if (TimeVars) TimeVars->PlayPosition = tick;
  SeekAllTracks(tick);
  SeekTempoToTick(tick);
  AudioSamplePosition = std::max<int64_t>(samples, 0);
}

namespace {

// The window's side of the timeline: what a click does, and the panel
// following the song and its position.
class WindowTimeline : public QObject, public TimelineHost, public PumpListener {
public:
  WindowTimeline(TKeyfolio& window, SongMedia& songs, TTimelinePanel& panel)
      : window_(window), songs_(songs), panel_(panel) {
    panel_.SetHost(this);
    window_.Pump().AddListener(this);
    window.AddSongShownListener([this] { SongShown(); });
    songs_.AddOverviewListener([this] { ShowOverview(); });
  }
  ~WindowTimeline() override { window_.Pump().RemoveListener(this); }

  // ---- TimelineHost ----
  bool Busy() override { return window_.Pump().LoadingOrUpdating(); }
  bool SongPlaying() override { return ::SongPlaying != 0; }
  void DeferClick(int x, int y) override {
    deferred_.Keep(x, y);
    window_.Pump().Defer([this] {
      if (ReplayTimelineClick(deferred_, panel_.State(), panel_.height(), panel_.SongLength(), *this)) panel_.update();
    });
  }
  void PlayFromMs(int64_t ms) override {
    MainTransportHost& host = window_.Transport().host;
    if (host.SongPlaying() || (Switches && Switches->Playing)) host.StopCurrentSong();
    if (CurrentSong < 0 || !TimeVars) return;
    MoveSongPositionToSample(TickToSamplePosition(TickAtMs(double(ms))));
    panel_.UpdatePositionLine(ms);
    host.PlayCurrentSong(true, true);
    window_.SetPlayPressed(::SongPlaying != 0);
  }
  bool LoopEnabled() override { return ::LoopEnabled != 0; }
  void StopSong() override { window_.Transport().host.StopCurrentSong(); }
  void StartSong() override {
    window_.Transport().host.PlayCurrentSong(true, true);
    window_.SetPlayPressed(::SongPlaying != 0);
  }
  void ComputeLoopPoints(bool fromStart) override {
    // The transport owns the loop inputs (loop type, section, bars); it
    // reads the marks from the panel's state.
    window_.Transport().host.RecomputeLoopPoints(fromStart);
    // A loop computed from the marks may move them (whole bars, the song's end).
    FollowLoop();
  }

  // ---- PumpListener ----
  void FollowPosition(bool) override {
    if (CurrentSong != song_) SongShown();
    if (TimeVars && TimeVars->SongEnd > 0)
      panel_.UpdatePositionLine(int64_t(RoundEven(MsAtTick(GetHeardPositionTick()))));
    FollowLoop();
  }

private:
  void SongShown() {
    song_ = CurrentSong;
    panel_.SetSongLength(SongLengthMs);
    ShowOverview();
    panel_.SetMarks(1, kTimelineColumns);
    seenStartMs_ = Loop.startMs;
    seenEndMs_ = Loop.endMs;
    panel_.UpdatePositionLine(0);
  }

  // The loader's overview of the song's audio (its columns or its own picture).
  void ShowOverview() {
    if (CurrentSong > 0 && songs_.OverviewLoaded()) panel_.SetOverview(songs_.OverviewColumns(), songs_.OverviewPicture());
    else panel_.ClearOverview();
  }

  // The marks show the loop whenever it is computed anew (by the loop
  // type, a page button, the marks themselves).
  void FollowLoop() {
    if (Loop.startMs == seenStartMs_ && Loop.endMs == seenEndMs_) return;
    seenStartMs_ = Loop.startMs;
    seenEndMs_ = Loop.endMs;
    if (Loop.endMs <= Loop.startMs || SongLengthMs <= 0) return;
    // The loop computation's own column rule: another rule moves a mark the
    // user has just set, and every recompute from it moves it again.
    panel_.SetMarks(LoopMarkAtMs(Loop.startMs, SongLengthMs), LoopMarkAtMs(Loop.endMs, SongLengthMs));
  }

  TKeyfolio& window_;
  SongMedia& songs_;
  TTimelinePanel& panel_;
  DeferredTimelineClick deferred_;
  int song_ = -2;
  int32_t seenStartMs_ = 0, seenEndMs_ = 0;
};

}  // namespace

void InstallTimeline() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) {
    if (TTimelinePanel* panel = window.Timeline()) (new WindowTimeline(window, window.Songs(), *panel))->setParent(&window);
  });
}
