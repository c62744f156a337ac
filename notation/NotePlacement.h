// Where the marks of a line of notation go, as geometry: every mark the line
// draws (heads, stems, beams, accidentals, rests, ties, tuplet brackets, bar
// lines and numbers, lyrics ...) is a record with its ink box, and one
// mechanism keeps the movable ones apart from what is already placed: a set
// of boxes (TMarkSpace) that a box asks how far it must move, left, up or
// down, to be clear of the boxes it must not touch.
//
// The order is the engravers': first what the rhythm fixes (heads, stems,
// beams, dots, ledger lines, bar lines, signatures), then the accidentals of
// each chord packed in columns against its own heads (PackAccidentals), then
// rests, tuplet brackets and bar numbers, each moved clear of everything
// placed before it. The drawing reads the records and their moves and does
// no placing of its own.
//
// Geometry: window (or page) pixels, y growing downwards; a box holds its
// edges (left..right, top..bottom inclusive). Plain values: no fonts, no
// window, no song data.
#pragma once
#include <cstddef>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstddef>
#include <vector>

struct TBox {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
  int Width() const { return Empty() ? 0 : right - left + 1; }
  int Height() const { return Empty() ? 0 : bottom - top + 1; }
  // Closer than `gap` pixels on both axes (gap 0: sharing a pixel).
  bool Overlaps(const TBox& o, int gap = 0) const;
  // Sharing more than `depth` rows (0: any row).
  bool OverlapsRows(const TBox& o, int depth = 0) const;
  TBox Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  TBox United(const TBox& o) const;
  bool operator==(const TBox&) const = default;
};

// What a mark is. Fixed kinds are placed where the rhythm puts them; the
// movable ones (accidentals, rests, tuplet brackets and their numbers, bar
// numbers) move clear of them.
enum class TPlaceKind : uint8_t {
  Staff, BarLine, Clef, Signature,  // key and time signatures
  Head, Ledger, Dot, Stem, Flag, Beam, Tie, Accidental, Rest, Bracket, TupletNumber,
  BarNumber, Chord, Lyric, Tablature, Duration, Other,
  Count
};
using TPlaceMask = uint32_t;
constexpr TPlaceMask PlaceBit(TPlaceKind k) { return TPlaceMask(1) << unsigned(k); }
template <typename... K>
constexpr TPlaceMask PlaceKinds(K... kinds) { return (PlaceBit(kinds) | ...); }

// One placed mark: its ink as first put, the column (chord, rest or group)
// it belongs to, and the move its placement chose.
struct TPlacedMark {
  TPlaceKind kind = TPlaceKind::Other;
  TBox box;
  int32_t column = -1;  // -1: none
  int dx = 0, dy = 0;
  // How far its left end comes in (a tie's arc, shortened at its start).
  int trim = 0;
  // A tie's box on the other side of its heads (empty: it has none), and
  // whether the placement took that side.
  TBox other;
  bool otherSide = false;
  TBox Placed() const {
    TBox b = (otherSide ? other : box).Moved(dx, dy);
    b.left += trim;
    return b;
  }
};

// The one mechanism: the boxes placed so far, and how far a box must go to
// be clear of those of some kinds. Marks of the asking box's own column
// never push it (a head does not push its own accidental's stack, a tuplet's
// number its bracket).
class TMarkSpace {
public:
  void Clear();
  void Add(const TBox& box, TPlaceKind kind, int32_t column = -1);
  size_t size() const { return marks_.size(); }
  // The first mark of `kinds` closer than gap to b, outside column `own`;
  // nullptr when b is clear.
  const TPlacedMark* Hit(const TBox& b, int gap, TPlaceMask kinds, int32_t own = -1) const;
  // How many marks Hit would choose from.
  size_t Hits(const TBox& b, int gap, TPlaceMask kinds, int32_t own = -1) const;
  // The least move in one direction that clears b of every mark of `kinds`
  // by gap: dy <= 0 (up), dy >= 0 (down), dx <= 0 (left). A box that cannot
  // clear within `limit` pixels gets the move that reached the limit's
  // first clear place past it, or `limit` itself when there is none.
  int ClearUp(const TBox& b, int gap, TPlaceMask kinds, int32_t own, int limit) const;
  int ClearDown(const TBox& b, int gap, TPlaceMask kinds, int32_t own, int limit) const;
  int ClearLeft(const TBox& b, int gap, TPlaceMask kinds, int32_t own, int limit) const;

private:
  // Marks are kept by x in buckets of kBucket pixels, a wide mark in every
  // bucket it spans, so a query reads only the marks near it.
  static constexpr int kBucket = 32;
  template <typename F>
  void ForNear(const TBox& b, int gap, F&& f) const;
  std::vector<TPlacedMark> marks_;
  std::vector<std::vector<uint32_t>> buckets_;
  int origin_ = 0;  // x of bucket 0, set by the first mark
  bool originSet_ = false;
  std::vector<uint32_t> wide_;  // marks too wide for buckets (over kWide buckets)
};

// ---- accidentals of a chord ----

// One accidental to place: its ink box with its right edge where it would
// stand next to its head (the chord's head column), and the staff step of
// its note (higher steps are higher notes).
struct TSignToPlace {
  TBox box;
  int step = 0;
};
// Packs a chord's accidentals in columns right to left against the chord's
// own marks (its heads, a head moved left on a second, the stem when it is on
// the left, ledger lines): the outermost first, top, bottom, next top, next
// bottom..., each in the first column from the right where its box keeps
// off the chord's marks and `gap` pixels from the signs already placed. Two signs share a
// column when their boxes overlap by at most `tuck` rows (a sharp and a flat
// a sixth apart). Returns each sign's move left (dx <= 0), in input order.
std::vector<int> PackAccidentals(const std::vector<TSignToPlace>& signs, const std::vector<TBox>& chordMarks, int gap,
                                 int tuck);

// ---- ties of a chord ----

// Whether the tie of a chord's note curves over its head: the `rank`-th of
// `count` tied notes from the top, `stepFromMiddle` steps above the staff's
// middle line. A lone tie goes opposite the stem; of a chord's ties the
// outer ones curve away from the chord (the top one up, the bottom one
// down), the inner ones by their side of the middle line, and one on the
// line opposite the stem.
bool TieCurvesOver(int rank, int count, int stepFromMiddle, bool stemUp);

// ---- rests ----

// The move of a rest (dy, a whole number of `stepPixels`-step pairs: a rest
// moves by staff spaces) that clears it of heads, stems, beams and ledger
// lines of other columns: none when it is clear; else the smaller of the
// moves up and down, the direction away from what it hits first tried, at
// most `limit` pixels; 0 when neither clears within it.
int RestMove(const TMarkSpace& space, const TBox& rest, int32_t column, double spacePixels, int gap, int limit);

// ---- the line ----

// What ResolveMarks keeps apart, and by how much.
struct TPlacementRules {
  int gap = 1;              // pixels between a moved mark and what it clears
  double space = 8;         // a staff space in pixels (rests move by it)
  int tuck = 0;             // rows two signs of one column may share
  int restLimit = 40;       // the farthest a rest moves
  int bracketLimit = 200;   // the farthest a tuplet bracket moves away from its notes
  int numberLimit = 400;    // the farthest a bar number rises
  int numberGap = 2;        // pixels between a bar number and what it clears
  int tieLength = 8;        // the shortest a tie is shortened to
};
// A line's marks in drawing order; the movable ones get their moves. Marks of
// one chord's accidentals share the chord's column; a tuplet's bracket and
// number share theirs (they move together, away from the notes: up when
// `above` is set for the column in `bracketsAbove`, else down).
struct TLineMarks {
  std::vector<TPlacedMark> marks;
  // Steps of the accidentals' notes, parallel to marks (0 for other marks).
  std::vector<int> steps;
  // Columns whose bracket goes below its notes (stems up: above).
  std::vector<int32_t> bracketsBelow;
  void Clear();
  size_t Add(TPlaceKind kind, const TBox& box, int32_t column = -1, int step = 0);
};
// Places the movable marks of a line: a tie that runs through other
// columns' heads, stems, flags, beams or signs, the lyrics, or another tie,
// goes to the other side of its heads when that side is clear; ties start
// clear of the dots of the note they leave (shortened, never below
// `tieLength` pixels, else moved off the dot away from their heads, by at
// most a staff space);
// accidentals packed per column (left of another column's signs they
// would meet, and of the heads of a chord standing at the same x, as a
// chord's at the same place on the other staff) and kept
// clear of other columns' heads, dots, stems, accidentals and bar lines by
// moving left only as far as the column's own marks allow; rests clear of
// other columns' heads, stems and beams; brackets clear of ties, heads,
// stems, beams, accidentals, bar lines and signatures; bar numbers raised
// clear of all of these (a key change's signs after a bar line too) and of
// the brackets.
void ResolveMarks(TLineMarks& line, const TPlacementRules& rules);

// ---- room for the columns of a bar ----

// A column of one staff in a bar: where the rhythm puts it (x, the centre of
// its heads) and how far its ink reaches left of x (accidentals, a head moved
// left) and right (dots, a head moved right, a flag). `partner`: the index
// of the same column (the same slot) on the other staff, -1 none. `top` and
// `bottom`: the rows its heads and signs take (empty: none), which a column
// of the other staff reaching them keeps clear of (the notes either side of
// middle C).
struct TColumnInk {
  int x = 0;
  int left = 0, right = 0;
  int partner = -1;
  int top = 0, bottom = -1;
};
// The moves (pixels, positive to the right) that keep each column's ink
// `gap` pixels clear of its neighbours' on its staff and inside the bar
// (barLeft and barRight: its bar lines or the signatures after them),
// moving each as little as the room allows, and a column as far as its
// partner, so that notes sounding together stand one over the other. A
// column keeps as clear of an earlier column of the other staff whose rows
// it shares.
// Columns come in x order per staff ([0] upper, [1] lower). A bar too full
// for its columns shares its room out in proportion to what each needs.
std::array<std::vector<int>, 2> ColumnMoves(const std::array<std::vector<TColumnInk>, 2>& staves, int barLeft,
                                            int barRight, int gap);
// The least room (barRight - barLeft) in which ColumnMoves keeps every
// column's ink `gap` pixels clear of its neighbours' and of the bar's ends,
// partners one over the other, in their order: the columns packed side by side.
int ColumnsSpan(const std::array<std::vector<TColumnInk>, 2>& staves, int gap);
