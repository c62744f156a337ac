// Shared fixture for the engine tests: fresh blocks registered with the
// engine, a manual clock driven by a VirtualClock, the recording port open
// as output port 1, and a small builder for fixture songs in the node pool.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/CircBuf.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "platform/engine/MidiDeviceList.h"
#include "platform/engine/MidiEngine.h"
#include "platform/engine/RecordingPort.h"
#include "platform/ui/Clock.h"
#include "tests/support/MidiMessages.h"


// Builds a song in the pool: events per track kept in tick order (a later
// event at the same tick goes after the earlier ones here, which is how the
// fixtures are written), a tempo chain and a meter chain.
class SongBuilder {
public:
  void Event(int track, int32_t tick, uint8_t status, uint8_t d1, uint8_t d2, uint16_t word = 0) {
    tracks_[track].push_back({tick, status, d1, d2, word});
  }
  void Note(int track, int32_t tick, int channel, uint8_t note, uint8_t vel, uint16_t dur) {
    Event(track, tick, uint8_t(0x90 | channel), note, vel, dur);
  }
  void Tempo(int32_t tick, int32_t bpm) { tempos_.push_back({tick, bpm}); }
  void Meter(int32_t tick, uint16_t bar, uint8_t num, uint8_t den) { meters_.push_back({tick, bar, num, den}); }

  // Allocates and links the nodes, hands lists and maps to the engine.
  void Commit() {
    for (int t = 1; t <= kTrackCount; ++t) {
      auto& evs = tracks_[t];
      std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
      NodeIndex first = kNilNode, prev = kNilNode;
      for (const Ev& e : evs) {
        NodeIndex n = Events().Allocate();
        TEventNode& node = Node(n);
        node.status = e.status;
        node.Data1 = e.d1;
        node.Data2 = e.d2;
        node.word = e.word;
        node.SetTick(e.tick);
        if (prev) Node(prev).next = n;
        else first = n;
        prev = n;
        nodes_[t].push_back(n);
      }
      AssignTrackPointer(first, first, prev, t);
      if (TrackVars) TrackVars->TrackEventCount[t] = int32_t(evs.size());
    }
    if (tempos_.empty()) tempos_.push_back({0, 120});
    tempoNodes_.resize(tempos_.size());
    for (size_t i = 0; i < tempos_.size(); ++i) {
      tempoNodes_[i].tick = tempos_[i].first;
      tempoNodes_[i].Tempo = tempos_[i].second;
      tempoNodes_[i].next = i + 1 < tempos_.size() ? &tempoNodes_[i + 1] : nullptr;
    }
    AssignTempo(&tempoNodes_[0], &tempoNodes_[0], &tempoNodes_.back());
    if (meters_.empty()) meters_.push_back({0, 1, 4, 4});
    meterNodes_.resize(meters_.size());
    for (size_t i = 0; i < meters_.size(); ++i) {
      meterNodes_[i].tick = meters_[i].tick;
      meterNodes_[i].bar = meters_[i].bar;
      meterNodes_[i].numerator = meters_[i].num;
      meterNodes_[i].denominator = meters_[i].den;
      meterNodes_[i].next = i + 1 < meters_.size() ? &meterNodes_[i + 1] : nullptr;
      meterNodes_[i].previous = i ? &meterNodes_[i - 1] : nullptr;
    }
    AssignMeter(&meterNodes_[0], &meterNodes_[0], &meterNodes_.back());
  }
  // The node of the i-th event of a track (in tick order).
  NodeIndex NodeOf(int track, size_t i) const { return nodes_[track].at(i); }

private:
  struct Ev {
    int32_t tick;
    uint8_t status, d1, d2;
    uint16_t word;
  };
  struct MeterSpec {
    int32_t tick;
    uint16_t bar;
    uint8_t num, den;
  };
  std::vector<Ev> tracks_[kTrackCount + 1];
  std::vector<NodeIndex> nodes_[kTrackCount + 1];
  std::vector<std::pair<int32_t, int32_t>> tempos_;
  std::vector<MeterSpec> meters_;
  std::vector<TTempoNode> tempoNodes_;
  std::vector<TMeterNode> meterNodes_;
};

class EngineTest : public ::testing::Test {
protected:
  static constexpr int64_t kStartUs = 1'000'000;

  void SetUp() override {
    MidiEngine::Instance().ResetForTests();
    MidiDevices().ResetForTests();
    AudioOutput::Shared().ResetForTests();
    Events().Clear();
    BumpLoadGeneration();
    clock_ = std::make_unique<VirtualClock>(kStartUs);
    ASSERT_TRUE(AllocateEngineBlocks());
    SetEngineBlockStartValues();
    for (int t = 0; t <= kTrackCount; ++t) TrackVars->TrackMode[t] = 2;
    RegisterEngineBlocks();
    SetEngineManualClock(true);
    rec_ = MidiDevices().RecordingDevice(&recDevice_);
    PortVars->OutputDevice[1] = recDevice_;
    ASSERT_TRUE(OpenMidiOut(1));
    PortVars->OpenOutputs = 1;
  }

  void TearDown() override {
    MidiEngine::Instance().ResetForTests();
    MidiDevices().ResetForTests();
    AudioOutput::Shared().ResetForTests();
    FreeEngineBlocks();
    clock_.reset();
  }

  int64_t Now() const { return clock_->Us(); }
  // Moves the virtual clock to `untilUs` in steps, one engine tick per step.
  void RunUntil(int64_t untilUs, int64_t stepUs = 1000) {
    for (int64_t t = clock_->Us(); t < untilUs;) {
      t = std::min(t + stepUs, untilUs);
      clock_->SetUs(t);
      EngineAdvance(t);
    }
  }
  void RunFor(int64_t us, int64_t stepUs = 1000) { RunUntil(Now() + us, stepUs); }

  // The recording port's log as (due, bytes); checks every send was on time
  // for the step (sent - due in [0, step)).
  std::vector<Msg> Log(int64_t stepUs = 1000) {
    std::vector<Msg> out;
    for (const RecordedMidi& m : rec_->Log()) {
      EXPECT_GE(m.sentUs - m.dueUs, 0) << m.Hex();
      EXPECT_LT(m.sentUs - m.dueUs, stepUs) << m.Hex();
      out.push_back({m.dueUs, m.bytes});
    }
    return out;
  }

  // Every ring entry (all taken, due or not).
  std::vector<TCircBufEntry> Drain() {
    std::vector<TCircBufEntry> out;
    DrainRing(*CircBuf, false, 0, [&](const TCircBufEntry& e) { out.push_back(e); });
    return out;
  }
  static std::vector<TCircBufEntry> OfKind(const std::vector<TCircBufEntry>& v, uint8_t kind) {
    std::vector<TCircBufEntry> out;
    for (const auto& e : v)
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  std::unique_ptr<VirtualClock> clock_;
  std::shared_ptr<RecordingPort> rec_;
  int recDevice_ = -1;
};
