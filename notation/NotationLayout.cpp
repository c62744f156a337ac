/*
 * Places a track's notation on the page: it maps ticks to bars, lays out a line of bars, turns
 * ticks into x positions and back, follows playback and splits a song into print lines. TBarMap
 * supplies the bars; LayoutLineAt turns them into a TLineState, which the position functions, the
 * grid, chord, lyric and note layouts and TFollowModel then read. A line's warp widens crowded
 * bars and counts only while it matches that line and geometry. Successive layouts depend on each
 * other: during playback a line inherits its bar count and marker scan start from the previous
 * state. The rest settles keys, rests, accidentals, syllables and tab frets, mostly from its
 * arguments.
 */
#include "notation/NotationLayout.h"

#include <algorithm>
#include <array>

#include "notation/NotationSpelling.h"
#include "shared/SettingsKeys.h"
#include "song/ChordCodes.h"
#include "song/KeyModes.h"
#include "song/LyricPool.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {
// Saturates at the int32 limits, so an extreme position sticks at the edge instead of wrapping
// round to the other side.
int32_t Round32(long double x) { return int32_t(std::clamp<int64_t>(RoundEven(x), INT32_MIN, INT32_MAX)); }
}  // namespace

// ---- bars ----

int SpelledBeats(const TMeterBar& bar, int32_t ppq, TMeterRule rule) {
  // This rule goes by the written meter and accepts just quarter denominators. The other rule goes
  // by length, so at 480 ticks per quarter a bar of 1440 ticks is 3 beats whatever its
  // denominator, while one of 1680 is no whole number of quarters and gives 0, meaning it can't be
  // spelled.
  if (rule == TMeterRule::QuarterBeats)
    return bar.denominator == 4 && bar.numerator >= 1 && bar.numerator <= kMaxBeats ? bar.numerator : 0;
  ppq = std::max<int32_t>(1, ppq);
  if (bar.ticks % ppq != 0) return 0;
  const int32_t beats = bar.ticks / ppq;
  return beats >= 1 && beats <= kMaxBeats ? int(beats) : 0;
}

void TBarMap::LoadSong(int32_t ppq) {
  std::vector<Segment> s;
  for (const TMeterNode* m = MeterFirst; m; m = m->next) s.push_back({m->tick, m->bar, m->numerator, m->denominator});
  Set(std::move(s), ppq);
}

// Keeps the invariants the lookups rely on: at least one segment, ticks strictly rising, the first
// at tick 0 as bar 1, and no meter whose bar would have no length.
void TBarMap::Set(std::vector<Segment> segments, int32_t ppq) {
  ppq_ = std::max<int32_t>(1, ppq);
  segments_.clear();
  for (Segment s : segments) {
    if (s.numerator == 0 || TicksPerBeatFor(s.denominator, ppq_) == 0) continue;
    // Of two meters at one tick the first stays; one out of order is dropped as well.
    if (!segments_.empty() && s.tick <= segments_.back().tick) continue;
    // The first usable meter is pulled back to the song's start, so that no tick lies before a
    // segment.
    if (segments_.empty()) s.tick = 0, s.bar = 1;
    segments_.push_back(s);
  }
  if (segments_.empty()) segments_.push_back(Segment{});
  // Bar numbers follow from the lengths (a map from outside may disagree).
  for (size_t i = 1; i < segments_.size(); ++i) {
    const Segment& p = segments_[i - 1];
    const int32_t len = std::max<int32_t>(1, TicksPerBeatFor(p.denominator, ppq_) * p.numerator);
    // Rounds up, because a bar cut short by a meter change still takes a number. In 4/4 at 480 a
    // change at tick 4800 lies 2.5 bars in: (4800 + 1919) / 1920 = 3, so the new meter starts at
    // bar 4.
    segments_[i].bar = p.bar + (segments_[i].tick - p.tick + len - 1) / len;
  }
}

// The caller must pass the segment that holds the bar; the start tick is counted from the
// segment's own first bar.
TMeterBar TBarMap::FromSegment(size_t i, int32_t bar) const {
  const Segment& s = segments_[i];
  TMeterBar b;
  b.numerator = s.numerator;
  b.denominator = s.denominator;
  b.ticks = std::max<int32_t>(1, TicksPerBeatFor(s.denominator, ppq_) * s.numerator);
  b.bar = bar;
  b.tick = s.tick + (bar - s.bar) * b.ticks;
  // A bar cut short by the next meter change ends at it.
  if (i + 1 < segments_.size()) b.ticks = std::min(b.ticks, segments_[i + 1].tick - b.tick);
  return b;
}

// upper_bound finds the first segment after the tick, so the one before it holds the tick.
// Negative ticks count as 0.
TMeterBar TBarMap::BarAt(int32_t tick) const {
  tick = std::max<int32_t>(0, tick);
  size_t i = size_t(std::upper_bound(segments_.begin(), segments_.end(), tick,
                                     [](int32_t t, const Segment& s) { return t < s.tick; }) -
                    segments_.begin());
  i = i == 0 ? 0 : i - 1;
  const Segment& s = segments_[i];
  const int32_t len = std::max<int32_t>(1, TicksPerBeatFor(s.denominator, ppq_) * s.numerator);
  return FromSegment(i, s.bar + (tick - s.tick) / len);
}

// The last segment has no end, so numbers past the song's last event still give bars. Layout and
// printing use this to ask for the bar after the last one.
TMeterBar TBarMap::Bar(int32_t bar) const {
  bar = std::max<int32_t>(1, bar);
  size_t i = 0;
  while (i + 1 < segments_.size() && segments_[i + 1].bar <= bar) ++i;
  return FromSegment(i, bar);
}

// ---- markers ----

int FindLineMarker(const TTrackView& track, int32_t from, int32_t to, bool lastBefore) {
  // Searches heard ticks from `from` up to but not including `to`. Values 33..48 come back as
  // 1..16 bars (36 gives 4), and 0 means no marker. With lastBefore the scan runs on and the
  // latest marker wins; otherwise the first one does.
  const std::vector<TTrackEvent>& ev = track.Events();
  int found = 0;
  for (size_t i = track.FirstHeardAtOrAfter(from); i < ev.size() && ev[i].heard < to; ++i) {
    const TTrackEvent& e = ev[i];
    if (e.kind != TTrackEvent::kControllerKind || e.data1 != kLineMarkerController) continue;
    if (e.data2 < 33 || e.data2 > 48) continue;
    // A controller followed at the same song tick by a note of its own channel belongs to that
    // note and is not taken as a line marker.
    bool prefix = false;
    for (size_t k = i + 1; k < ev.size() && ev[k].tick == e.tick; ++k)
      if (ev[k].kind == TTrackEvent::kNoteKind && ev[k].channel == e.channel) prefix = true;
    if (prefix) continue;
    found = e.data2 - 32;
    if (!lastBefore) return found;
  }
  return found;
}

// ---- one line ----

TLineState LayoutLineAt(int32_t tick, const TBarMap& bars, const TTrackView* markers, const TLayoutSettings& s,
                        const TLineGeometry& g, const TLineState& previous) {
  const int32_t ppq = bars.Ppq();
  // Starting from the previous state carries over the fields not set below, such as CursorX and
  // the counts; callers that need them cleared must do so themselves.
  TLineState l = previous;
  tick = std::max<int32_t>(0, tick);
  // When stopped, a line is laid out from its own bars alone; what earlier lines left behind must
  // not influence it.
  if (!s.Playing) {
    l.MarkerScanStart = 0;
    l.BarsPerLineMarker = 0;
  }
  l.MaxColumnsPerBeat = std::clamp(s.NotationResolution, 1, 4);
  const TMeterBar first = bars.BarAt(tick);
  int bpl = s.OptionsBarsPerLine;
  if (markers && bpl > 0) {
    int m = 0;
    // During playback the latest marker between the previous line's last tick and this line's
    // first tick (hence the + 1) applies. A marker in the first quarter of the line's first bar
    // overrides it, and with neither the previous line's count goes on.
    if (s.Playing) m = FindLineMarker(*markers, l.MarkerScanStart, first.tick + 1, true);
    const int at = FindLineMarker(*markers, first.tick, first.tick + ppq, false);
    if (at) m = at;
    if (m) bpl = m;
    else if (s.Playing && l.BarsPerLineMarker > 0) bpl = l.BarsPerLineMarker;
  }
  const int32_t areaWidth = std::max<int32_t>(1, g.NoteAreaWidth);
  l.FirstBar = first.bar;
  if (bpl > 0) {
    // Holds the count in use, whether it came from a marker or from the options, so the next line
    // during playback inherits either.
    l.BarsPerLineMarker = bpl;
    int32_t ticks = 0;
    int count = 0;
    for (int i = 0; i < bpl; ++i) {
      const TMeterBar b = bars.Bar(first.bar + i);
      // Not while playing: a later bar with its own marker starts a new line.
      if (i > 0 && !s.Playing && markers && FindLineMarker(*markers, b.tick, b.tick + ppq, false)) break;
      // Lengths are summed bar by bar, since meters may change within the line and a bar may be
      // cut short.
      ticks += b.ticks;
      ++count;
    }
    l.LineTicks = std::max<int32_t>(1, ticks);
    l.BarCount = count;
    // The line's last tick, where the next line's marker scan begins during playback.
    l.MarkerScanStart = first.tick + l.LineTicks - 1;
    l.LineBeatsShown = std::max<int32_t>(1, Round32((long double)l.LineTicks / ppq));
    // Rounds down when a bar starts between quarters; ScreenFirstTick keeps the exact bar start.
    l.ScrollQuarter = first.tick / ppq;
    l.ScreenFirstTick = first.tick;
  } else {
    // Without a bar count the line is a fixed number of quarters and starts at the quarter holding
    // the tick, not at its bar: tick 1000 at 480 per quarter starts the line at 960.
    const int q = s.Playing ? 4 : std::max(1, s.QuarterNotesPerScreen);
    l.LineTicks = ppq * q;
    l.LineBeatsShown = q;
    l.BarCount = 0;
    l.ScrollQuarter = tick / ppq;
    l.ScreenFirstTick = l.ScrollQuarter * ppq;
  }
  l.ScreenFirstQuarter = l.ScrollQuarter + 1;
  // The span reaches past the note area's end when the end margin shows.
  l.ScreenTickSpan = areaWidth - g.EndMargin < g.VisibleNoteWidth || bpl <= 0
                         ? Round32((long double)(areaWidth + g.EndMargin) / areaWidth * l.LineTicks)
                         : l.LineTicks;
  // At least one quarter, so that a small scroll factor can't make the page turn on the spot.
  // Follow uses this as the distance after which it turns.
  l.LineScrollTicks = std::max<int32_t>(Round32(l.LineTicks * (long double)s.ScrollAheadFactor), ppq);
  l.MinScrollQuarters = std::max<int32_t>(l.LineScrollTicks / ppq, 1);
  return l;
}

// Counts whole groups of quarters, the group being the first bar's numerator: 11000 ticks at 480
// are 22 quarters, which in 4/4 gives 20. The result is at least one scroll step and at most
// 32766.
uint32_t HorizontalScrollRange(int32_t songEndTick, const TBarMap& bars, const TLineState& line) {
  const int32_t ppq = bars.Ppq();
  const int n = std::max<int>(1, bars.Bar(1).numerator);
  const int64_t whole = int64_t(std::max<int32_t>(0, songEndTick) / ppq / n) * n;
  return uint32_t(std::min<int64_t>(32766, std::max<int64_t>(whole, line.MinScrollQuarters)));
}

// The scale is relative to even spacing. An empty warp gives 1, and a tick before the first bar
// takes the first bar's scale.
long double TLineWarp::ScaleAt(int32_t tick) const {
  if (ticks.empty()) return 1;
  const auto it = std::upper_bound(ticks.begin(), ticks.end(), tick);
  return scales[it == ticks.begin() ? 0 : size_t(it - ticks.begin() - 1)];
}

// Gives crowded bars their minimum width and lets the others share the remaining pixels by length.
// It works in stages: clip the bars, limit the leads, find the minimums the line can afford, then
// add up the left edges. When even spacing already suffices the tables stay empty, which WarpFor
// reads as no warp.
TLineWarp WarpLineBars(int32_t firstTick, int32_t lineTicks, int32_t noteAreaLeft, int32_t noteAreaWidth,
                       const std::vector<TBarRoom>& bars) {
  TLineWarp w;
  w.firstTick = firstTick;
  w.lineTicks = std::max(1, lineTicks);
  w.noteAreaLeft = noteAreaLeft;
  w.noteAreaWidth = std::max(1, noteAreaWidth);
  const int64_t lineEnd = int64_t(firstTick) + w.lineTicks;
  // The bars in rising order, each clipped to the line (a bar reaching past
  // its end keeps no minimum: only part of it is shown).
  std::vector<TBarRoom> b;
  for (const TBarRoom& r : bars) {
    // Bars must come in rising order and start within the line; others are skipped.
    if ((!b.empty() && r.tick <= b.back().tick) || r.tick < firstTick || r.tick >= lineEnd) continue;
    TBarRoom c = r;
    c.lead = std::max(0, c.lead);
    c.ticks = int32_t(std::clamp<int64_t>(c.ticks, 0, lineEnd - c.tick));
    c.minWidth = c.ticks < r.ticks ? 0 : std::max(0, c.minWidth);
    // A bar reaching into the next one is shortened to end where that one starts, so no tick
    // counts twice.
    if (!b.empty()) b.back().ticks = std::min(b.back().ticks, c.tick - b.back().tick);
    b.push_back(c);
  }
  const long double even = (long double)w.noteAreaWidth / w.lineTicks;
  int64_t leads = 0;
  bool crowded = false;
  for (const TBarRoom& r : b) {
    leads += r.lead;
    // With 800 pixels for 3840 ticks, a bar of 1920 ticks gets 400 by length; a minimum of 450
    // makes the line crowded.
    crowded = crowded || r.minWidth > r.ticks * even;
  }
  if (leads == 0 && !crowded) return w;
  // Leads may take at most about three quarters of the width, or no room for notes would remain.
  // With 800 pixels the limit is 600, so leads adding up to 1200 are halved.
  const int64_t room = int64_t(w.noteAreaWidth) * 3 / 4;
  const long double narrow = leads > room ? (long double)room / leads : 1;
  int64_t leadSum = 0;
  for (TBarRoom& r : b) {
    r.lead = Round32(r.lead * narrow);
    leadSum += r.lead;
  }
  // Pixels per tick of the bars that need no more than their length gives,
  // the bars held at their `least` width leaving the rest to the others.
  const long double left = w.noteAreaWidth - leadSum;
  const long double floorK = even / 4;
  std::vector<long double> least(b.size());
  // Finds the scale left for the bars not held at `least`. Holding one bar lowers the scale, which
  // may push another below its minimum, so it repeats until a pass holds no new bar; held bars
  // stay held, so it ends. With 800 pixels, two bars of 1920 ticks and minimums 500 and 100, the
  // first is held and the second gets the other 300.
  const auto freeScale = [&] {
    std::vector<bool> held(b.size(), false);
    long double k = left / w.lineTicks;
    for (bool changed = true; changed;) {
      changed = false;
      long double heldWidth = 0;
      // Starts from the whole line, so ticks that belong to no bar also get their share.
      int64_t freeTicks = w.lineTicks;
      for (size_t i = 0; i < b.size(); ++i) {
        if (!held[i] && least[i] > b[i].ticks * k) held[i] = changed = true;
        if (held[i]) {
          heldWidth += least[i];
          freeTicks -= b[i].ticks;
        }
      }
      // The result is 0 when no free ticks are left, and negative when the held widths exceed the
      // room; both fall below the floors tested later.
      if (changed) k = freeTicks > 0 ? (left - heldWidth) / freeTicks : 0;
    }
    return k;
  };
  // A tight width of 0 means none was given, and the full minimum stands in. It can't exceed that
  // minimum, so blending between the two never widens a bar.
  const auto tightWidth = [&](size_t i) {
    return b[i].tightWidth > 0 ? std::min(b[i].tightWidth, b[i].minWidth) : b[i].minWidth;
  };
  // The minimums `t` of the way from the tight widths to the full ones.
  const auto scaleFor = [&](long double t) {
    for (size_t i = 0; i < b.size(); ++i) least[i] = tightWidth(i) + t * (b[i].minWidth - tightWidth(i));
    return freeScale();
  };
  // The bars free to share what is left keep half their even share if they
  // can, else a quarter: the minimums give way first.
  long double k = 0;
  bool placed = false;
  // For each floor the full minimums are tried first. If even the tight widths miss it, the lower
  // floor is tried; otherwise the search below finds the widest minimums that still meet it.
  for (const long double floor : {even / 2, floorK}) {
    k = scaleFor(1);
    if (k >= floor) {
      placed = true;
      break;
    }
    if (scaleFor(0) < floor) continue;
    long double lo = 0, hi = 1;
    // Bisection: lo keeps meeting the floor and hi keeps missing it. Sixteen halvings bring t
    // within 1/65536.
    for (int i = 0; i < 16; ++i) {
      const long double mid = (lo + hi) / 2;
      (scaleFor(mid) >= floor ? lo : hi) = mid;
    }
    // Has to run again although lo was tested before: scaleFor also fills `least`, which still
    // holds the widths of the last mid tried.
    k = scaleFor(lo);
    placed = true;
    break;
  }
  if (!placed) {
    // Too full even for the tight widths: as many bars keep theirs as can,
    // the least crowded first; the others share what is left by length.
    scaleFor(0);
    const std::vector<long double> tight = least;
    std::vector<size_t> order;
    for (size_t i = 0; i < b.size(); ++i) order.push_back(i);
    // Crowding is tight pixels per tick; max guards against a bar without ticks.
    const auto ratio = [&](size_t i) { return tight[i] / std::max(1, b[i].ticks); };
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return ratio(i) < ratio(j); });
    // Starts one short of all the bars, since keeping all of them has just failed. At kept = 0 no
    // bar has a minimum and the line falls back to sharing by length, so a usable scale comes out
    // in the end.
    for (size_t kept = order.size(); kept-- > 0;) {
      least.assign(b.size(), 0);
      for (size_t j = 0; j < kept; ++j) least[order[j]] = tight[order[j]];
      k = freeScale();
      if (k >= floorK) break;
    }
  }
  long double x = b.empty() ? 0 : (b[0].tick - firstTick) * k;
  for (size_t i = 0; i < b.size(); ++i) {
    // A held bar takes its minimum and a free one its share by length.
    const long double width = std::max<long double>(least[i], b[i].ticks * k);
    w.ticks.push_back(b[i].tick);
    w.leads.push_back(b[i].lead);
    w.lefts.push_back(x);
    // Stored relative to even spacing because WarpedX multiplies by it again. A bar without ticks
    // takes the general scale, avoiding a division by zero.
    w.scales.push_back((b[i].ticks > 0 ? width / b[i].ticks : k) / even);
    x += b[i].lead + width;
    // A gap between this bar's end and the next bar's start is spaced at the free scale.
    if (i + 1 < b.size()) x += (b[i + 1].tick - b[i].tick - b[i].ticks) * k;
  }
  return w;
}

namespace {
// The warp of the line, when it was laid out for it.
const TLineWarp* WarpFor(const TLineState& line, const TLineGeometry& g) {
  const TLineWarp& w = g.Warp;
  // A warp made for another line or width is ignored and spacing falls back to even. This matters
  // when a line is replaced, as in drawing ahead, before its own warp exists.
  if (w.ticks.empty() || w.firstTick != line.ScreenFirstTick || w.lineTicks != line.LineTicks ||
      w.noteAreaLeft != g.NoteAreaLeft || w.noteAreaWidth != g.NoteAreaWidth)
    return nullptr;
  return &w;
}

// The bar of the warp holding the tick (the first for a tick before it).
size_t WarpBar(const TLineWarp& w, int32_t tick) {
  const auto it = std::upper_bound(w.ticks.begin(), w.ticks.end(), tick);
  return it == w.ticks.begin() ? 0 : size_t(it - w.ticks.begin() - 1);
}

// Computes a position from the bar's left edge plus scaled ticks plus its lead.
int32_t WarpedX(const TLineState& line, const TLineGeometry& g, int32_t tick, bool withLead) {
  if (line.LineTicks <= 0) return g.NoteAreaLeft;
  const long double even = (long double)g.NoteAreaWidth / line.LineTicks;
  const TLineWarp* w = WarpFor(line, g);
  if (!w) return Round32((int64_t(tick) - line.ScreenFirstTick) * even) + g.NoteAreaLeft;
  const size_t i = WarpBar(*w, tick);
  // The lead is the room between a bar line and the bar's first note. Ticks after the bar's first
  // lie behind it in either case; at the first tick withLead chooses between the note's place and
  // the bar line's.
  const int32_t lead = withLead || tick > w->ticks[i] ? w->leads[i] : 0;
  return Round32(w->lefts[i] + (int64_t(tick) - w->ticks[i]) * even * w->scales[i]) + lead + g.NoteAreaLeft;
}
}  // namespace

int32_t TickX(const TLineState& line, const TLineGeometry& g, int32_t tick) { return WarpedX(line, g, tick, true); }

// At a warped bar's first tick this stands left of TickX by the bar's lead; without a warp both
// give the same x.
int32_t BarLineX(const TLineState& line, const TLineGeometry& g, int32_t tick) {
  return WarpedX(line, g, tick, false);
}

// The inverse of TickX, up to rounding.
int32_t TickAtLineX(const TLineState& line, const TLineGeometry& g, int32_t x) {
  const long double even = (long double)std::max(1, g.NoteAreaWidth) / std::max(1, line.LineTicks);
  if (const TLineWarp* w = WarpFor(line, g)) {
    // The last bar whose bar line stands at or left of x; inside its lead, its first tick.
    size_t b = w->ticks.size() - 1;
    while (b > 0 && BarLineX(line, g, w->ticks[b]) > x) --b;
    const int32_t start = TickX(line, g, w->ticks[b]);
    // Inside the lead no time passes, so any x there means the bar's first tick.
    if (x <= start && BarLineX(line, g, w->ticks[b]) <= x) return w->ticks[b];
    // The small lower limit keeps a bar squeezed to no width from dividing by zero.
    return w->ticks[b] + Round32((x - start) / std::max<long double>(1e-6L, even * w->scales[b]));
  }
  return line.ScreenFirstTick + Round32((x - g.NoteAreaLeft) / even);
}

// 0 means the cursor is off the line, so a position on it is kept at 1 or more.
int32_t CursorXAt(const TLineState& line, const TLineGeometry& g, int32_t tick) {
  if (line.LineTicks <= 0 || tick < line.ScreenFirstTick || tick > line.ScreenFirstTick + line.ScreenTickSpan) return 0;
  return std::max<int32_t>(1, TickX(line, g, tick));
}

// ---- following ----

TFollowStep TFollowModel::Follow(int32_t heard, const TBarMap& bars, const TTrackView* markers,
                                 const TLayoutSettings& s, const TLineGeometry& g, const TFollowSettings& f) {
  TFollowStep step;
  // Before a first layout there is nothing to follow, and the step stays at its defaults.
  if (Line.LineTicks <= 0) return step;
  const int32_t ppq = bars.Ppq();
  const TMeterBar bar = bars.BarAt(Line.ScreenFirstTick);
  // The page turns after the scroll distance. When the next line is drawn ahead it turns after the
  // whole line instead, and during playback not before a full bar has passed.
  int32_t span = Line.LineScrollTicks;
  if (f.Playing && f.ScrollAheadEnabled && !f.Looping) span = Line.LineTicks;
  if (f.Playing) span = std::max(span, bar.ticks);
  step.oldCursorX = Line.CursorX;
  // A tick before the line also turns the page, which covers jumps back and loops.
  if (heard >= Line.ScreenFirstTick + span || heard < Line.ScreenFirstTick) {
    if (f.Playing && Line.LineBeatsShown < bar.ticks / ppq) AheadDrawn = false;
    TLayoutSettings ls = s;
    ls.Playing = f.Playing;
    Line = LayoutLineAt(heard, bars, markers, ls, g, Line);
    Line.CursorX = 0;
    step.action = TFollowAction::PageTurn;
    step.screenTick = Line.ScreenFirstTick;
    // What was drawn ahead can stay if the new line starts at the quarter it was drawn for. This
    // must be read before AheadDrawn is cleared, which allows the next line to be drawn ahead in
    // turn.
    step.keepAhead = AheadDrawn && Line.ScrollQuarter == AheadQuarter;
    AheadDrawn = false;
    Line.CursorX = CursorXAt(Line, g, heard);
    step.cursorX = Line.CursorX;
    return step;
  }
  Line.CursorX = CursorXAt(Line, g, heard);
  step.cursorX = Line.CursorX;
  step.action = step.cursorX != step.oldCursorX ? TFollowAction::MoveCursor : TFollowAction::None;
  // AheadDrawn limits drawing ahead to once per line.
  if (!f.ScrollAheadEnabled || f.Looping || !f.Playing || !f.TempoTracking || AheadDrawn) return step;
  const int32_t d = std::max(Line.LineTicks, bar.ticks);
  const long double x = (long double)(heard - Line.ScreenFirstTick) / d * g.NoteAreaWidth;
  // The trigger is a percentage of the width in even spacing: at 50 a line of 3840 ticks fires
  // 1920 ticks in. Until then the step stays a plain cursor move.
  if (x < (long double)g.NoteAreaWidth * f.ScrollAheadTriggerAt / 100) return step;
  step.action = TFollowAction::DrawAhead;
  step.screenTick = Line.ScreenFirstTick + d;
  // Capped at the trigger so that the new music does not cover what is still to be played. An
  // amount of 60 with a trigger of 50 gives 50; with 800 pixels from x 40 the right edge is 440.
  const int amount = std::min(f.ScrollAheadAmount, f.ScrollAheadTriggerAt);
  // The note area's inclusive right edge is left + width + end margin - 1.
  step.aheadRight = Round32((long double)g.NoteAreaWidth * amount / 100 + g.NoteAreaLeft);
  AheadDrawn = true;
  AheadQuarter = step.screenTick / ppq;
  return step;
}

// Saves the current line and returns the next one without changing Line. Changes the caller makes
// to Line meanwhile are undone by EndDrawAhead, so the two calls must be paired; a second begin
// would overwrite the saved line.
TLineState TFollowModel::BeginDrawAhead(int32_t nextTick, const TBarMap& bars, const TTrackView* markers,
                                        const TLayoutSettings& s, const TLineGeometry& g) {
  saved_ = Line;
  inAhead_ = true;
  TLineState next = LayoutLineAt(nextTick, bars, markers, s, g, Line);
  next.CursorX = 0;
  next.NoteCount = next.LyricCount = 0;
  // Replaces Follow's estimate with the quarter the line really starts at, which the page turn
  // compares against.
  AheadQuarter = next.ScrollQuarter;
  return next;
}

// Does nothing without a begin before it, so a stale saved line can't come back.
void TFollowModel::EndDrawAhead() {
  if (inAhead_) Line = saved_;
  inAhead_ = false;
}

// ---- printing ----

int BarsThatFit(const std::vector<TBarRoom>& bars, int32_t noteAreaWidth) {
  int64_t used = 0;
  int n = 0;
  for (const TBarRoom& b : bars) {
    // Counts with the tight widths, the narrowest WarpLineBars aims to keep. With leads of 20 and
    // tight widths of 200, 700 pixels hold three bars (660).
    const int32_t least = b.tightWidth > 0 ? std::min(b.tightWidth, b.minWidth) : b.minWidth;
    used += int64_t(std::max(0, b.lead)) + std::max(0, least);
    if (used > noteAreaWidth) break;
    ++n;
  }
  // A bar too wide for the line still gets one, otherwise printing could not advance.
  return std::max(1, n);
}

// Goes through the bars from FromBar, taking at least one per line, so the loop moves on. A marker
// in the first quarter of a line's first bar replaces the set count; `fit` can then reduce it but
// not raise it.
std::vector<TPrintLine> LayoutPrintLines(const TPrintSettings& p, int32_t lastBar, const TBarMap& bars,
                                         const TTrackView* markers, const TBarsThatFit& fit) {
  std::vector<TPrintLine> lines;
  const int32_t last = std::min(lastBar, p.ThruBar);
  const int perPage = std::max(1, p.SystemsPerPage);
  int32_t bar = std::max<int32_t>(1, p.FromBar);
  // The loop ends when the current bar passes the last (never on a page count).
  while (bar <= last && int(lines.size()) < kMaxPrintLines) {
    const TMeterBar b = bars.Bar(bar);
    int count = std::max(1, p.BarsPerLine);
    if (markers) {
      const int m = FindLineMarker(*markers, b.tick, b.tick + bars.Ppq(), false);
      if (m) count = m;
    }
    // The lead-in bar comes on top of the first line's count: 4 bars per line make 5 there.
    if (lines.empty() && p.FirstBarIsLeadIn) ++count;
    count = int(std::min<int32_t>(count, last - bar + 1));
    if (fit && count > 1) count = std::clamp(fit(bar, count), 1, count);
    TPrintLine l;
    l.page = int32_t(lines.size()) / perPage + 1;
    l.firstBar = bar;
    l.barCount = count;
    l.startTick = b.tick;
    // Measured to the start of the following bar, so changing meters and shortened bars are
    // included.
    l.ticks = bars.Bar(bar + count).tick - b.tick;
    lines.push_back(l);
    bar += count;
  }
  return lines;
}

int SystemsThatFit(int32_t pageHeight, int32_t titleBlock, int32_t systemHeight, int wanted) {
  // Without a known height nothing can be measured, and the wanted number stands.
  if (systemHeight <= 0) return std::max(1, wanted);
  const int32_t room = pageHeight - titleBlock;
  int fit = int(std::max<int32_t>(0, room) / systemHeight);
  // One system is kept even where none fits. A page of 1000 with a title of 100 and systems of 250
  // holds 3.
  return std::max(1, std::min(std::max(1, wanted), fit));
}

int SystemsForStaves(int stavesPerPage, int stavesPerSystem, bool titleTakesASystem) {
  const int per = std::max(1, stavesPerSystem);
  int lines = std::max(0, stavesPerPage);
  // The title costs one system's staves: 12 staves in systems of 2 leave 10, so 5 systems.
  if (titleTakesASystem) lines -= per;
  return std::max(1, lines / per);
}

int32_t SystemGap(int32_t pageHeight, int32_t titleBlock, int systems, int32_t systemHeight) {
  systems = std::max(0, systems);
  // The free height is split into one gap more than there are systems: 1000 - 100 - 3 * 200 = 300
  // gives four gaps of 75. An overfull page gives 0.
  const int64_t free = int64_t(pageHeight) - titleBlock - int64_t(systems) * systemHeight;
  return int32_t(std::max<int64_t>(0, RoundEven((long double)free / (systems + 1))));
}

// ---- staff facts ----

int StaffMiddlePitch(bool lowerStaff) { return lowerStaff ? 50 : 71; }

namespace {
// The key the notes are shown in: the song's moved by the notation's
// transposition, as the shown pitches are.
int ShownKeySignature(int key) {
  key = std::clamp(key, -7, 7);
  const int semitones = UserSettings.NotationTranspose;
  return semitones == 0 ? key : std::clamp(TransposeKeySignature(semitones, key), -7, 7);
}
}  // namespace

TLineKey LineKeyAt(int32_t tick) {
  // With fewer than two key changes the song's single key applies throughout.
  if (KeyChanges.size() < 2) return {ShownKeySignature(KeySignature), KeyIsMinor};
  return {ShownKeySignature(KeySignatureAtTick(tick)), KeyIsMinorAtTick(tick)};
}

// Compares the number of signs whatever their kind, so keys of -3 and 2 give 3.
int WidestLineKey() {
  int widest = std::abs(ShownKeySignature(KeySignature));
  if (KeyChanges.size() >= 2)
    for (const TKeyChange& c : KeyChanges) widest = std::max(widest, std::abs(ShownKeySignature(c.key)));
  return widest;
}

// Heights follow the order in which signs are added, and the lower staff places them two less: a
// key of 2 gives 8 and 5 above, 6 and 3 below.
TKeySignatureSigns KeySignatureSigns(int key, bool lowerStaff) {
  static constexpr int kFlatHeights[7] = {4, 7, 3, 6, 2, 5, 1};
  static constexpr int kSharpHeights[7] = {8, 5, 9, 6, 3, 7, 4};
  key = std::clamp(key, -7, 7);
  TKeySignatureSigns s;
  s.sharps = key > 0;
  s.count = key < 0 ? -key : key;
  for (int i = 0; i < s.count; ++i)
    s.height[size_t(i)] = (key < 0 ? kFlatHeights[i] : kSharpHeights[i]) - (lowerStaff ? 2 : 0);
  return s;
}

TRestPlace RestPlace(int code) {
  // Accepts the code with or without the kRestCode offset.
  const int c = code >= kRestCode ? code - kRestCode : code;
  TRestPlace r;
  if (c == 1) {
    r.step = 6;
    r.hangs = true;
    r.whole = true;
  } else if (c == 2) {
    r.step = 4;
  }
  return r;
}

// ---- grid and symbols ----

void LayoutLineGrid(const TLineState& line, const TLineGeometry& g, const TBarMap& bars, int subdivisions,
                    int barNumberOffset, int32_t halfHeadWidth, TLineGrid& out,
                    const std::function<int(int32_t)>& subdivisionsAt) {
  out.count = 0;
  out.numberCount = 0;
  if (line.LineTicks <= 0) return;
  const int32_t ppq = bars.Ppq();
  // Covers the longer of the visible span and the line itself, so grid lines also reach into the
  // end margin.
  const int32_t end = line.ScreenFirstTick + std::max(line.ScreenTickSpan, line.LineTicks);
  subdivisions = std::clamp(subdivisions, 1, 128);
  auto add = [&](int32_t tick, uint8_t kind) {
    if (out.count >= kMaxGridLines) return;
    out.marks[size_t(out.count++)] = TGridMark{TickX(line, g, tick), tick, kind};
  };
  // This bar may start before the line; the checks against ScreenFirstTick skip what lies to the
  // left.
  TMeterBar b = bars.BarAt(line.ScreenFirstTick);
  while (b.tick < end && out.count < kMaxGridLines) {
    if (b.tick >= line.ScreenFirstTick) {
      add(b.tick, 0);
      if (out.numberCount < int(out.numbers.size()))
        out.numbers[size_t(out.numberCount++)] =
            TBarNumber{TickX(line, g, b.tick) + halfHeadWidth, std::max(0, b.bar + barNumberOffset)};
    }
    // Beats count from the bar's start. A bar that is no whole number of quarters ends in a
    // shorter one, whose subdivisions stop at the bar's end.
    for (int32_t q = 0; q < b.ticks && b.tick + q < end; q += ppq) {
      const int32_t t = b.tick + q;
      if (t < line.ScreenFirstTick) continue;
      if (q > 0) add(t, 1);
      // A positive count from the callback replaces the line's subdivision for this beat, as an
      // irregular beat needs.
      const int own = subdivisionsAt ? subdivisionsAt(t) : 0;
      const int n = own > 0 ? std::clamp(own, 1, 128) : subdivisions;
      for (int k = 1; k < n; ++k) {
        // Computed from the beat's start so that rounding doesn't add up: with 7 positions at 480
        // the first two fall at 69 and 137.
        const int32_t st = t + int32_t(RoundEven((long double)ppq * k / n));
        if (st < b.tick + b.ticks && st < end) add(st, 2);
      }
    }
    b = bars.Bar(b.bar + 1);
  }
}

std::vector<TChordSymbol> LayoutChordSymbols(const TLineState& line, const TLineGeometry& g, int notationTranspose,
                                             int barsPerLine) {
  std::vector<TChordSymbol> out;
  if (line.LineTicks <= 0) return out;
  const int32_t end = line.ScreenFirstTick + line.ScreenTickSpan;
  const int32_t first = TickToBeatIndex(line.ScreenFirstTick);
  bool raise = false;
  size_t previousLength = 0;
  for (int32_t beat = first; beat <= 10000 && out.size() < 512; ++beat) {
    const int32_t tick = BeatIndexToTick(beat);
    if (tick >= end) break;
    if (tick < line.ScreenFirstTick) continue;
    std::string text = ChordSymbolText(beat, notationTranspose);
    if (text.empty()) continue;
    const bool crowded = previousLength > 3 || line.LineBeatsShown > 8 || barsPerLine > 2;
    // In crowded lines symbols alternate between two heights so that neighbours don't run into
    // each other; one without crowding goes back down and restarts the alternation.
    raise = crowded ? !raise : false;
    previousLength = text.size();
    out.push_back(TChordSymbol{TickX(line, g, tick), tick, std::move(text), raise});
  }
  return out;
}

uint16_t ChordForNote(const TChordRun& run, int32_t heardTick, int32_t lineFirstTick, int32_t ppq, int transpose,
                      int key) {
  ppq = std::max<int32_t>(1, ppq);
  const int64_t d = int64_t(std::max<int32_t>(0, heardTick)) - lineFirstTick;
  // Division rounds toward zero in C++, so negative distances are handled apart to round down: at
  // 480 a note 1 tick before the line belongs to beat -1, one 481 before it to beat -2.
  const int64_t beat = d >= 0 ? d / ppq : -((-d + ppq - 1) / ppq);
  const int64_t index = beat - kChordRunFirstBeat;
  if (index < 0 || index >= kChordRunBeats) return 0;
  const uint16_t code = uint16_t(run[size_t(index)]);
  // Code 0 means no chord and must not be transposed into one.
  return code != 0 && transpose != 0 ? TransposeChord(code, transpose, key) : code;
}

void CollectLyricCells(const TLineState& line, const TLineGeometry& g, const TTrackView& track, TLineLyrics& out) {
  out.count = 0;
  const std::vector<TTrackEvent>& ev = track.Events();
  const int32_t end = line.ScreenFirstTick + line.ScreenTickSpan;
  for (size_t i = track.FirstHeardAtOrAfter(line.ScreenFirstTick); i < ev.size() && ev[i].heard < end; ++i) {
    if (ev[i].kind != TTrackEvent::kLyricKind) continue;
    if (out.count >= kMaxLyricCells) break;
    // Placed where the lyric is heard, while the cell keeps the song tick.
    out.cells[size_t(out.count++)] = TLyricCell{TickX(line, g, ev[i].heard), ev[i].tick, ev[i].word};
  }
}

namespace {
bool StartsWord(char c) { return c == ' ' || c == '/' || c == '\\'; }
}  // namespace

std::vector<TShownSyllable> ShownSyllables(const std::vector<std::string>& raw, bool wordStartsMarked) {
  std::vector<TShownSyllable> out;
  for (size_t i = 0; i < raw.size(); ++i) {
    std::string text = raw[i];
    if (!text.empty() && text.front() == '@') continue;  // a karaoke header, not a lyric
    // Decided before the leading characters are stripped below, as they are what marks a word's
    // start.
    const bool startsWord = text.empty() || StartsWord(text.front()) || text.front() == '\r' || text.front() == '\n';
    text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Read from the raw text, because the trailing blanks that end a word have already been
    // trimmed.
    const char last = raw[i].empty() ? ' ' : raw[i].back();
    const bool endsWord = last == ' ' || last == '\r' || last == '\n';
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n' || StartsWord(text.front())))
      text.erase(text.begin());
    if (text.empty() || std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 32; })) {
      // A blank syllable isn't shown but ends the word before it, so no hyphen is added there. An
      // empty string changes nothing.
      if (!out.empty() && !raw[i].empty()) out.back().endsWord = true;  // a blank between words
      continue;
    }
    // Where word starts are marked, a syllable without a mark continues the previous word, which
    // then gets a hyphen: " Hel", "lo", " world" become "Hel-", "lo", "world".
    if (wordStartsMarked && !startsWord && !out.empty() && !out.back().hyphen && !out.back().endsWord) {
      out.back().text += '-';
      out.back().hyphen = true;
    }
    TShownSyllable shown;
    // Some entries are dropped, so the index ties a syllable back to its raw one.
    shown.index = i;
    shown.text = std::move(text);
    shown.hyphen = shown.text.back() == '-';
    shown.endsWord = endsWord;
    out.push_back(std::move(shown));
  }
  return out;
}

bool MarksWordStarts(const TTrackView& track) {
  bool first = true;
  for (const TTrackEvent& e : track.Events()) {
    if (e.kind != TTrackEvent::kLyricKind) continue;
    const std::string_view t = GetLyricText(e.word);
    if (!t.empty() && t.front() == '@') continue;
    // A mark on the first lyric alone proves nothing about the others, so it doesn't count.
    if (!first && !t.empty() && StartsWord(t.front())) return true;
    first = false;
  }
  return false;
}

std::vector<TLyricPlace> PlaceSyllables(const std::vector<int32_t>& wantedX, const std::vector<int32_t>& widths,
                                        const std::vector<bool>& hyphen, int32_t space, int32_t rightEdge,
                                        const std::vector<bool>& sameOnset) {
  std::vector<TLyricPlace> out;
  const size_t n = std::min({wantedX.size(), widths.size(), hyphen.size()});
  std::array<int32_t, kLyricRows> rowEnd;
  std::array<bool, kLyricRows> rowHyphen;
  // Halved so that adding the space can't overflow; together with the hyphen flag an empty row
  // leaves the wanted x unchanged.
  rowEnd.fill(INT32_MIN / 2);
  rowHyphen.fill(true);
  int rank = 0;
  for (size_t i = 0; i < n; ++i) {
    // The second syllable under one head is a second verse's: its own row.
    const bool second = i > 0 && (i < sameOnset.size() ? sameOnset[i] : wantedX[i] == wantedX[i - 1]);
    rank = second ? std::min(rank + 1, kLyricRows - 1) : 0;
    // A syllable moves right as far as its row's last one requires. Wanted at 100 after a row end
    // of 95 with a space of 10 it lands at 105, but after a hyphen it may touch and stays at 100.
    const auto at = [&](int row) { return std::max(wantedX[i], rowEnd[size_t(row)] + (rowHyphen[size_t(row)] ? 0 : space)); };
    TLyricPlace p;
    p.row = rank;
    p.x = at(rank);
    // Past the right edge: on a row below, after what it holds, where it
    // fits; else right-aligned on the first row below with room for it.
    if (p.x + widths[i] > rightEdge) {
      int fit = -1, aligned = -1;
      // Goes on past a row suited to right-aligning, because a lower row where the syllable simply
      // fits is preferred.
      for (int r = p.row + 1; r < kLyricRows && fit < 0; ++r) {
        if (at(r) + widths[i] <= rightEdge) fit = r;
        else if (aligned < 0 && rightEdge - widths[i] >= rowEnd[size_t(r)] + space) aligned = r;
      }
      if (fit >= 0 || aligned >= 0) {
        p.row = fit >= 0 ? fit : aligned;
        p.x = fit >= 0 ? at(fit) : rightEdge - widths[i];
      } else {
        // Every row full: after the shortest, over the edge rather than over a word.
        p.row = int(std::min_element(rowEnd.begin(), rowEnd.end()) - rowEnd.begin());
        p.x = at(p.row);
      }
    }
    rowEnd[size_t(p.row)] = p.x + widths[i];
    rowHyphen[size_t(p.row)] = hyphen[i];
    out.push_back(p);
  }
  return out;
}

// Answers whether a note needs a sign and remembers the sign it gives, so it must be called in
// reading order and once per shown note.
int TAccidentalMemory::Decide(const TSpelledPitch& p, int key) {
  const size_t i = size_t(std::clamp(p.Step(), -40, 40) + 40);
  const int8_t remembered = memory_[i];
  // Memory 0 means no sign so far, so the key decides; that is why a natural is stored under its
  // own code. In a key of one sharp a natural F gets a natural sign, the next one none, and a
  // later F sharp a sharp again.
  const int shown = remembered == 0 ? KeyLetterAlter(p.letter, key) : remembered == kAccidentalNatural ? 0 : remembered;
  if (p.alter == shown) return kAccidentalNone;
  const int sign = p.alter == 0 ? kAccidentalNatural : p.alter;
  memory_[i] = int8_t(sign);
  return sign;
}

void LayoutStaffRollNotes(const TLineState& line, const TLineGeometry& g, const TTrackView& track,
                          const TNotationSettings& s, const TChordRun& chords, int key, TLineNotes& out,
                          int32_t from, int32_t to) {
  out.count = 0;
  out.dropped = 0;
  // The memory starts empty, so the range from `from` to `to` sets how far an accidental holds.
  TAccidentalMemory memory;
  memory.Clear();
  const std::vector<TTrackEvent>& ev = track.Events();
  // Added in 64 bits, as the line's end may pass the int32 range.
  const int32_t end = int32_t(std::min<int64_t>(int64_t(line.ScreenFirstTick) + line.ScreenTickSpan, to));
  for (size_t i = track.FirstHeardAtOrAfter(std::max(line.ScreenFirstTick, from)); i < ev.size() && ev[i].heard < end; ++i) {
    const TTrackEvent& e = ev[i];
    // Hidden notes are skipped before the accidental memory sees them; a sign nobody can see must
    // not suppress a later one.
    if (e.kind != TTrackEvent::kNoteKind || e.mark == kHiddenNoteValue) continue;
    if (out.count >= kMaxPageNotes) {
      // Notes beyond the table are counted, so the caller can tell that the line is incomplete.
      ++out.dropped;
      continue;
    }
    TRollNote& n = out.notes[size_t(out.count++)];
    n.x = TickX(line, g, e.heard);
    n.tick = e.tick;
    n.event = e.event;
    n.pitch = e.shown;
    n.velocity = e.data2;
    n.duration = e.duration;
    n.upper = StaffOfNote(s, e.shown, e.channel) == 0;
    // The chord comes first because the spelling depends on it, and the accidental in turn on the
    // spelling.
    n.chord = ChordForNote(chords, e.heard, line.ScreenFirstTick, s.PPQ, s.NotationTranspose, key);
    const TSpelledPitch sp = SpellPitch(e.shown, n.chord, key);
    n.step = int8_t(std::clamp(sp.Step(), -40, 40));
    n.accidental = int8_t(memory.Decide(sp, key));
  }
}

// Picks the highest open string at or below the pitch, which gives the lowest fret, up to 24. With
// open strings 40, 45, 50, 55, 59 and 64, pitch 57 falls on the 55 string at fret 2. An open pitch
// of 0 marks an unused string; of equal strings the first wins.
TTabFret TabFretOf(int pitch, const std::array<uint8_t, 6>& tuning) {
  TTabFret best;
  for (int s = 0; s < 6; ++s) {
    const int open = tuning[size_t(s)];
    if (open == 0 || pitch < open || pitch - open > 24) continue;
    if (best.string < 0 || open > tuning[size_t(best.string)]) best = TTabFret{s, pitch - open};
  }
  return best;
}
