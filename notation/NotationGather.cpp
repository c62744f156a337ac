#include "notation/NotationGather.h"

#include <algorithm>

#include "notation/NotationPitch.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {

int32_t Ppq(const TNotationSettings& s) { return std::max<int32_t>(1, s.PPQ); }

// Ticks of 120ths of a quarter.
int32_t Hundred20ths(long double n, int32_t ppq) { return int32_t(RoundEven(n * ppq / 120)); }

}  // namespace

int32_t TickOffsetAt(int32_t tick, int notationTickOffset, int32_t ppq) {
  ppq = std::max<int32_t>(1, ppq);
  int32_t off = Hundred20ths(std::clamp(notationTickOffset, -120, 120), ppq);
  if (off >= 0) return off;
  const int32_t pos = ModPositive(tick, ppq);
  const int32_t late = Hundred20ths(111, ppq);
  const int32_t limit = pos < late ? Hundred20ths(-9, ppq) : late;
  if (limit > off + pos) off = limit - pos;
  if (tick + off < 0) off = -tick;
  return off;
}

bool IsGlitch(const TNotationSettings& s, int velocity, int32_t d) {
  if (!s.CleanMode) return false;
  const int32_t tempo = std::max(1, s.FirstTempo), ppq = Ppq(s);
  const int gv = s.GlitchVelocity, gd = s.GlitchDurationMS;
  auto ticks = [&](int ms) { return TicksForMs(tempo, ppq, ms); };
  return (velocity < gv && d < ticks(4 * gd)) || (d < ticks(gd) && velocity < 3 * gv) ||
         (velocity < 2 * gv && d < ticks(2 * gd));
}

int StaffOfNote(const TNotationSettings& s, int p, int channel) {
  if (!s.TwoStaves) return 0;
  int split = s.ClefSplit;
  if (s.HandSplitting && channel == 9) split = std::max(p, 48);
  if (s.HandSplitting && channel == 8) split = std::min(72, p + 1);
  return p < split ? 1 : 0;
}

TChordWindow ChordWindowTicks(const TNotationSettings& s, bool halved) {
  const int32_t tempo = std::max(1, s.FirstTempo), ppq = Ppq(s);
  TChordWindow w;
  w.noteGap = std::max<int32_t>(1, TicksForMs(tempo, ppq, s.ChordNoteSeparationMS));
  w.total = std::max<int32_t>(1, TicksForMs(tempo, ppq, s.ChordTotalSeparationMS));
  if (!s.AutoDetectMicroChords) w.noteGap = w.total = std::max<int32_t>(1, Hundred20ths(15, ppq));
  // A 32nd is the shortest value written on the regular grid: notes a 32nd
  // apart are two columns whatever the separation settings say.
  const int32_t thirtySecond = std::max<int32_t>(2, ppq / 8);
  w.noteGap = std::min(w.noteGap, thirtySecond * 3 / 4);
  w.total = std::min(w.total, thirtySecond * 3 / 4);
  if (halved) {
    w.noteGap = std::max<int32_t>(1, int32_t(RoundEven(w.noteGap / 2.0L)));
    w.total = std::max<int32_t>(1, int32_t(RoundEven(w.total / 2.0L)));
  }
  return w;
}

// ---- track view ----

void TTrackView::LoadSongTrack(int track, const TNotationSettings& s) {
  events_.clear();
  if (track < 1 || track > kTrackCount) return;
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Node(n).next) {
    const TEventNode& e = Node(n);
    TTrackEvent t;
    t.tick = e.Tick();
    t.event = ::Events().HandleOf(n);
    t.channel = e.status & 0x0F;
    t.data1 = e.Data1;
    t.data2 = e.Data2;
    if ((e.status & 0xF0) == 0x90 && e.Data2 != 0) {
      t.kind = TTrackEvent::kNoteKind;
      t.duration = std::max<int32_t>(1, e.word);
    } else if ((e.status & 0xF0) == 0xB0) {
      t.kind = TTrackEvent::kControllerKind;
    } else if (e.status == kLyricStatus) {
      t.kind = TTrackEvent::kLyricKind;
      t.word = e.word;
    } else {
      continue;
    }
    events_.push_back(t);
  }
  Finish(s);
}

void TTrackView::AddNote(int32_t tick, int pitch, int velocity, int32_t duration, int channel) {
  TTrackEvent t;
  t.tick = std::max<int32_t>(0, tick);
  t.kind = TTrackEvent::kNoteKind;
  t.data1 = uint8_t(std::clamp(pitch, 0, 127));
  t.data2 = uint8_t(std::clamp(velocity, 1, 127));
  t.duration = std::max<int32_t>(1, duration);
  t.channel = uint8_t(channel & 15);
  t.event = EventHandle{NodeIndex(events_.size() + 1), 0};
  events_.push_back(t);
}

void TTrackView::AddController(int32_t tick, int number, int value, int channel) {
  TTrackEvent t;
  t.tick = std::max<int32_t>(0, tick);
  t.kind = TTrackEvent::kControllerKind;
  t.data1 = uint8_t(number & 127);
  t.data2 = uint8_t(value & 127);
  t.channel = uint8_t(channel & 15);
  events_.push_back(t);
}

void TTrackView::AddLyric(int32_t tick, uint16_t slot) {
  TTrackEvent t;
  t.tick = std::max<int32_t>(0, tick);
  t.kind = TTrackEvent::kLyricKind;
  t.word = slot;
  events_.push_back(t);
}

void TTrackView::Finish(const TNotationSettings& s) {
  // Marks first, in song order: a controller 85 right after a note marks it.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const TTrackEvent& a, const TTrackEvent& b) { return a.tick < b.tick; });
  for (size_t i = 0; i + 1 < events_.size(); ++i) {
    TTrackEvent& e = events_[i];
    const TTrackEvent& next = events_[i + 1];
    if (e.kind == TTrackEvent::kNoteKind && next.kind == TTrackEvent::kControllerKind &&
        next.data1 == kIrregularLowerController &&
        (next.data2 == kGraceNoteValue || next.data2 == kHiddenNoteValue))
      e.mark = next.data2;
  }
  for (TTrackEvent& e : events_) {
    e.heard = e.tick + TickOffsetAt(e.tick, s.NotationTickOffset, s.PPQ);
    if (e.kind == TTrackEvent::kNoteKind) e.shown = uint8_t(TransposeForNotation(e.data1, s.NotationTranspose));
  }
  std::stable_sort(events_.begin(), events_.end(),
                   [](const TTrackEvent& a, const TTrackEvent& b) { return a.heard < b.heard; });
}

size_t TTrackView::FirstHeardAtOrAfter(int32_t heard) const {
  return size_t(std::lower_bound(events_.begin(), events_.end(), heard,
                                 [](const TTrackEvent& e, int32_t t) { return e.heard < t; }) -
                events_.begin());
}

int32_t TTrackView::LastTick() const {
  int32_t last = 0;
  for (const TTrackEvent& e : events_) last = std::max(last, e.tick);
  return last;
}

// ---- gathering ----

void TStaffGatherer::SetBar(int32_t barStartTick, int beats) {
  barStart_ = barStartTick;
  beats_n_ = std::clamp(beats, 1, kMaxBeats);
}

namespace {
bool IsStaffMarker(const TTrackEvent& e, int staff) {
  return e.kind == TTrackEvent::kControllerKind &&
         e.data1 == (staff == 0 ? kIrregularUpperController : kIrregularLowerController);
}

void AddToColumn(TColumn& c, const TTrackEvent& e) {
  if (c.count == 0) c.firstOnset = e.heard;
  // A note beyond the sixteenth replaces the sixteenth.
  c.notes[size_t(std::min<int>(c.count, kNotesPerColumn - 1))] = &e;
  c.count = uint8_t(std::min<int>(c.count + 1, kNotesPerColumn));
  c.lastOnset = e.heard;
  c.lowPitch = std::min(c.lowPitch, e.shown);
  c.highPitch = std::max(c.highPitch, e.shown);
}
}  // namespace

// Notes of the staff with heard ticks in from..to-1 joined into columns.
void TStaffGatherer::AddColumns(int staff, int32_t from, int32_t to, TBeatColumns& out, bool halved) const {
  if (!track_) return;
  const TChordWindow w = ChordWindowTicks(Settings, halved);
  const std::vector<TTrackEvent>& ev = track_->Events();
  TColumn* open = nullptr;
  for (size_t i = track_->FirstHeardAtOrAfter(from); i < ev.size() && ev[i].heard < to; ++i) {
    const TTrackEvent& e = ev[i];
    if (e.kind == TTrackEvent::kControllerKind && IsStaffMarker(e, staff) && e.data2 == kRestMarkerValue) {
      if (open && e.heard - open->lastOnset <= w.noteGap) {
        open->rest = true;
        continue;
      }
      if (out.count >= kColumnsPerBeat) continue;
      TColumn& c = out.columns[out.count++];
      c = TColumn{};
      c.rest = true;
      c.firstOnset = c.lastOnset = e.heard;
      open = nullptr;
      continue;
    }
    if (e.kind != TTrackEvent::kNoteKind || e.mark == kHiddenNoteValue) continue;
    if (StaffOfNote(Settings, e.shown, e.channel) != staff) continue;
    if (IsGlitch(Settings, e.data2, e.duration)) continue;
    const bool joins = open && !open->rest && e.heard - open->firstOnset <= w.total &&
                       e.heard - open->lastOnset <= w.noteGap;
    if (!joins) {
      if (out.count >= kColumnsPerBeat) {
        open = &out.columns[kColumnsPerBeat - 1];  // the 32nd column takes the rest
      } else {
        open = &out.columns[out.count++];
        *open = TColumn{};
      }
    }
    AddToColumn(*open, e);
  }
}

void TStaffGatherer::ReadMarkers(int staff, int beatIndex, TBeatColumns& beat) const {
  if (!track_ || !Settings.DetectIrregularRhythms) return;
  const int32_t ppq = Ppq(Settings);
  const std::vector<TTrackEvent>& ev = track_->Events();
  const int32_t start = barStart_ + beatIndex * ppq;
  for (size_t i = track_->FirstHeardAtOrAfter(start); i < ev.size() && ev[i].heard < start + ppq; ++i) {
    const TTrackEvent& e = ev[i];
    if (!IsStaffMarker(e, staff)) continue;
    const int v = e.data2;
    if (v >= 1 && v <= kMaxPositions) {
      beat.irregular = uint8_t(v);
      beat.kind = v == 5 ? kBeatKindFive : 0;
      beat.marked = true;
    } else if (v == kFiveSplit23Value || v == kFiveSplit32Value) {
      beat.irregular = 5;
      beat.kind = v == kFiveSplit23Value ? kBeatKindSplit23 : kBeatKindSplit32;
      beat.marked = true;
    }
  }
}

void TStaffGatherer::GatherBeatColumns(int staff, int beatIndex, TBeatColumns& out) const {
  out = TBeatColumns{};
  const int32_t ppq = Ppq(Settings);
  out.beatStart = barStart_ + beatIndex * ppq;
  // A beat holds the notes from half a 32nd before its start to half a 32nd
  // before the next beat: a note played a little early still starts the beat.
  const int32_t early = std::max<int32_t>(1, ppq / 16);
  const int32_t from = std::max<int32_t>(0, out.beatStart - early), to = out.beatStart + ppq - early;
  AddColumns(staff, from, to, out, false);
  // A cluster within a whole tone is gathered again with halved windows: its
  // notes were more likely played one after the other.
  TBeatColumns regathered;
  regathered.beatStart = out.beatStart;
  bool changed = false;
  for (int c = 0; c < out.count; ++c) {
    const TColumn& col = out.columns[size_t(c)];
    if (col.count > 1 && !col.rest && col.highPitch - col.lowPitch < 3) {
      TBeatColumns part;
      AddColumns(staff, col.firstOnset, col.lastOnset + 1, part, true);
      for (int k = 0; k < part.count && regathered.count < kColumnsPerBeat; ++k)
        regathered.columns[regathered.count++] = part.columns[size_t(k)];
      changed = changed || part.count > 1;
    } else if (regathered.count < kColumnsPerBeat) {
      regathered.columns[regathered.count++] = col;
    }
  }
  if (changed) out = regathered;
  ReadMarkers(staff, beatIndex, out);
  ChooseGrid(out, staff, beatIndex);
}

namespace {
// Positions of the columns on a grid of n per quarter, and how far (ticks)
// the worst column lies from its grid point; false when two
// columns fall on one position or one lies too far off.
bool FitGrid(const TBeatColumns& b, int n, int32_t ppq, long double& worst, std::array<uint8_t, kColumnsPerBeat>& pos) {
  if (b.count > n) return false;
  const long double spacing = (long double)ppq / n;
  const long double tolerance = std::min<long double>(ppq / 16.0L, spacing / 4);
  worst = 0;
  int last = -1;
  for (int c = 0; c < b.count; ++c) {
    const long double r = (b.columns[size_t(c)].firstOnset - b.beatStart) / spacing;
    int64_t p = RoundEven(r);
    const long double off = (r - (long double)p) * spacing;
    if (off > tolerance || off < -tolerance) return false;
    p = std::clamp<int64_t>(p, 0, n - 1);
    if (p <= last) return false;
    last = int(p);
    pos[size_t(c)] = uint8_t(p);
    worst = std::max(worst, off < 0 ? -off : off);
  }
  return true;
}

// Positions in order when no grid fits: each column on the nearest free
// position after the previous one.
void SpreadOnGrid(const TBeatColumns& b, int n, int32_t ppq, std::array<uint8_t, kColumnsPerBeat>& pos) {
  const long double spacing = (long double)ppq / n;
  int last = -1;
  for (int c = 0; c < b.count; ++c) {
    int p = int(std::clamp<int64_t>(RoundEven((b.columns[size_t(c)].firstOnset - b.beatStart) / spacing), 0, n - 1));
    p = std::max(p, last + 1);
    // Leave room for the columns still to come.
    p = std::min(p, n - (b.count - c));
    pos[size_t(c)] = uint8_t(std::max(p, 0));
    last = p;
  }
}
}  // namespace

void TStaffGatherer::ChooseGrid(TBeatColumns& b, int, int) const {
  const int32_t ppq = Ppq(Settings);
  const int subdivision = std::clamp(Settings.MaxColumnsPerBeat, 1, kSlotsPerBeat);
  std::array<uint8_t, kColumnsPerBeat> pos{};
  if (b.marked && b.irregular > 0) {
    long double worst = 0;
    if (!FitGrid(b, b.irregular, ppq, worst, pos)) SpreadOnGrid(b, b.irregular, ppq, pos);
    for (int c = 0; c < b.count; ++c) b.columns[size_t(c)].position = pos[size_t(c)];
    return;
  }
  if (b.count == 0) return;
  // The regular grid, then the tuplet grids from the commonest; the one that
  // holds the columns with the smallest error wins, simpler grids first on a
  // near tie (human timing is a little off every grid).
  static constexpr int kCandidates[] = {3, 6, 8, 5, 12, 7, 16, 9, 10, 24, 11, 13, 14, 15, 20, 32};
  long double best = 1e9;
  // Each step down the list of grids must gain this much (ticks) to win.
  const long double step = ppq / 96.0L;
  int bestN = 0;
  std::array<uint8_t, kColumnsPerBeat> bestPos{};
  long double worst = 0;
  if (FitGrid(b, subdivision, ppq, worst, pos)) {
    best = worst;
    bestN = subdivision;
    bestPos = pos;
  }
  if (Settings.DetectIrregularRhythms) {
    int rank = 1;
    for (int n : kCandidates) {
      ++rank;
      if (n == subdivision || n < b.count) continue;
      if (FitGrid(b, n, ppq, worst, pos) && worst + step * rank < best) {
        best = worst + step * rank;
        bestN = n;
        bestPos = pos;
      }
    }
  }
  if (bestN == 0) {
    // Nothing fits: more columns than slots become an irregular beat of that
    // many positions; otherwise the slots take them in order.
    bestN = b.count > subdivision && Settings.DetectIrregularRhythms ? b.count : subdivision;
    SpreadOnGrid(b, bestN, ppq, bestPos);
  }
  // A regular grid of fewer than four slots per beat writes its positions
  // on the sixteenth slots (the engine's slots of a beat).
  if (bestN == subdivision && b.count <= subdivision) {
    b.irregular = 0;
    for (int c = 0; c < b.count; ++c) {
      const int p = bestPos[size_t(c)];
      b.columns[size_t(c)].position = uint8_t(subdivision == 3 ? p : p * (kSlotsPerBeat / subdivision));
    }
    return;
  }
  b.irregular = uint8_t(std::min(bestN, kMaxPositions));
  for (int c = 0; c < b.count; ++c) b.columns[size_t(c)].position = bestPos[size_t(c)];
}

namespace {
void PutNote(TPitchNotes& events, TPitchFlags& flags, uint8_t& low, uint8_t& high, int32_t& length,
             const TTrackEvent& n, int32_t l) {
  const int p = n.shown;
  events[size_t(p)] = TNoteRef{n.event, n.heard, n.duration};
  if (n.mark == kGraceNoteValue) {
    flags[size_t(p)] = kGraceNoteValue;
    l = 1;
  }
  low = std::min<uint8_t>(low, uint8_t(p));
  high = std::max<uint8_t>(high, uint8_t(p));
  length = std::max(length, std::min(l, kMaxNoteLength));
}

// Lengths rounded to the grid (at least one unit): a note held a little
// short or long of its value is written as that value.
int32_t UnitsOf(int32_t duration, long double unit) {
  return int32_t(std::clamp<int64_t>(RoundEven(duration / unit), 1, kMaxNoteLength));
}
}  // namespace

void TStaffGatherer::GatherBar(TEngraver& e) {
  const int staff = e.StaffIndex & 1;
  const int32_t ppq = Ppq(Settings);
  const int subdivision = std::clamp(Settings.MaxColumnsPerBeat, 1, kSlotsPerBeat);
  e.BeatSubdivision = subdivision;
  for (int b = 0; b < kMaxBeats; ++b) beats_[size_t(b)] = TBeatColumns{};
  for (int b = 0; b < beats_n_; ++b) {
    TBeatColumns& beat = beats_[size_t(b)];
    GatherBeatColumns(staff, b, beat);
    e.BeatColumnCount[size_t(b)] = beat.count;
    if (beat.irregular) {
      e.IrregularBeatFlag[size_t(staff)][size_t(b)] = 1;
      e.IrregularBeatNotes[size_t(staff)][size_t(b)] = beat.irregular;
      e.IrregularBeatKind[size_t(staff)][size_t(b)] = beat.kind;
      continue;
    }
    for (int c = 0; c < beat.count; ++c) {
      const TColumn& col = beat.columns[size_t(c)];
      const int slot = b * kSlotsPerBeat + col.position;
      if (slot < 0 || slot >= kBarSlots) continue;
      if (col.rest) {
        e.SlotRestMarker[size_t(slot)] = 1;
        continue;
      }
      for (int k = 0; k < col.count; ++k) {
        const TTrackEvent& n = *col.notes[size_t(k)];
        int32_t l;
        if (subdivision == 3) {
          // Triplet eighths t are slots (t div 3) x 4 + t mod 3.
          const int32_t units = UnitsOf(n.duration, ppq / 3.0L);
          const int32_t t0 = col.position, t1 = t0 + units;
          l = (t1 / 3 * 4 + t1 % 3) - t0;
        } else {
          const int w = kSlotsPerBeat / subdivision;
          l = w * UnitsOf(n.duration, (long double)w * ppq / 4);
        }
        PutNote(e.SlotEvents[size_t(slot)], e.SlotPitchFlags[size_t(slot)], e.SlotLowPitch[size_t(slot)],
                e.SlotHighPitch[size_t(slot)], e.SlotLength[size_t(slot)], n, l);
      }
    }
  }
}

void TStaffGatherer::GatherBeat(TEngraver& e) {
  TIrregularGroup& g = e.IrregularGroup;
  const int b = std::clamp<int>(g.beat, 1, kMaxBeats) - 1;
  const int n = std::clamp<int>(g.n, 1, kMaxPositions);
  const TBeatColumns& beat = beats_[size_t(b)];
  const long double unit = (long double)Ppq(Settings) / n;
  for (int c = 0; c < beat.count; ++c) {
    const TColumn& col = beat.columns[size_t(c)];
    // The engine may ask for another n than the one chosen (a damaged
    // marker); positions are then read from the onsets.
    int p = beat.irregular == n ? col.position
                                : int(RoundEven((col.firstOnset - beat.beatStart) / unit));
    p = std::clamp(p, 0, n - 1);
    if (col.rest) {
      g.restMarker[size_t(p)] = 1;
      g.length[size_t(p)] = 0;
      g.events[size_t(p)].fill(TNoteRef{});
      continue;
    }
    for (int k = 0; k < col.count; ++k) {
      const TTrackEvent& note = *col.notes[size_t(k)];
      PutNote(g.events[size_t(p)], g.flags[size_t(p)], g.lowPitch[size_t(p)], g.highPitch[size_t(p)],
              g.length[size_t(p)], note, UnitsOf(note.duration, unit));
    }
  }
}

int PreviousBarPercent(int prevSlots) {
  if (prevSlots <= 0) return 100;
  return std::max(1, int(RoundEven(std::min(prevSlots, kBarSlots) / 16.0L * 100)));
}
