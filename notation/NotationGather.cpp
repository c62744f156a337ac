#include "notation/NotationGather.h"

#include <algorithm>
#include <cmath>

#include "notation/NotationPitch.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {

int32_t Ppq(const TNotationSettings& s) { return std::max<int32_t>(1, s.PPQ); }

// Ticks of 120ths of a quarter.
int32_t Hundred20ths(long double n, int32_t ppq) { return int32_t(RoundEven(n * ppq / 120)); }

// A tuplet grid replaces the sixteenths only when its squared offsets are
// this many times smaller; in a bar whose other beats lie nearer the
// triplets, or nearer the sixteenths, the triplets need less or more.
constexpr long double kTupletClearness = 2;
constexpr long double kTripletBarClearness = 0.5;
constexpr long double kSixteenthBarClearness = 4;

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
  // Without fine resolution a chord is what lies within 15/120 of a quarter
  // of its first note, and every note goes straight onto the beat's slots.
  if (!s.AutoDetectMicroChords) {
    w.noteGap = w.total = std::max<int32_t>(1, Hundred20ths(15, ppq));
    return w;
  }
  // A 32nd is the shortest value written on the regular grid: notes a 32nd
  // apart are two columns whatever the separation settings say; a chord
  // rolled over a little less is one.
  const int32_t thirtySecond = std::max<int32_t>(2, ppq / 8);
  w.noteGap = std::min(w.noteGap, thirtySecond - 1);
  w.total = std::min(w.total, thirtySecond - 1);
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

void TStaffGatherer::GatherRawBeat(int staff, int beatIndex, int32_t lateness, TBeatColumns& out) const {
  out = TBeatColumns{};
  const int32_t ppq = Ppq(Settings);
  out.beatStart = barStart_ + beatIndex * ppq;
  // A beat holds the notes from a twelfth of a beat before its start to as
  // much before the next beat: a note played a little early still starts the
  // beat.
  const int32_t early = std::max<int32_t>(1, ppq / 12);
  const int32_t from = std::max<int32_t>(0, out.beatStart - early), to = out.beatStart + ppq - early;
  AddColumns(staff, from, to, out, false);
  if (!Settings.AutoDetectMicroChords) {
    ReadMarkers(staff, beatIndex, out);
    return;
  }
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
  out.lateness = lateness;
  ReadMarkers(staff, beatIndex, out);
}

void TStaffGatherer::GatherBarColumns(int staff, std::array<TBeatColumns, kMaxBeats>& bar) const {
  const int32_t lateness = BarLateness(staff);
  std::array<TTripletEvidence, kMaxBeats> evidence{};
  for (int b = 0; b < beats_n_; ++b) {
    GatherRawBeat(staff, b, lateness, bar[size_t(b)]);
    evidence[size_t(b)] = TripletEvidence(bar[size_t(b)]);
  }
  for (int b = 0; b < beats_n_; ++b) {
    // The other beats of the bar that could be triplets tell how the player
    // plays: a beat as near the triplets as the sixteenths follows them.
    TTripletEvidence others;
    for (int o = 0; o < beats_n_; ++o)
      if (o != b && evidence[size_t(o)].candidate) {
        others.candidate = true;
        others.sixteenths += evidence[size_t(o)].sixteenths;
        others.triplets += evidence[size_t(o)].triplets;
      }
    long double clearness = kTupletClearness;
    if (others.candidate)
      clearness = others.triplets * kTupletClearness < others.sixteenths ? kTripletBarClearness : kSixteenthBarClearness;
    ChooseGrid(bar[size_t(b)], clearness);
  }
}

void TStaffGatherer::GatherBeatColumns(int staff, int beatIndex, TBeatColumns& out) const {
  std::array<TBeatColumns, kMaxBeats> bar;
  GatherBarColumns(staff, bar);
  out = bar[size_t(std::clamp(beatIndex, 0, kMaxBeats - 1))];
}

// How late the player is in this bar: the median offset of the notes that
// lie near a beat's start (half a sixteenth either way) in it and the bars on
// either side, when it is more than a fifth of a sixteenth. A player late by
// a steady amount plays sixteenths, not tuplets shifted to fit.
int32_t TStaffGatherer::BarLateness(int staff) const {
  if (!track_) return 0;
  const int32_t ppq = Ppq(Settings), near = std::max<int32_t>(1, ppq / 8);
  const std::vector<TTrackEvent>& ev = track_->Events();
  std::array<int32_t, 128> offsets{};
  size_t n = 0;
  // The bars around it too: one bar of odd rhythm does not make a player late.
  const int32_t span = beats_n_ * ppq;
  const int32_t from = std::max<int32_t>(0, barStart_ - span - near), to = barStart_ + 2 * span - near;
  for (size_t i = track_->FirstHeardAtOrAfter(from); i < ev.size() && ev[i].heard < to && n < offsets.size(); ++i) {
    const TTrackEvent& e = ev[i];
    if (e.kind != TTrackEvent::kNoteKind || e.mark == kHiddenNoteValue) continue;
    if (StaffOfNote(Settings, e.shown, e.channel) != staff) continue;
    const int32_t rel = e.heard - barStart_;
    const int32_t off = rel - int32_t(RoundEven((long double)rel / ppq)) * ppq;
    if (off > -near && off < near) offsets[n++] = off;
  }
  if (n < 3) return 0;
  std::nth_element(offsets.begin(), offsets.begin() + long(n / 2), offsets.begin() + long(n));
  // Within a fifth of a sixteenth it is a player's unsteadiness, no lateness.
  const int32_t median = offsets[n / 2], steady = ppq / 20;
  return median > steady || median < -steady ? median : 0;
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

namespace {
// Order-keeping placement of the columns on a grid of n per quarter with the
// least sum of squared offsets; none when there are more columns than points.
struct TGridFit {
  bool ok = false;
  long double squares = 0;  // ticks squared
  long double worst = 0;    // ticks
  std::array<uint8_t, kColumnsPerBeat> pos{};
  std::array<long double, kColumnsPerBeat> square{};  // each column's
};

// The squared offsets of two fits over the columns they put at different
// times: a column on the beat's start weighs nothing in the choice.
void SquaresApart(int count, const TGridFit& a, int na, const TGridFit& b, int nb, long double& sa, long double& sb) {
  sa = sb = 0;
  for (int c = 0; c < count; ++c) {
    if (a.pos[size_t(c)] * nb == b.pos[size_t(c)] * na) continue;
    sa += a.square[size_t(c)];
    sb += b.square[size_t(c)];
  }
}

TGridFit NearestOnGrid(const TBeatColumns& b, int n, int32_t ppq) {
  TGridFit fit;
  const int count = b.count;
  if (count == 0 || count > n || n > kMaxPositions) return fit;
  const long double spacing = (long double)ppq / n;
  auto cost = [&](int c, int p) {
    const long double off = (b.columns[size_t(c)].firstOnset - b.beatStart - b.lateness) - p * spacing;
    return off * off;
  };
  // best[c][p]: least sum for columns 0..c with column c on point p.
  std::array<std::array<long double, kMaxPositions>, kColumnsPerBeat> best{};
  std::array<std::array<int8_t, kMaxPositions>, kColumnsPerBeat> from{};
  const long double none = 1e30L;
  for (int c = 0; c < count; ++c)
    for (int p = 0; p < n; ++p) {
      best[size_t(c)][size_t(p)] = none;
      if (p < c || p > n - (count - c)) continue;
      long double prev = 0;
      int at = -1;
      if (c > 0) {
        prev = none;
        for (int q = c - 1; q < p; ++q)
          if (best[size_t(c - 1)][size_t(q)] < prev) prev = best[size_t(c - 1)][size_t(q)], at = q;
        if (at < 0) continue;
      }
      best[size_t(c)][size_t(p)] = prev + cost(c, p);
      from[size_t(c)][size_t(p)] = int8_t(at);
    }
  int p = -1;
  long double least = none;
  for (int q = 0; q < n; ++q)
    if (best[size_t(count - 1)][size_t(q)] < least) least = best[size_t(count - 1)][size_t(q)], p = q;
  if (p < 0) return fit;
  fit.ok = true;
  fit.squares = least;
  for (int c = count - 1; c >= 0; --c) {
    fit.pos[size_t(c)] = uint8_t(p);
    fit.square[size_t(c)] = cost(c, p);
    fit.worst = std::max(fit.worst, std::sqrt(cost(c, p)));
    p = from[size_t(c)][size_t(p)];
  }
  return fit;
}
}  // namespace

// Squared offsets of a beat on the sixteenths and on the triplets, for a
// beat that could be either: at most three columns, one off the beat, all
// within a twelfth of a beat of the triplet points.
TStaffGatherer::TTripletEvidence TStaffGatherer::TripletEvidence(const TBeatColumns& b) const {
  TTripletEvidence e;
  const int32_t ppq = Ppq(Settings);
  if (b.marked || b.count == 0 || b.count > 3 || !Settings.DetectIrregularRhythms ||
      std::clamp(Settings.MaxColumnsPerBeat, 1, kSlotsPerBeat) != kSlotsPerBeat)
    return e;
  const TGridFit t = NearestOnGrid(b, 3, ppq), r = NearestOnGrid(b, kSlotsPerBeat, ppq);
  if (!t.ok || !r.ok || t.worst > ppq / 12.0L) return e;
  bool own = false;
  for (int c = 0; c < b.count; ++c) own = own || t.pos[size_t(c)] != 0;
  e.candidate = own;
  SquaresApart(b.count, r, kSlotsPerBeat, t, 3, e.sixteenths, e.triplets);
  return e;
}

void TStaffGatherer::ChooseGrid(TBeatColumns& b, long double clearness) const {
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
  if (!Settings.AutoDetectMicroChords) {
    // Each column on the nearest slot of the beat's grid; columns on one slot
    // are one chord, and no tuplet or finer grid comes of the timing.
    b.irregular = 0;
    for (int c = 0; c < b.count; ++c) {
      const long double r = (long double)(b.columns[size_t(c)].firstOnset - b.beatStart) * subdivision / ppq;
      const int p = int(std::clamp<int64_t>(RoundEven(r), 0, subdivision - 1));
      b.columns[size_t(c)].position = uint8_t(subdivision == 3 ? p : p * (kSlotsPerBeat / subdivision));
    }
    return;
  }
  if (b.count <= subdivision) {
    // Each column on the nearest of the beat's slots (a player is a little
    // early or late); a triplet grid only where it fits clearly better: real
    // triplets and a swung 2:1 lie a twelfth of a beat off the sixteenths,
    // played sixteenths rarely so far off.
    int bestN = subdivision;
    TGridFit chosen = NearestOnGrid(b, subdivision, ppq);
    if (Settings.DetectIrregularRhythms && subdivision == kSlotsPerBeat) {
      for (int n : {3, 6}) {
        const TGridFit t = NearestOnGrid(b, n, ppq);
        if (!t.ok || t.worst > ppq / 12.0L) continue;
        // It must use a point the sixteenths do not have (for the sixfold
        // grid one the threefold does not have either).
        bool own = false;
        for (int c = 0; c < b.count; ++c) {
          const int p = t.pos[size_t(c)];
          own = own || (n == 3 ? p != 0 : p == 1 || p == 5);
        }
        long double mine = 0, theirs = 0;
        SquaresApart(b.count, t, n, chosen, bestN, mine, theirs);
        if (own && mine * (n == 3 ? clearness : kTupletClearness) < theirs) {
          chosen = t;
          bestN = n;
        }
      }
    }
    // 32nds as typed (on their points within a 96th of a beat, one well off
    // the sixteenths) stay 32nds; a player's are not so exact.
    if (Settings.DetectIrregularRhythms && subdivision == kSlotsPerBeat && bestN == subdivision &&
        chosen.worst >= ppq / 16.0L) {
      const TGridFit t = NearestOnGrid(b, 8, ppq);
      if (t.ok && t.worst <= ppq / 96.0L) {
        chosen = t;
        bestN = 8;
      }
    }
    if (bestN == subdivision) {
      b.irregular = 0;
      for (int c = 0; c < b.count; ++c) {
        const int p = chosen.pos[size_t(c)];
        b.columns[size_t(c)].position = uint8_t(subdivision == 3 ? p : p * (kSlotsPerBeat / subdivision));
      }
      return;
    }
    b.irregular = uint8_t(bestN);
    for (int c = 0; c < b.count; ++c) b.columns[size_t(c)].position = chosen.pos[size_t(c)];
    return;
  }
  // More columns than slots: sextuplets or the finer binary grids when one
  // holds them (smallest error, simpler grids first on a near tie); else an
  // irregular beat of that many positions. No other tuplet comes of timing.
  static constexpr int kCandidates[] = {6, 8, 16, 32};
  long double best = 1e9;
  // Each step down the list of grids must gain this much (ticks) to win.
  const long double step = ppq / 96.0L;
  int bestN = 0;
  std::array<uint8_t, kColumnsPerBeat> bestPos{};
  long double worst = 0;
  if (Settings.DetectIrregularRhythms) {
    int rank = 1;
    for (int n : kCandidates) {
      ++rank;
      if (n < b.count) continue;
      if (FitGrid(b, n, ppq, worst, pos) && worst + step * rank < best) {
        best = worst + step * rank;
        bestN = n;
        bestPos = pos;
      }
    }
  }
  if (bestN == 0) {
    bestN = Settings.DetectIrregularRhythms ? b.count : subdivision;
    SpreadOnGrid(b, bestN, ppq, bestPos);
  }
  if (bestN == subdivision) {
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

// Lengths rounded to the grid (at least one unit), from the written start to
// the note's release (as late as the bar's beats): a note held a little short
// or long of its value, or played late and let go on time, keeps its value.
int32_t HeldUnits(const TTrackEvent& n, long double writtenStart, int32_t lateness, long double unit) {
  const long double held = (long double)n.heard + n.duration - lateness - writtenStart;
  return int32_t(std::clamp<int64_t>(RoundEven(held / unit), 1, kMaxNoteLength));
}
}  // namespace

void TStaffGatherer::GatherBar(TEngraver& e) {
  const int staff = e.StaffIndex & 1;
  const int32_t ppq = Ppq(Settings);
  const int subdivision = std::clamp(Settings.MaxColumnsPerBeat, 1, kSlotsPerBeat);
  e.BeatSubdivision = subdivision;
  for (int b = 0; b < kMaxBeats; ++b) beats_[size_t(b)] = TBeatColumns{};
  GatherBarColumns(staff, beats_);
  for (int b = 0; b < beats_n_; ++b) {
    TBeatColumns& beat = beats_[size_t(b)];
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
          const int32_t units = HeldUnits(n, beat.beatStart + col.position * (ppq / 3.0L), beat.lateness, ppq / 3.0L);
          const int32_t t0 = col.position, t1 = t0 + units;
          l = (t1 / 3 * 4 + t1 % 3) - t0;
        } else {
          const int w = kSlotsPerBeat / subdivision;
          l = w * HeldUnits(n, beat.beatStart + col.position * (ppq / 4.0L), beat.lateness, (long double)w * ppq / 4);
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
              g.length[size_t(p)], note, HeldUnits(note, beat.beatStart + p * unit, beat.lateness, unit));
    }
  }
}

int PreviousBarPercent(int prevSlots) {
  if (prevSlots <= 0) return 100;
  return std::max(1, int(RoundEven(std::min(prevSlots, kBarSlots) / 16.0L * 100)));
}
