#include "tools/midirender/RenderSong.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EngineTempoMap.h"
#include "tools/midirender/MiniSmfReader.h"

namespace {
struct Pending {
  int32_t tick;
  uint8_t status, d1, d2;
  uint32_t duration;
};

// Note-ons take their duration from the next matching note-off; the
// note-offs themselves leave the list.
std::vector<Pending> PairNotes(const SmfTrack& t, int64_t songEnd) {
  std::vector<Pending> out;
  std::vector<int> open[16][128];  // indexes into out of sounding notes, oldest first
  for (const SmfChannelEvent& e : t.events) {
    if (e.tick > kMaxTick) break;
    uint8_t hi = e.status & 0xF0, ch = e.status & 0x0F;
    bool on = hi == 0x90 && e.data2 > 0, off = hi == 0x80 || (hi == 0x90 && e.data2 == 0);
    if (off) {
      auto& q = open[ch][e.data1];
      if (!q.empty()) {
        Pending& p = out[size_t(q.front())];
        p.duration = uint32_t(e.tick - p.tick);
        q.erase(q.begin());
      }
      continue;
    }
    out.push_back({int32_t(e.tick), e.status, e.data1, e.data2, 0});
    if (on) open[ch][e.data1].push_back(int(out.size()) - 1);
  }
  for (auto& chan : open)  // never ended: to the end of the song
    for (auto& q : chan)
      for (int i : q) out[size_t(i)].duration = uint32_t(std::max<int64_t>(songEnd - out[size_t(i)].tick, 0));
  return out;
}
}  // namespace

std::unique_ptr<RenderSong> LoadSongForRender(const std::string& path, std::string& error) {
  SmfFile f;
  if (!ReadSmf(path, f, error)) return nullptr;
  auto song = std::make_unique<RenderSong>();
  song->resolution = f.ticksPerQuarter;
  int64_t end = std::min<int64_t>(f.lastTick, kMaxTick);
  if (f.lastTick > kMaxTick) song->warnings.push_back("events after tick 16,777,215 were left out");

  Events().Clear();
  BumpLoadGeneration();
  int track = 0;
  for (const SmfTrack& t : f.tracks) {
    if (t.events.empty()) continue;
    if (track == kTrackCount) {
      song->warnings.push_back("tracks after the 48th were left out");
      break;
    }
    ++track;
    NodeIndex first = kNilNode, prev = kNilNode;
    int32_t count = 0;
    for (const Pending& p : PairNotes(t, end)) {
      NodeIndex n = Events().Allocate();
      if (n == kNilNode) {
        error = "out of memory";
        return nullptr;
      }
      TEventNode& node = Node(n);
      node.status = p.status;
      node.Data1 = p.d1;
      node.Data2 = p.d2;
      node.SetTick(p.tick);
      if ((p.status & 0xF0) == 0x90 && p.d2 > 0) {
        node.word = uint16_t(std::min<uint32_t>(p.duration, 65535));
        if (p.duration > 65535) song->warnings.push_back("a note longer than 65,535 ticks was shortened");
        end = std::max<int64_t>(end, p.tick + node.word);
      }
      if (prev) Node(prev).next = n;
      else first = n;
      prev = n;
      ++count;
    }
    AssignTrackPointer(first, first, prev, track);
    if (TrackVars) {
      TrackVars->TrackEventCount[track] = count;
      TrackVars->TrackMode[track] = 2;
    }
  }
  song->tracks = track;
  song->songEnd = int32_t(std::min<int64_t>(end, kMaxTick));

  // Whole beats per minute, as the song model keeps them.
  if (f.tempos.empty() || f.tempos[0].tick > 0) song->tempo.push_back(TTempoNode{nullptr, 120, 0, 0.0});
  for (const SmfTempoChange& tc : f.tempos) {
    int32_t bpm = int32_t(std::lround(60'000'000.0 / tc.usPerQuarter));
    if (!song->tempo.empty() && song->tempo.back().tick == tc.tick) song->tempo.back().Tempo = bpm;
    else song->tempo.push_back(TTempoNode{nullptr, bpm, int32_t(std::min<int64_t>(tc.tick, kMaxTick)), 0.0});
  }
  // Milliseconds of each node by the program's formula.
  for (size_t i = 1; i < song->tempo.size(); ++i) {
    const TTempoNode& p = song->tempo[i - 1];
    double tps = std::max(1, int(EngineTempoMap::TicksPerSecond(p.Tempo, song->resolution)));
    song->tempo[i].ms = p.ms + 1000.0 / tps * (song->tempo[i].tick - p.tick);
  }
  for (size_t i = 0; i + 1 < song->tempo.size(); ++i) song->tempo[i].next = &song->tempo[i + 1];

  if (f.meters.empty() || f.meters[0].tick > 0) song->meter.push_back(TMeterNode{});
  for (const SmfMeterChange& m : f.meters) {
    TMeterNode node;
    node.tick = int32_t(std::min<int64_t>(m.tick, kMaxTick));
    node.numerator = m.numerator;
    node.denominator = m.denominator;
    if (!song->meter.empty() && song->meter.back().tick == node.tick) {
      song->meter.back().numerator = node.numerator;
      song->meter.back().denominator = node.denominator;
    } else {
      song->meter.push_back(node);
    }
  }
  for (size_t i = 0; i < song->meter.size(); ++i) {
    song->meter[i].next = i + 1 < song->meter.size() ? &song->meter[i + 1] : nullptr;
    song->meter[i].previous = i ? &song->meter[i - 1] : nullptr;
    if (i) {  // bar numbers from the previous meter's bar length
      const TMeterNode& p = song->meter[i - 1];
      int32_t barTicks = int32_t(4.0 / std::max<int>(p.denominator, 1) * song->resolution) * p.numerator;
      song->meter[i].bar = uint16_t(p.bar + (barTicks > 0 ? (song->meter[i].tick - p.tick) / barTicks : 0));
    }
  }
  AssignTempo(&song->tempo.front(), &song->tempo.front(), &song->tempo.back());
  AssignMeter(&song->meter.front(), &song->meter.front(), &song->meter.back());
  if (TempoVars) TempoVars->Resolution = song->resolution;
  if (TimeVars) TimeVars->SongEnd = song->songEnd;
  return song;
}
