// A main window for the transport command tests: records what the commands
// ask of it; play and stop drive the real transport when `engine` is set.
#pragma once
#include <string>
#include <vector>

#include "content/BarArray.h"
#include "mainwindow/TransportCommands.h"
#include "platform/engine/EngineBlocks.h"
#include "song/Transport.h"

struct FakeTransportHost : TransportHost {
  bool playing = false;
  bool busy = false;
  bool engine = false;  // play and stop start and stop the engine
  bool loopDown = false;
  std::vector<std::string> calls;
  int32_t playedFrom = -1;  // the play position when play was last asked for
  EventPump pump;  // where a busy command waits

  bool SongPlaying() const override { return playing; }
  bool Busy() const override { return busy; }
  void StopCurrentSong() override {
    calls.push_back("stop");
    if (engine) StopPlayback();
    playing = false;
  }
  void PlayCurrentSong(bool preload, bool refresh) override {
    calls.push_back(std::string("play ") + (preload ? "1" : "0") + (refresh ? "1" : "0"));
    playedFrom = TimeVars ? int32_t(TimeVars->PlayPosition) : -1;
    if (engine) playing = StartPlayback();
    else playing = true;
  }
  void RefreshPositionDisplays() override { calls.push_back("refresh"); }
  bool LoopButtonDown() const override { return loopDown; }
  void SetLoopButtonDown(bool down) override { loopDown = down; }
  void RecomputeLoopPoints(bool) override { calls.push_back("loop"); }
  void MoveLoopStartToPosition() override { calls.push_back("loop start"); }
  void PostSyncPosition() override { calls.push_back("sync"); }
  EventPump& Pump() override { return pump; }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

// A bar array of `bars` bars of 2 s (one 4/4 bar at 120 bpm, 88,200 samples)
// from sample `offset`, `perPage` bars per page; sections start at the
// listed bars.
inline void MakeBars(int bars, int perPage, std::vector<int> sections = {}, int32_t offset = 0) {
  ResetBarArrayState();
  BarArray.resize(size_t(bars));
  for (int i = 0; i < bars; ++i) {
    BarArray[size_t(i)].SamplePosition = offset + i * 88200;
    BarArray[size_t(i)].Page = int16_t(i / perPage);
  }
  BarArrayHeader.SetCount(bars);
  CountValidBars();
  BarArrayHeader.SetPageCount(int16_t((bars + perPage - 1) / perPage));
  SectionCount = int32_t(sections.size());
  for (size_t i = 0; i < sections.size(); ++i) SectionBars[i] = sections[i];
}
