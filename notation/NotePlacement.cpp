#include "notation/NotePlacement.h"

#include <algorithm>
#include <climits>
#include <cmath>

bool TBox::Overlaps(const TBox& o, int gap) const {
  if (Empty() || o.Empty()) return false;
  return left - gap <= o.right && o.left <= right + gap && top - gap <= o.bottom && o.top <= bottom + gap;
}

bool TBox::OverlapsRows(const TBox& o, int depth) const {
  if (Empty() || o.Empty()) return false;
  return std::min(bottom, o.bottom) - std::max(top, o.top) + 1 > depth;
}

TBox TBox::United(const TBox& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// ---- the space ----

namespace {
constexpr int kWide = 64;  // buckets: a mark over more of them is kept apart
}

void TMarkSpace::Clear() {
  marks_.clear();
  for (auto& b : buckets_) b.clear();
  wide_.clear();
  originSet_ = false;
}

void TMarkSpace::Add(const TBox& box, TPlaceKind kind, int32_t column) {
  if (box.Empty()) return;
  const uint32_t index = uint32_t(marks_.size());
  TPlacedMark m;
  m.kind = kind;
  m.box = box;
  m.column = column;
  marks_.push_back(m);
  if (!originSet_) {
    origin_ = box.left - 4 * kBucket;
    originSet_ = true;
  }
  const int64_t first = (int64_t(box.left) - origin_) / kBucket, last = (int64_t(box.right) - origin_) / kBucket;
  if (first < 0 || last - first >= kWide || last >= 4096) {
    wide_.push_back(index);
    return;
  }
  if (size_t(last) >= buckets_.size()) buckets_.resize(size_t(last) + 1);
  for (int64_t i = first; i <= last; ++i) buckets_[size_t(i)].push_back(index);
}

template <typename F>
void TMarkSpace::ForNear(const TBox& b, int gap, F&& f) const {
  for (uint32_t i : wide_) f(marks_[i]);
  if (buckets_.empty()) return;
  const int64_t first = std::max<int64_t>(0, (int64_t(b.left) - gap - origin_) / kBucket);
  const int64_t last = std::min<int64_t>(int64_t(buckets_.size()) - 1, (int64_t(b.right) + gap - origin_) / kBucket);
  if (int64_t(b.right) + gap < origin_) return;
  for (int64_t i = first; i <= last; ++i)
    for (uint32_t k : buckets_[size_t(i)]) f(marks_[k]);
}

const TPlacedMark* TMarkSpace::Hit(const TBox& b, int gap, TPlaceMask kinds, int32_t own) const {
  const TPlacedMark* hit = nullptr;
  ForNear(b, gap, [&](const TPlacedMark& m) {
    if (hit || !(kinds & PlaceBit(m.kind)) || (own >= 0 && m.column == own)) return;
    if (m.box.Overlaps(b, gap)) hit = &m;
  });
  return hit;
}

size_t TMarkSpace::Hits(const TBox& b, int gap, TPlaceMask kinds, int32_t own) const {
  size_t n = 0;
  ForNear(b, gap, [&](const TPlacedMark& m) {
    if ((kinds & PlaceBit(m.kind)) && (own < 0 || m.column != own) && m.box.Overlaps(b, gap)) ++n;
  });
  return n;
}

int TMarkSpace::ClearUp(const TBox& b, int gap, TPlaceMask kinds, int32_t own, int limit) const {
  int dy = 0;
  // Each round moves the box above the highest mark it still touches, so
  // it ends after at most one round per mark.
  for (size_t round = 0; round <= marks_.size(); ++round) {
    const TBox at = b.Moved(0, dy);
    int highest = INT_MAX;
    ForNear(at, gap, [&](const TPlacedMark& m) {
      if (!(kinds & PlaceBit(m.kind)) || (own >= 0 && m.column == own)) return;
      if (m.box.Overlaps(at, gap)) highest = std::min(highest, m.box.top);
    });
    if (highest == INT_MAX) return dy;
    dy = highest - gap - 1 - b.bottom;
    if (-dy > limit) return -limit;
  }
  return dy;
}

int TMarkSpace::ClearDown(const TBox& b, int gap, TPlaceMask kinds, int32_t own, int limit) const {
  int dy = 0;
  for (size_t round = 0; round <= marks_.size(); ++round) {
    const TBox at = b.Moved(0, dy);
    int lowest = INT_MIN;
    ForNear(at, gap, [&](const TPlacedMark& m) {
      if (!(kinds & PlaceBit(m.kind)) || (own >= 0 && m.column == own)) return;
      if (m.box.Overlaps(at, gap)) lowest = std::max(lowest, m.box.bottom);
    });
    if (lowest == INT_MIN) return dy;
    dy = lowest + gap + 1 - b.top;
    if (dy > limit) return limit;
  }
  return dy;
}

int TMarkSpace::ClearLeft(const TBox& b, int gap, TPlaceMask kinds, int32_t own, int limit) const {
  int dx = 0;
  for (size_t round = 0; round <= marks_.size(); ++round) {
    const TBox at = b.Moved(dx, 0);
    int leftmost = INT_MAX;
    ForNear(at, gap, [&](const TPlacedMark& m) {
      if (!(kinds & PlaceBit(m.kind)) || (own >= 0 && m.column == own)) return;
      if (m.box.Overlaps(at, gap)) leftmost = std::min(leftmost, m.box.left);
    });
    if (leftmost == INT_MAX) return dx;
    dx = leftmost - gap - 1 - b.right;
    if (-dx > limit) return -limit;
  }
  return dx;
}

// ---- accidentals ----

std::vector<int> PackAccidentals(const std::vector<TSignToPlace>& signs, const std::vector<TBox>& chordMarks, int gap,
                                 int tuck) {
  const size_t n = signs.size();
  std::vector<int> moves(n, 0);
  if (n == 0) return moves;
  // Top to bottom (higher steps first; equal steps keep their order).
  std::vector<size_t> byHeight(n);
  for (size_t i = 0; i < n; ++i) byHeight[i] = i;
  std::stable_sort(byHeight.begin(), byHeight.end(), [&](size_t a, size_t b) { return signs[a].step > signs[b].step; });
  // The outermost first: top, bottom, second from the top, second from the bottom ...
  std::vector<size_t> order;
  order.reserve(n);
  for (size_t lo = 0, hi = n - 1; lo <= hi && hi < n;) {
    order.push_back(byHeight[lo++]);
    if (lo <= hi) order.push_back(byHeight[hi--]);
    if (hi == size_t(-1)) break;
  }
  std::vector<TBox> placed;
  placed.reserve(n);
  // A sign keeps `gap` from the other signs; from the chord's own marks it
  // only keeps off their pixels (it is drawn right beside its head).
  const auto blocks = [&](const TBox& a, const TBox& b, int depth, int g) {
    return a.Overlaps(b, g) && a.OverlapsRows(b, depth);
  };
  for (size_t i : order) {
    int dx = 0;
    // Each round steps left past the leftmost box it still meets: the first
    // free column from the right.
    for (size_t round = 0; round <= placed.size() + chordMarks.size(); ++round) {
      const TBox at = signs[i].box.Moved(dx, 0);
      int leftmost = INT_MAX;
      int g = gap;
      for (const TBox& m : chordMarks)
        if (blocks(at, m, 0, 0) && m.left < leftmost) {
          leftmost = m.left;
          g = 0;
        }
      for (const TBox& p : placed)
        if (blocks(at, p, tuck, gap) && p.left <= leftmost) {
          leftmost = p.left;
          g = gap;
        }
      if (leftmost == INT_MAX) break;
      dx = leftmost - g - 1 - signs[i].box.right;
    }
    moves[i] = dx;
    placed.push_back(signs[i].box.Moved(dx, 0));
  }
  return moves;
}

// ---- rests ----

int RestMove(const TMarkSpace& space, const TBox& rest, int32_t column, double spacePixels, int gap, int limit) {
  const TPlaceMask kinds = PlaceKinds(TPlaceKind::Head, TPlaceKind::Stem, TPlaceKind::Beam, TPlaceKind::Ledger, TPlaceKind::Flag,
                                TPlaceKind::Dot, TPlaceKind::Accidental);
  const TPlacedMark* first = space.Hit(rest, gap, kinds, column);
  if (!first) return 0;
  const double unit = std::max(1.0, spacePixels);
  // Whole staff spaces, so that the rest keeps its place against the lines.
  const auto whole = [&](int d) {
    const int k = int(std::ceil(std::abs(d) / unit - 1e-9));
    return int(std::lround((d < 0 ? -k : k) * unit));
  };
  const auto settle = [&](int dy, int dir) {
    // Rounding to spaces may land on a mark again: go on in the same direction.
    for (int k = 0; k < 64 && std::abs(dy) <= limit; ++k) {
      dy = whole(dy);
      const TBox at = rest.Moved(0, dy);
      if (!space.Hit(at, gap, kinds, column)) return dy;
      const int more = dir < 0 ? space.ClearUp(at, gap, kinds, column, limit) : space.ClearDown(at, gap, kinds, column, limit);
      if (more == 0) dy += dir * int(std::lround(unit));
      else dy += more;
    }
    return INT_MAX;
  };
  const int up = settle(space.ClearUp(rest, gap, kinds, column, limit), -1);
  const int down = settle(space.ClearDown(rest, gap, kinds, column, limit), 1);
  const bool headBelow = (first->box.top + first->box.bottom) > (rest.top + rest.bottom);
  const int preferred = headBelow ? up : down, other = headBelow ? down : up;
  const auto fits = [&](int d) { return d != INT_MAX && std::abs(d) <= limit; };
  if (fits(preferred) && (!fits(other) || std::abs(preferred) <= std::abs(other))) return preferred;
  if (fits(other)) return other;
  return 0;
}

// ---- the line ----

void TLineMarks::Clear() {
  marks.clear();
  steps.clear();
  bracketsBelow.clear();
}

size_t TLineMarks::Add(TPlaceKind kind, const TBox& box, int32_t column, int step) {
  TPlacedMark m;
  m.kind = kind;
  m.box = box;
  m.column = column;
  marks.push_back(m);
  steps.push_back(step);
  return marks.size() - 1;
}

namespace {

bool Movable(TPlaceKind k) {
  return k == TPlaceKind::Accidental || k == TPlaceKind::Rest || k == TPlaceKind::Bracket ||
         k == TPlaceKind::TupletNumber || k == TPlaceKind::BarNumber;
}

// What the notes draw: everything a moved mark keeps clear of.
constexpr TPlaceMask kNoteInk = PlaceKinds(TPlaceKind::Head, TPlaceKind::Ledger, TPlaceKind::Dot, TPlaceKind::Stem,
                                     TPlaceKind::Flag, TPlaceKind::Beam, TPlaceKind::Tie, TPlaceKind::Accidental,
                                     TPlaceKind::Rest);

// The marks' indexes grouped by column, columns in the order they first come.
std::vector<std::vector<size_t>> ByColumn(const TLineMarks& line, TPlaceMask kinds) {
  std::vector<std::pair<int32_t, size_t>> keyed;
  for (size_t i = 0; i < line.marks.size(); ++i)
    if (kinds & PlaceBit(line.marks[i].kind)) keyed.push_back({line.marks[i].column, i});
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<size_t>> groups;
  for (size_t k = 0; k < keyed.size(); ++k) {
    if (k == 0 || keyed[k].first != keyed[k - 1].first || keyed[k].first < 0) groups.emplace_back();
    groups.back().push_back(keyed[k].second);
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return groups;
}

}  // namespace

void ResolveMarks(TLineMarks& line, const TPlacementRules& rules) {
  std::vector<TPlacedMark>& marks = line.marks;
  for (TPlacedMark& m : marks) {
    m.dx = m.dy = m.trim = 0;
    m.otherSide = false;
  }
  TMarkSpace space;

  // Ties first, as they are fixed ink for what follows: one that runs
  // through other notes (or the sign beside another column's head, or the
  // lyrics under a low note) takes the other side of its heads if that runs
  // through fewer of them (the other staff's stems reaching up beside it,
  // say); one that starts through a dot (of the dotted note it leaves)
  // starts after it, or when that leaves too short an arc, moves off it,
  // away from its heads.
  {
    constexpr TPlaceMask kTieClears = PlaceKinds(TPlaceKind::Head, TPlaceKind::Stem, TPlaceKind::Flag, TPlaceKind::Beam,
                                                 TPlaceKind::Accidental, TPlaceKind::Lyric);
    TMarkSpace notes, ties, dots;
    for (const TPlacedMark& m : marks) {
      if (m.kind == TPlaceKind::Dot) dots.Add(m.box, m.kind, m.column);
      else if (kTieClears & PlaceBit(m.kind)) notes.Add(m.box, m.kind, m.column);
    }
    // Other columns' notes; and every tie placed before, its own chord's too.
    const auto crossed = [&](const TBox& b, int32_t column) {
      return notes.Hits(b, 0, kTieClears, column) + ties.Hits(b, 0, PlaceBit(TPlaceKind::Tie));
    };
    for (TPlacedMark& m : marks) {
      if (m.kind != TPlaceKind::Tie) continue;
      if (!m.other.Empty()) {
        const size_t here = crossed(m.box, m.column);
        m.otherSide = here > 0 && crossed(m.other, m.column) < here;
      }
      ties.Add(m.Placed(), m.kind, -1);
    }
    for (TPlacedMark& m : marks) {
      if (m.kind != TPlaceKind::Tie) continue;
      const TBox side = m.Placed();
      // Only the arc's first part: a dot under its middle is another note's.
      const TBox start{side.left, side.top, side.left + side.Width() / 3, side.bottom};
      int trim = 0;
      while (side.left + trim <= start.right) {
        const TPlacedMark* d = dots.Hit({side.left + trim, start.top, start.right, start.bottom}, 0, PlaceBit(TPlaceKind::Dot));
        if (!d) break;
        trim = std::max(trim + 1, d->box.right + rules.gap + 1 - side.left);
      }
      if (trim == 0) continue;
      if (side.Width() - trim >= rules.tieLength) {
        m.trim = trim;
        continue;
      }
      if (m.other.Empty()) continue;
      const bool over = side.top < (m.otherSide ? m.box : m.other).top;
      const int limit = std::max(1, int(std::lround(rules.space)));
      const int dy = over ? dots.ClearUp(start, rules.gap, PlaceBit(TPlaceKind::Dot), -1, limit + 1)
                          : dots.ClearDown(start, rules.gap, PlaceBit(TPlaceKind::Dot), -1, limit + 1);
      if (std::abs(dy) <= limit && crossed(side.Moved(0, dy), m.column) <= crossed(side, m.column)) m.dy = dy;
    }
  }
  // Only what some placement asks about: staff lines, lyrics and the like
  // never push anything.
  constexpr TPlaceMask kAsked = kNoteInk | PlaceKinds(TPlaceKind::BarLine, TPlaceKind::Signature, TPlaceKind::Clef);
  for (const TPlacedMark& m : marks)
    if (!Movable(m.kind) && (kAsked & PlaceBit(m.kind))) space.Add(m.Placed(), m.kind, m.column);

  // Accidentals: each chord's packed against its own heads, stem and ledger
  // lines.
  const std::vector<std::vector<size_t>> own = ByColumn(line, PlaceKinds(TPlaceKind::Head, TPlaceKind::Stem, TPlaceKind::Ledger));
  std::vector<std::pair<int32_t, size_t>> ownIndex;  // column -> group in `own`
  for (size_t g = 0; g < own.size(); ++g) ownIndex.push_back({marks[own[g].front()].column, g});
  std::sort(ownIndex.begin(), ownIndex.end());
  // The signs placed so far: a chord of the other staff at the same place
  // (the notes either side of middle C) has its signs beside these.
  std::vector<TBox> placedSigns;
  for (const std::vector<size_t>& chord : ByColumn(line, PlaceBit(TPlaceKind::Accidental))) {
    const int32_t column = marks[chord.front()].column;
    std::vector<TSignToPlace> signs;
    TBox reach;
    for (size_t i : chord) {
      signs.push_back({marks[i].box, -(marks[i].box.top + marks[i].box.bottom)});
      reach = reach.Empty() ? marks[i].box : reach.United(marks[i].box);
    }
    std::vector<TBox> heads;
    if (column >= 0) {
      auto it = std::lower_bound(ownIndex.begin(), ownIndex.end(), std::pair<int32_t, size_t>{column, 0});
      TBox span;  // the x its own heads take
      if (it != ownIndex.end() && it->first == column)
        for (size_t i : own[it->second]) {
          heads.push_back(marks[i].box);
          if (marks[i].kind == TPlaceKind::Head) span = span.United(marks[i].box);
        }
      // The heads of another chord at the same place (the other staff's, a
      // head of it moved left on a second) are packed against as its own.
      // Not its ledger lines: they reach wider, and a sign pushed past them
      // would meet the bar line its column's room did not plan for.
      if (!span.Empty())
        for (const TPlacedMark& m : marks)
          if (m.kind == TPlaceKind::Head && m.column != column && m.box.left <= span.right && span.left <= m.box.right)
            heads.push_back(m.box);
      for (const TBox& b : placedSigns)
        if (b.Overlaps(reach, rules.gap)) heads.push_back({b.left - rules.gap, b.top, b.right + rules.gap, b.bottom});
    }
    const std::vector<int> moves =
        column >= 0 ? PackAccidentals(signs, heads, rules.gap, rules.tuck) : std::vector<int>(chord.size(), 0);
    for (size_t k = 0; k < chord.size(); ++k) {
      marks[chord[k]].dx = moves[k];
      space.Add(marks[chord[k]].Placed(), TPlaceKind::Accidental, column);
      placedSigns.push_back(marks[chord[k]].Placed());
    }
  }

  // Rests, clear of the other columns' notes; a rest's dots go with it.
  for (size_t i = 0; i < marks.size(); ++i) {
    TPlacedMark& m = marks[i];
    if (m.kind != TPlaceKind::Rest) continue;
    m.dy = RestMove(space, m.box, m.column, rules.space, rules.gap, rules.restLimit);
    space.Add(m.Placed(), TPlaceKind::Rest, m.column);
    if (m.dy == 0 || m.column < 0) continue;
    for (TPlacedMark& d : marks)
      if (d.kind == TPlaceKind::Dot && d.column == m.column) d.dy = m.dy;
  }

  // Tuplet brackets with their numbers, away from the notes they stand over
  // or under, clear of every note's ink, ties and bar lines included.
  const TPlaceMask bracketClears =
      kNoteInk | PlaceKinds(TPlaceKind::BarLine, TPlaceKind::Signature, TPlaceKind::Bracket, TPlaceKind::TupletNumber);
  // The staves, each as one box from its top line to its bottom line: a
  // bracket on a staff line reads as a thick line, and one moved up through
  // the other staff stands over notes not its own.
  std::vector<TBox> staves;
  {
    std::vector<TBox> lines;
    for (const TPlacedMark& m : marks)
      if (m.kind == TPlaceKind::Staff && m.box.Width() > 4 * m.box.Height()) lines.push_back(m.box);
    std::sort(lines.begin(), lines.end(), [](const TBox& a, const TBox& b) {
      return a.left != b.left ? a.left < b.left : a.right != b.right ? a.right < b.right : a.top < b.top;
    });
    for (const TBox& l : lines) {
      if (!staves.empty() && staves.back().left == l.left && staves.back().right == l.right &&
          l.top - staves.back().bottom <= rules.space + rules.space / 2)
        staves.back() = staves.back().United(l);
      else
        staves.push_back(l);
    }
    for (const TBox& st : staves) space.Add(st, TPlaceKind::Staff, -1);
  }
  const TPlaceMask bracketAvoids = bracketClears | PlaceBit(TPlaceKind::Staff);
  for (const std::vector<size_t>& group : ByColumn(line, PlaceKinds(TPlaceKind::Bracket, TPlaceKind::TupletNumber))) {
    TBox whole;
    for (size_t i : group) whole = whole.United(marks[i].box);
    const int32_t column = marks[group.front()].column;
    const bool below = std::find(line.bracketsBelow.begin(), line.bracketsBelow.end(), column) != line.bracketsBelow.end();
    int dy = below ? space.ClearDown(whole, rules.gap, bracketAvoids, column, rules.bracketLimit)
                   : space.ClearUp(whole, rules.gap, bracketAvoids, column, rules.bracketLimit);
    // Moved over a whole staff (the other one), or not clear: under its own
    // notes instead, when that is clear.
    const TBox moved = whole.Moved(0, dy);
    bool crossed = false;
    for (const TBox& st : staves)
      crossed = crossed || (st.left <= whole.right && whole.left <= st.right &&
                            (below ? whole.bottom < st.top && moved.top > st.bottom : whole.top > st.bottom && moved.bottom < st.top));
    if (crossed || std::abs(dy) >= rules.bracketLimit) {
      const int other = below ? space.ClearUp(whole, rules.gap, bracketAvoids, column, 2 * rules.bracketLimit)
                              : space.ClearDown(whole, rules.gap, bracketAvoids, column, 2 * rules.bracketLimit);
      if (std::abs(other) < 2 * rules.bracketLimit) dy = other;
    }
    for (size_t i : group) {
      marks[i].dy = dy;
      space.Add(marks[i].Placed(), marks[i].kind, column);
    }
  }

  // Bar numbers rise clear of all of it.
  const TPlaceMask numberClears =
      kNoteInk | PlaceKinds(TPlaceKind::Signature, TPlaceKind::Bracket, TPlaceKind::TupletNumber, TPlaceKind::BarNumber);
  for (TPlacedMark& m : marks) {
    if (m.kind != TPlaceKind::BarNumber) continue;
    m.dy = space.ClearUp(m.box, rules.numberGap, numberClears, -1, rules.numberLimit);
    space.Add(m.Placed(), m.kind, -1);
  }
}

bool TieCurvesOver(int rank, int count, int stepFromMiddle, bool stemUp) {
  if (count > 1 && rank == 0) return true;
  if (count > 1 && rank == count - 1) return false;
  if (count > 2 && stepFromMiddle != 0) return stepFromMiddle > 0;
  return !stemUp;
}

// ---- room for the columns of a bar ----

namespace {

// One staff: each column at least at its own x, at least `floor` (its
// partner's place), right of its left neighbour's ink; pulled back from the
// bar's end when the end is passed.
std::vector<int> Settle(const std::vector<TColumnInk>& c, const std::vector<int>& floor, int barLeft, int barRight,
                        int gap) {
  const size_t n = c.size();
  std::vector<int> p(n);
  if (n == 0) return p;
  int64_t need = 0;
  for (size_t i = 0; i < n; ++i) need += c[i].left + c[i].right + gap;
  const int64_t room = int64_t(barRight) - barLeft - gap;
  if (need > room) {
    // Too full: the first column's ink from the bar's start, the last's to
    // its end, and every step between centres its share of what is left, in
    // proportion to the ink it must keep apart.
    const int start = barLeft + gap + c[0].left;
    const int64_t span = std::max<int64_t>(0, int64_t(barRight) - gap - c[n - 1].right - start);
    int64_t steps = 0;
    for (size_t i = 1; i < n; ++i) steps += c[i - 1].right + gap + c[i].left;
    int64_t run = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) run += c[i - 1].right + gap + c[i].left;
      p[i] = int(start + (steps > 0 ? run * span / steps : 0));
    }
    return p;
  }
  for (size_t i = 0; i < n; ++i) {
    const int after = i == 0 ? barLeft + gap + c[i].left : p[i - 1] + c[i - 1].right + gap + c[i].left;
    p[i] = std::max({c[i].x, floor[i], after});
  }
  // Past the bar's end: back as far as needed, each column keeping clear of
  // the one after it.
  int limit = barRight - gap - c[n - 1].right;
  for (size_t k = n; k-- > 0;) {
    if (p[k] <= limit) break;
    p[k] = limit;
    if (k > 0) limit = p[k] - c[k].left - gap - c[k - 1].right;
  }
  return p;
}

// `order`: the columns' x that says which comes first across the staves
// (ColumnsSpan packs them all at one x).
std::array<std::vector<int>, 2> Moves(const std::array<std::vector<TColumnInk>, 2>& staves,
                                      const std::array<std::vector<TColumnInk>, 2>& order, int barLeft, int barRight,
                                      int gap) {
  std::array<std::vector<int>, 2> floor, place;
  for (size_t s = 0; s < 2; ++s) floor[s].assign(staves[s].size(), INT32_MIN);
  const auto sharesRows = [](const TColumnInk& a, const TColumnInk& b) {
    return a.top <= a.bottom && b.top <= b.bottom && a.top <= b.bottom && b.top <= a.bottom;
  };
  // A few rounds: each staff settles, then partners take the larger place,
  // and a column right of one of the other staff in its rows keeps clear
  // of that one's ink.
  for (int round = 0; round < 8; ++round) {
    for (size_t s = 0; s < 2; ++s) place[s] = Settle(staves[s], floor[s], barLeft, barRight, gap);
    bool changed = false;
    for (size_t i = 0; i < staves[0].size(); ++i) {
      const int j = staves[0][i].partner;
      if (j < 0 || size_t(j) >= staves[1].size()) continue;
      const int at = std::max(place[0][i], place[1][size_t(j)]);
      if (place[0][i] != at || place[1][size_t(j)] != at) changed = true;
      floor[0][i] = std::max(floor[0][i], at);
      floor[1][size_t(j)] = std::max(floor[1][size_t(j)], at);
    }
    for (size_t s = 0; s < 2; ++s)
      for (size_t i = 0; i < staves[s].size(); ++i)
        for (size_t j = 0; j < staves[1 - s].size(); ++j) {
          const TColumnInk& a = staves[s][i];
          const TColumnInk& b = staves[1 - s][j];
          if (order[1 - s][j].x >= order[s][i].x || !sharesRows(a, b)) continue;
          const int after = place[1 - s][j] + b.right + gap + a.left;
          if (place[s][i] < after) changed = true;
          floor[s][i] = std::max(floor[s][i], after);
        }
    if (!changed) break;
  }
  std::array<std::vector<int>, 2> moves;
  for (size_t s = 0; s < 2; ++s) {
    moves[s].resize(staves[s].size());
    for (size_t i = 0; i < staves[s].size(); ++i) moves[s][i] = place[s][i] - staves[s][i].x;
  }
  return moves;
}

}  // namespace

std::array<std::vector<int>, 2> ColumnMoves(const std::array<std::vector<TColumnInk>, 2>& staves, int barLeft,
                                            int barRight, int gap) {
  return Moves(staves, staves, barLeft, barRight, gap);
}

int ColumnsSpan(const std::array<std::vector<TColumnInk>, 2>& staves, int gap) {
  // Every column wanting the bar's start: each then stands where its
  // neighbours' ink (and its partner) let it, and the last ones' ink ends the span.
  std::array<std::vector<TColumnInk>, 2> packed = staves;
  for (auto& staff : packed)
    for (TColumnInk& c : staff) c.x = 0;
  const std::array<std::vector<int>, 2> at = Moves(packed, staves, 0, INT32_MAX / 4, gap);
  int span = 0;
  for (size_t s = 0; s < 2; ++s)
    for (size_t i = 0; i < packed[s].size(); ++i) span = std::max(span, at[s][i] + packed[s][i].right + gap);
  return span;
}
