// The notation's road on arbitrary MIDI bytes: the file loaded, each track
// with notes gathered on one staff and on two, spelled bar by bar by the
// rhythm-notation engine, laid out in screen lines and in printed lines.
// Whatever the file holds, the engine's groups stay inside their bar, the
// lines cover the song in order without gaps, and nothing runs away.
#include <algorithm>
#include <memory>

#include "fuzz/FuzzReplay.h"
#include "fuzz/FuzzSongSupport.h"
#include "fuzz/FuzzSupport.h"
#include "notation/Engraver.h"
#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "platform/engine/EngineBlocks.h"
#include "song/MidiFileReader.h"
#include "song/SongModel.h"

namespace {
void Setup() { FuzzSongModelOnce(); }

// Gathers from the track and checks what the engine hands back to draw.
class CheckingWindow : public IEngraverWindow {
public:
  explicit CheckingWindow(TStaffGatherer& gatherer) : gatherer_(gatherer) {}
  void GatherBar(TEngraver& e) override { gatherer_.GatherBar(e); }
  void GatherBeat(TEngraver& e) override { gatherer_.GatherBeat(e); }
  void DrawGroup(TEngraver& e) override {
    FUZZ_CHECK(e.Beats >= 1 && e.Beats <= kMaxBeats);
    FUZZ_CHECK(e.Slots == e.Beats * kSlotsPerBeat);
    const TBeatGroup& g = e.CurrentGroup;
    FUZZ_CHECK(g.count >= 1 && g.count <= kGroupNotes);
    for (int i = 0; i < g.count; ++i) FUZZ_CHECK(g.slot[size_t(i)] < e.Slots);
    ++groups;
  }
  void DrawColumns(TEngraver& e) override {
    FUZZ_CHECK(e.IrregularGroup.beat >= 1 && e.IrregularGroup.beat <= e.Beats);
    FUZZ_CHECK(e.IrregularResult.n <= kMaxPositions);
    ++groups;
  }
  long groups = 0;

private:
  TStaffGatherer& gatherer_;
};

void SpellTrack(const TTrackView& view, const TBarMap& bars, const TNotationSettings& gather, int32_t end) {
  TStaffGatherer gatherer;
  gatherer.Settings = gather;
  gatherer.SetTrack(&view);
  CheckingWindow window(gatherer);
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.PPQ = gather.PPQ;
  const int resolution = std::clamp(gather.MaxColumnsPerBeat, 1, 4);
  // A few hundred bars are enough to meet every meter the file sets.
  int spelled = 0;
  for (TMeterBar b = bars.Bar(1); b.tick < end && b.bar < kMaxBar && spelled < 400; b = bars.Bar(b.bar + 1), ++spelled) {
    FUZZ_CHECK(b.ticks >= 1);
    const int beats = SpelledBeats(b, gather.PPQ, TMeterRule::WholeQuarters);
    if (beats == 0) {
      engine->SkipBar();
      continue;
    }
    gatherer.SetBar(b.tick, beats);
    engine->FirstStaffOfBar = 1;
    engine->LastStaffOfBar = gather.TwoStaves ? 0 : 1;
    engine->SpellBar(window, true, beats, resolution);
    if (gather.TwoStaves) {
      engine->FirstStaffOfBar = 0;
      engine->LastStaffOfBar = 1;
      engine->SpellBar(window, false, beats, resolution);
    }
    engine->PrevSlots = engine->Slots;
  }
}

void LayOut(const TTrackView& view, const TBarMap& bars, int32_t end) {
  // Screen lines from the start: each begins where the one before ended.
  TLayoutSettings s;
  s.OptionsBarsPerLine = 2;
  TLineGeometry g;
  g.NoteAreaLeft = 100;
  g.NoteAreaWidth = 800;
  g.VisibleNoteWidth = 800;
  TLineState line{};
  int32_t at = 0;
  for (int i = 0; i < 200 && at < end; ++i) {
    line = LayoutLineAt(at, bars, &view, s, g, line);
    FUZZ_CHECK(line.ScreenFirstTick <= at);
    FUZZ_CHECK(line.LineTicks >= 1);
    FUZZ_CHECK(line.ScreenFirstTick + line.LineTicks > at);
    at = line.ScreenFirstTick + line.LineTicks;
  }
  // Printed lines: consecutive bars, pages in order.
  TPrintSettings p;
  p.ThruBar = 300;
  const TMeterBar last = bars.BarAt(std::max<int32_t>(0, end - 1));
  const std::vector<TPrintLine> lines = LayoutPrintLines(p, last.bar, bars, &view);
  for (size_t i = 1; i < lines.size(); ++i) {
    FUZZ_CHECK(lines[i].firstBar == lines[i - 1].firstBar + lines[i - 1].barCount);
    FUZZ_CHECK(lines[i].page >= lines[i - 1].page);
    FUZZ_CHECK(lines[i].startTick >= lines[i - 1].startTick);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  std::string name = FuzzWriteFile("song.mid", data, size);
  if (LoadMidiFile(name) == MidiLoadResult::Refused) return 0;
  const int32_t ppq = std::max<int32_t>(1, TempoVars->Resolution);
  TBarMap bars;
  bars.LoadSong(ppq);
  int tracks = 0;
  for (int t = 1; t <= kTrackCount && tracks < 3; ++t) {
    if (TrackFirst[size_t(t)] == kNilNode) continue;
    for (const bool two : {false, true}) {
      TNotationSettings gather;
      gather.PPQ = ppq;
      gather.TwoStaves = two;
      TTrackView view;
      view.LoadSongTrack(t, gather);
      int32_t end = 0;
      for (const TTrackEvent& e : view.Events())
        if (e.kind == TTrackEvent::kNoteKind) end = std::max<int32_t>(end, int32_t(std::min<int64_t>(INT32_MAX, int64_t(e.tick) + e.duration)));
      if (end == 0) break;
      SpellTrack(view, bars, gather, end);
      if (!two) LayOut(view, bars, end);
    }
    ++tracks;
  }
  return 0;
}
