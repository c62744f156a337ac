// Placement of the notation's marks as boxes: the space that says how far a
// box must move to be clear, chord accidentals packed in columns, rests moved
// by staff spaces, and a line's movable marks (accidentals, rests, tuplet
// brackets, bar numbers) resolved together. Plain numbers: no fonts, no
// window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "notation/NotePlacement.h"

namespace {

// A staff step of 4 pixels (a space of 8); a sharp 8 wide and 22 tall
// around its note's step, as the glyph layer gives one at this size.
constexpr int kStep = 4;
constexpr int kSignWidth = 8;
constexpr int kSignHalfHeight = 11;

int StepY(int step) { return 100 - step * kStep; }
// A sign whose right edge stands at x = -2 (next to a head from x 0).
TSignToPlace Sign(int step) {
  return {{-2 - kSignWidth + 1, StepY(step) - kSignHalfHeight, -2, StepY(step) + kSignHalfHeight}, step};
}
TBox Head(int step, int left = 0) { return {left, StepY(step) - kStep, left + 9, StepY(step) + kStep}; }

// Which column (0 nearest the heads) each sign ended in.
std::vector<int> Columns(const std::vector<int>& moves) {
  std::vector<int> out;
  for (int dx : moves) out.push_back(-dx / (kSignWidth + 1));
  return out;
}

bool AnyOverlap(const std::vector<TBox>& boxes, int depth) {
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      if (boxes[i].Overlaps(boxes[j]) && boxes[i].OverlapsRows(boxes[j], depth)) return true;
  return false;
}

}  // namespace

TEST(MarkSpace, MovesClearOfTheKindsAskedOnlyAndNotOfItsOwnColumn) {
  TMarkSpace space;
  space.Add({0, 50, 9, 59}, TPlaceKind::Head, 1);
  space.Add({0, 30, 9, 39}, TPlaceKind::Head, 2);  // a second head above the first
  space.Add({20, 0, 20, 200}, TPlaceKind::BarLine);
  const TPlaceMask heads = PlaceBit(TPlaceKind::Head);
  struct Case {
    TBox box;
    int32_t own;
    int up, down, left;
  } cases[] = {
      // Over the lower head: up past both heads (gap 1), down past the lower
      // one, left past both.
      {{2, 55, 7, 64}, -1, -36, 6, -9},
      // Its own column's head does not push it.
      {{2, 55, 7, 64}, 1, 0, 0, 0},
      // Clear of heads: nothing moves (the bar line is not asked about).
      {{18, 55, 22, 64}, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(space.ClearUp(c.box, 1, heads, c.own, 1000), c.up) << c.box.top;
    EXPECT_EQ(space.ClearDown(c.box, 1, heads, c.own, 1000), c.down) << c.box.top;
    EXPECT_EQ(space.ClearLeft(c.box, 1, heads, c.own, 1000), c.left) << c.box.top;
    const TBox moved = c.box.Moved(0, space.ClearUp(c.box, 1, heads, c.own, 1000));
    EXPECT_EQ(space.Hit(moved, 1, heads, c.own), nullptr);
  }
  // The bar line when asked; a limit stops the move at it.
  EXPECT_NE(space.Hit({18, 55, 22, 64}, 0, PlaceBit(TPlaceKind::BarLine)), nullptr);
  EXPECT_EQ(space.ClearUp({2, 55, 7, 64}, 1, heads, -1, 10), -10);
}

TEST(MarkSpace, FindsMarksFarApartAndAcrossItsBuckets) {
  // Wide marks (a beam, a staff line) and marks far left of the first one.
  TMarkSpace space;
  space.Add({500, 10, 520, 20}, TPlaceKind::Head);
  space.Add({-3000, 100, 3000, 101}, TPlaceKind::Beam);
  space.Add({-800, 40, -790, 50}, TPlaceKind::Head);
  space.Add({100, 60, 900, 62}, TPlaceKind::Beam);
  EXPECT_NE(space.Hit({0, 95, 5, 105}, 0, PlaceBit(TPlaceKind::Beam)), nullptr);
  EXPECT_NE(space.Hit({-795, 45, -794, 46}, 0, PlaceBit(TPlaceKind::Head)), nullptr);
  EXPECT_NE(space.Hit({850, 61, 851, 61}, 0, PlaceBit(TPlaceKind::Beam)), nullptr);
  EXPECT_EQ(space.Hit({850, 63, 851, 70}, 0, PlaceBit(TPlaceKind::Beam)), nullptr);
  EXPECT_EQ(space.Hit({0, 45, 5, 46}, 0, PlaceBit(TPlaceKind::Head)), nullptr);
}

// Chords of the engraving books: the outermost signs first, top then bottom,
// each in the first column from the heads where it fits.
TEST(ChordAccidentals, PackInColumnsOutermostFirst) {
  struct Case {
    const char* chord;
    std::vector<int> steps;
    std::vector<int> columns;  // per sign, in the order given
  } cases[] = {
      {"one sign", {0}, {0}},
      {"a sixth apart share a column", {0, 5}, {0, 0}},
      {"a fifth apart do not", {0, 4}, {1, 0}},
      // C E G: G beside the heads, C in the second column, E in the third.
      {"a triad", {0, 2, 4}, {1, 2, 0}},
      {"a triad given top down", {4, 2, 0}, {0, 2, 1}},
      // C E G B: B and C (a seventh apart) beside the heads, then G, then E.
      {"a seventh chord", {0, 2, 4, 6}, {0, 2, 1, 0}},
      // Two octaves apart: all in the first column.
      {"octaves", {0, 7, 14}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<TSignToPlace> signs;
    std::vector<TBox> heads;
    for (int s : c.steps) {
      signs.push_back(Sign(s));
      heads.push_back(Head(s));
    }
    const std::vector<int> moves = PackAccidentals(signs, heads, 1, kStep);
    EXPECT_EQ(Columns(moves), c.columns) << c.chord;
    std::vector<TBox> placed;
    for (size_t i = 0; i < signs.size(); ++i) placed.push_back(signs[i].box.Moved(moves[i], 0));
    EXPECT_FALSE(AnyOverlap(placed, kStep)) << c.chord;
    for (const TBox& p : placed)
      for (const TBox& h : heads) EXPECT_FALSE(p.Overlaps(h)) << c.chord;
  }
}

// Seconds: a head moved left of the stem (stems down) keeps its own and its
// neighbour's signs left of it; a sign far from it stays beside the column.
TEST(ChordAccidentals, KeepLeftOfAHeadMovedLeftAndOfTheStem) {
  // E F A, stems down: F's head moves left of the stem by 7 pixels.
  std::vector<TBox> marks{Head(0), Head(1, -7), Head(3)};
  marks.push_back({-1, StepY(3) - kStep, -1, StepY(0) + 20});  // the stem down the heads' left side
  const std::vector<TSignToPlace> signs{Sign(0), Sign(1), Sign(3)};
  const std::vector<int> moves = PackAccidentals(signs, marks, 1, kStep);
  for (size_t i = 0; i < signs.size(); ++i) {
    const TBox placed = signs[i].box.Moved(moves[i], 0);
    for (const TBox& m : marks) EXPECT_FALSE(placed.Overlaps(m)) << i;
  }
  // Every sign overlaps F's moved head in rows, so each is left of it.
  for (size_t i = 0; i < signs.size(); ++i) EXPECT_LT(signs[i].box.Moved(moves[i], 0).right, -7) << i;
  // A sign two octaves up stays beside its own head.
  std::vector<TBox> far = marks;
  far.push_back(Head(14));
  const std::vector<int> high = PackAccidentals({Sign(14), Sign(1)}, far, 1, kStep);
  EXPECT_EQ(high[0], 0);
  EXPECT_LT(Sign(1).box.Moved(high[1], 0).right, -7);
}

TEST(RestPlacement, MovesByWholeSpacesAwayFromTheHeadItMeets) {
  TMarkSpace space;
  space.Add(Head(-2), TPlaceKind::Head, 5);  // a head low on the staff (column 5)
  space.Add(Head(12), TPlaceKind::Head, 6);  // and one high above it
  const TBox rest{2, StepY(2) - 8, 8, StepY(2) + 8};
  struct Case {
    TBox box;
    int32_t column;
    int limit;
    int expected;
  } cases[] = {
      {rest, 1, 40, 0},                                 // clear
      {rest.Moved(0, 3 * kStep), 1, 40, -16},   // over the low head: up two spaces
      {rest.Moved(0, -9 * kStep), 1, 40, 16},   // under the high head: down
      {rest.Moved(0, 3 * kStep), 5, 40, 0},     // its own column
      {rest.Moved(0, 3 * kStep), 1, 4, 0},      // no room within the limit
  };
  for (const Case& c : cases) {
    const int dy = RestMove(space, c.box, c.column, 2 * kStep, 1, c.limit);
    EXPECT_EQ(dy, c.expected) << c.box.top;
    EXPECT_EQ(dy % (2 * kStep), 0);
    if (c.expected != 0) {
      EXPECT_EQ(space.Hit(c.box.Moved(0, dy), 1, PlaceBit(TPlaceKind::Head), c.column), nullptr);
    }
  }
}

// A line's marks: the movable ones move, in the engravers' order; nothing
// fixed moves.
TEST(LinePlacement, MovesEachKindClearOfWhatWasPlacedBeforeIt) {
  TLineMarks line;
  // Column 1: a chord C E G with three signs.
  for (int s : {0, 2, 4}) line.Add(TPlaceKind::Head, Head(s), 1);
  for (int s : {0, 2, 4}) line.Add(TPlaceKind::Accidental, Sign(s).box, 1);
  // Column 2: a rest over a head of column 3.
  line.Add(TPlaceKind::Head, Head(2, 40), 3);
  const size_t rest = line.Add(TPlaceKind::Rest, {42, StepY(2) - 6, 48, StepY(2) + 6}, 2);
  const size_t restDot = line.Add(TPlaceKind::Dot, {50, StepY(3) - 1, 51, StepY(3) + 1}, 2);
  // A tuplet (column 4) whose bracket and number sit on a tie arc.
  line.Add(TPlaceKind::Tie, {60, 40, 100, 46}, 7);
  const size_t bracket = line.Add(TPlaceKind::Bracket, {60, 44, 100, 48}, 4);
  const size_t number = line.Add(TPlaceKind::TupletNumber, {76, 38, 84, 47}, 4);
  // A bar number on the bracket's row.
  const size_t bar = line.Add(TPlaceKind::BarNumber, {90, 40, 97, 50});
  const std::vector<TPlacedMark> before = line.marks;

  TPlacementRules rules;
  rules.space = 2 * kStep;
  rules.tuck = kStep;
  ResolveMarks(line, rules);

  std::vector<TBox> signs;
  for (const TPlacedMark& m : line.marks)
    if (m.kind == TPlaceKind::Accidental) signs.push_back(m.Placed());
  EXPECT_FALSE(AnyOverlap(signs, kStep));
  EXPECT_NE(line.marks[rest].dy, 0);
  EXPECT_FALSE(line.marks[rest].Placed().Overlaps(line.marks[6].box, rules.gap));
  EXPECT_EQ(line.marks[restDot].dy, line.marks[rest].dy);
  // Bracket and number move together, up past the tie.
  EXPECT_LT(line.marks[bracket].dy, 0);
  EXPECT_EQ(line.marks[number].dy, line.marks[bracket].dy);
  EXPECT_LT(line.marks[bracket].Placed().bottom, 40);
  // The bar number raised clear of the moved bracket, its number and the tie.
  EXPECT_LT(line.marks[bar].dy, 0);
  for (size_t other : {bracket, number, size_t(9)})
    EXPECT_FALSE(line.marks[bar].Placed().Overlaps(line.marks[other].Placed(), rules.numberGap)) << other;
  for (size_t i = 0; i < line.marks.size(); ++i) {
    const TPlaceKind k = line.marks[i].kind;
    if (k == TPlaceKind::Head || k == TPlaceKind::Tie) {
      EXPECT_EQ(line.marks[i].Placed(), before[i].box);
    }
  }
}

// Two chords at one place on the two staves (the notes either side of
// middle C), each with a sign its own heads leave where it is: the signs met.
// The second chord's sign now stands left of the first's, a gap apart; a
// chord whose signs meet no other's keeps them beside its heads.
TEST(LinePlacement, SignsOfChordsAtOnePlaceStandSideBySide) {
  for (const int lowerStep : {-3, -9}) {
    TLineMarks line;
    line.Add(TPlaceKind::Head, Head(0), 1);
    const size_t upper = line.Add(TPlaceKind::Accidental, Sign(0).box, 1);
    line.Add(TPlaceKind::Head, Head(lowerStep), 2);
    const size_t lower = line.Add(TPlaceKind::Accidental, Sign(lowerStep).box, 2);
    const TPlacementRules rules;
    ResolveMarks(line, rules);
    const TBox a = line.marks[upper].Placed(), b = line.marks[lower].Placed();
    EXPECT_EQ(a, Sign(0).box);
    if (lowerStep == -9) {
      EXPECT_EQ(b, Sign(lowerStep).box) << "clear of the other: beside its head";
      continue;
    }
    EXPECT_FALSE(a.Overlaps(b, rules.gap));
    EXPECT_LT(b.right, a.left);
    EXPECT_GE(b.right, a.left - kSignWidth) << "as near as the gap lets it";
  }
}

// The other staff's chord at the same place, its top head moved left of
// the stem on a second: the upper chord's sign, packed against its own head
// only, lay over that head. It stands left of it now, as a sign of one
// chord; a head of an earlier column, short of the chord's heads, is not
// packed against (the columns' room keeps clear of it).
TEST(LinePlacement, SignsKeepLeftOfTheHeadsOfAChordAtTheSamePlace) {
  struct Case {
    const char* what;
    int otherLeft;  // the left edge of the other column's head at step -2
    bool packed;
  } cases[] = {{"a head moved left at the same place", -7, true}, {"an earlier column's head over the sign", -12, false}};
  for (const Case& c : cases) {
    TLineMarks line;
    line.Add(TPlaceKind::Head, Head(0), 1);
    const size_t sign = line.Add(TPlaceKind::Accidental, Sign(0).box, 1);
    const size_t other = line.Add(TPlaceKind::Head, Head(-2, c.otherLeft), 2);
    if (c.packed) line.Add(TPlaceKind::Head, Head(-3), 2);
    const TPlacementRules rules;
    ResolveMarks(line, rules);
    const TBox placed = line.marks[sign].Placed();
    if (!c.packed) {
      EXPECT_EQ(placed, Sign(0).box) << c.what;
      continue;
    }
    EXPECT_FALSE(placed.Overlaps(line.marks[other].box)) << c.what;
    EXPECT_EQ(placed.right, c.otherLeft - 1) << c.what << ": right beside it";
  }
}

// A key change after a bar line reaches up to where the bar's number
// stands: the number rises over its signs, and a tuplet's bracket keeps clear
// of them too. The bar line itself does not push the number (it stands on it).
TEST(LinePlacement, BarNumbersAndBracketsKeepClearOfAKeyChange) {
  TLineMarks line;
  line.Add(TPlaceKind::BarLine, {49, 0, 49, StepY(0)});
  const size_t sharp = line.Add(TPlaceKind::Signature, {52, -10, 58, 12});
  const size_t bar = line.Add(TPlaceKind::BarNumber, {50, -6, 57, 4});
  const size_t bracket = line.Add(TPlaceKind::Bracket, {54, 8, 90, 11}, 3);
  ResolveMarks(line, TPlacementRules{});
  const TPlacementRules rules;
  EXPECT_LT(line.marks[bar].dy, 0);
  EXPECT_FALSE(line.marks[bar].Placed().Overlaps(line.marks[sharp].box, rules.numberGap));
  EXPECT_FALSE(line.marks[bracket].Placed().Overlaps(line.marks[sharp].box, rules.gap));
  EXPECT_EQ(line.marks[sharp].Placed(), line.marks[sharp].box);
}

TEST(LinePlacement, BracketsUnderTheirNotesMoveDown) {
  TLineMarks line;
  line.Add(TPlaceKind::Head, Head(-4), 1);
  line.Add(TPlaceKind::Tie, {-10, StepY(-4) + 4, 20, StepY(-4) + 10}, 1);
  const size_t bracket = line.Add(TPlaceKind::Bracket, {-5, StepY(-4) + 6, 15, StepY(-4) + 9}, 2);
  line.bracketsBelow.push_back(2);
  ResolveMarks(line, TPlacementRules{});
  EXPECT_GT(line.marks[bracket].dy, 0);
  EXPECT_GT(line.marks[bracket].Placed().top, StepY(-4) + 10);
}

// A tie between two heads of one pitch, with another column's stem standing
// between them: under the heads it runs through the stem, over them it is
// clear, so it goes over; so with another column's sign in its way. Both
// sides through as many (the stem reaching over and under), or no other side
// drawn: it stays. Its own chord's stem never counts; another tie does.
TEST(TiePlacement, TakesTheOtherSideOfItsHeadsWhenThatOneIsClear) {
  const TBox under{12, StepY(0), 60, StepY(0) + 7};
  const TBox over{12, StepY(0) - 11, 60, StepY(0) - 4};
  struct Case {
    const char* what;
    TBox stem;        // in column 2, between the tie's heads
    int32_t column;   // the stem's column
    bool otherDrawn;  // the tie has its other side
    bool expected;
    TPlaceKind kind = TPlaceKind::Stem;
  } cases[] = {
      {"a sign in the tie's way", {44, StepY(0) + 2, 50, StepY(0) + 16}, 2, true, true, TPlaceKind::Accidental},
      {"the lyric line under it", {20, StepY(0) + 5, 70, StepY(0) + 20}, -1, true, true, TPlaceKind::Lyric},
      {"a stem through the tie", {35, StepY(0) - 2, 35, StepY(0) + 20}, 2, true, true},
      {"a stem through both sides", {35, StepY(0) - 20, 35, StepY(0) + 20}, 2, true, false},
      {"nothing in the way", {35, StepY(0) - 40, 35, StepY(0) - 30}, 2, true, false},
      {"its own chord's stem", {35, StepY(0) - 2, 35, StepY(0) + 20}, 1, true, false},
      {"no other side", {35, StepY(0) - 2, 35, StepY(0) + 20}, 2, false, false},
  };
  for (const Case& c : cases) {
    TLineMarks line;
    line.Add(TPlaceKind::Head, Head(0), 0);
    line.Add(TPlaceKind::Head, Head(0, 62), 1);
    line.Add(c.kind, c.stem, c.column);
    const size_t tie = line.Add(TPlaceKind::Tie, under, 1);
    if (c.otherDrawn) line.marks[tie].other = over;
    ResolveMarks(line, TPlacementRules{});
    EXPECT_EQ(line.marks[tie].otherSide, c.expected) << c.what;
    EXPECT_EQ(line.marks[tie].Placed(), c.expected ? over : under) << c.what;
  }
  // Through three of the other staff's stems reaching up beside it, or
  // over them through their beam alone: over, through the fewer.
  {
    TLineMarks line;
    line.Add(TPlaceKind::Head, Head(0), 0);
    line.Add(TPlaceKind::Head, Head(0, 62), 1);
    for (int i = 0; i < 3; ++i)
      line.Add(TPlaceKind::Stem, {28 + 10 * i, StepY(0) - 3, 28 + 10 * i, StepY(0) + 40}, 2 + i);
    line.Add(TPlaceKind::Beam, {28, StepY(0) - 8, 48, StepY(0) - 4}, 2);
    const size_t tie = line.Add(TPlaceKind::Tie, under, 1);
    line.marks[tie].other = over;
    ResolveMarks(line, TPlacementRules{});
    EXPECT_EQ(line.marks[tie].Placed(), over);
  }
  // Two ties of a chord, the second's other side on the first: it stays.
  TLineMarks chord;
  chord.Add(TPlaceKind::Stem, {35, StepY(0) + 3, 35, StepY(0) + 20}, 2);
  const size_t first = chord.Add(TPlaceKind::Tie, over, 1);
  const size_t second = chord.Add(TPlaceKind::Tie, under, 1);
  chord.marks[second].other = over.Moved(0, 1);
  ResolveMarks(chord, TPlacementRules{});
  EXPECT_FALSE(chord.marks[second].otherSide);
  EXPECT_EQ(chord.marks[first].Placed(), over);
}

// A tie leaving a dotted note starts after the dot (the dot of another note
// under its middle is not its concern), unless that would leave it shorter
// than the rules allow.
TEST(TiePlacement, StartsAfterTheDotOfTheNoteItLeaves) {
  const TBox tie{12, StepY(0) - 11, 60, StepY(0) - 4};
  struct Case {
    const char* what;
    TBox dot;
    TBox tieBox;
    int expectedLeft;
  } cases[] = {
      {"a dot at its start", {11, StepY(1) - 1, 13, StepY(1) + 1}, tie, 13 + 1 + 1},
      {"a dot under its middle", {35, StepY(1) - 1, 37, StepY(1) + 1}, tie, 12},
      {"a dot clear of it", {11, StepY(4) - 1, 13, StepY(4) + 1}, tie, 12},
      {"too short to shorten", {11, StepY(1) - 1, 13, StepY(1) + 1}, {12, StepY(0) - 11, 20, StepY(0) - 4}, 12},
  };
  for (const Case& c : cases) {
    TLineMarks line;
    line.Add(TPlaceKind::Dot, c.dot, 0);
    const size_t t = line.Add(TPlaceKind::Tie, c.tieBox, 1);
    TPlacementRules rules;
    rules.tieLength = 8;
    ResolveMarks(line, rules);
    EXPECT_EQ(line.marks[t].Placed().left, c.expectedLeft) << c.what;
    EXPECT_EQ(line.marks[t].Placed().right, c.tieBox.right) << c.what;
    EXPECT_FALSE(line.marks[t].Placed().Overlaps(c.dot) && c.expectedLeft != c.tieBox.left) << c.what;
  }
}

// A tie too short to start after the dot beside its note (another voice's
// dotted note at the same place) moves away from its heads, off the dot: an
// arc under the heads lower, one over them higher. Not so far that it
// reaches a head it was clear of, nor more than a staff space.
TEST(TiePlacement, TooShortToStartAfterADotItMovesOffIt) {
  // 19 pixels long: starting after the dot would leave it 14, under 16.
  const TBox under{12, StepY(0) + 1, 30, StepY(0) + 12};
  const TBox over{12, StepY(0) - 12, 30, StepY(0) - 1};
  const TBox dot{10, StepY(0) - 2, 15, StepY(0) + 3};
  struct Case {
    const char* what;
    TBox tie, other, dot;
    TBox head;  // another column's, in column 3 (empty: none)
    int expectedDy;
  } cases[] = {
      {"under its heads: down past the dot", under, over, dot, {}, 4},
      {"over them: up past the dot", over, under, dot, {}, -3},
      {"a head below it", under, over, dot, {14, StepY(0) + 13, 24, StepY(0) + 21}, 0},
      {"the dot more than a space into it", under, over, dot.Moved(0, 10), {}, 0},
  };
  for (const Case& c : cases) {
    TLineMarks line;
    line.Add(TPlaceKind::Dot, c.dot, 0);
    if (!c.head.Empty()) line.Add(TPlaceKind::Head, c.head, 3);
    const size_t t = line.Add(TPlaceKind::Tie, c.tie, 1);
    line.marks[t].other = c.other;
    TPlacementRules rules;
    rules.tieLength = 16;
    ResolveMarks(line, rules);
    const TBox placed = line.marks[t].Placed();
    EXPECT_EQ(line.marks[t].dy, c.expectedDy) << c.what;
    EXPECT_EQ(placed.Width(), c.tie.Width()) << c.what;
    EXPECT_FALSE(line.marks[t].otherSide) << c.what;
    if (c.expectedDy != 0) EXPECT_FALSE(placed.Overlaps(c.dot)) << c.what;
  }
}

// The room of a bar's columns: each keeps its ink `gap` pixels clear of its
// neighbours' and inside the bar, moving as little as it can; partners on
// the two staves stand at one x. A bar too full for its columns shares its
// room out: every column inside it, in order, each its share.
TEST(ColumnRoom, KeepsEachColumnsInkClearInsideItsBar) {
  using TStaves = std::array<std::vector<TColumnInk>, 2>;
  struct Case {
    const char* what;
    TStaves staves;
    std::array<std::vector<int>, 2> expected;
  } cases[] = {
      {"room enough: nothing moves", {{{{20, 5, 5, -1}, {40, 5, 5, -1}, {60, 5, 5, -1}}, {}}}, {{{0, 0, 0}, {}}}},
      // 25 + 2 + 12: the second from 32 to 39, the third from 50 to 51.
      {"a sign pushes its column and the next", {{{{20, 5, 5, -1}, {32, 12, 5, -1}, {50, 5, 5, -1}}, {}}},
       {{{0, 7, 1}, {}}}},
      // The last to 100 - 2 - 5, the one before 2 + 5 + 5 left of it.
      {"the bar's end pulls the last ones back", {{{{20, 5, 5, -1}, {90, 5, 5, -1}, {97, 5, 5, -1}}, {}}},
       {{{0, -9, -4}, {}}}},
      {"a partner moves with its column", {{{{20, 5, 5, -1}, {32, 12, 5, 0}}, {{{32, 5, 5, -1}, {60, 5, 5, -1}}}}},
       {{{0, 7}, {7, 0}}}},
      // A low head of the upper staff and, next, a high note of the lower
      // one with its sign in the head's rows: 20 + 8 + 2 + 12 = 42.
      {"a column keeps clear of the other staff's in its rows",
       {{{{20, 5, 8, -1, 90, 100}}, {{{30, 12, 5, -1, 95, 130}}}}}, {{{0}, {12}}}},
      {"rows apart: the other staff's column does not push",
       {{{{20, 5, 8, -1, 90, 100}}, {{{30, 12, 5, -1, 101, 130}}}}}, {{{0}, {0}}}},
  };
  const int barLeft = 0, barRight = 100, gap = 2;
  for (const Case& c : cases) {
    const std::array<std::vector<int>, 2> moves = ColumnMoves(c.staves, barLeft, barRight, gap);
    for (size_t s = 0; s < 2; ++s) {
      EXPECT_EQ(moves[s], c.expected[s]) << c.what << " staff " << s;
      ASSERT_EQ(moves[s].size(), c.staves[s].size()) << c.what;
      int previous = barLeft;
      for (size_t i = 0; i < moves[s].size(); ++i) {
        const TColumnInk& k = c.staves[s][i];
        const int x = k.x + moves[s][i];
        EXPECT_GE(x - k.left, previous + gap) << c.what << " column " << i;
        EXPECT_LE(x + k.right, barRight - gap) << c.what << " column " << i;
        previous = x + k.right;
      }
    }
  }

  // The least room holds them so too: packed, the lower column stands its
  // ink right of the upper's, 2 + 5 + 8 + 2 + 12 + 5 + 2.
  EXPECT_EQ(ColumnsSpan(cases[4].staves, gap), 36);
  EXPECT_EQ(ColumnsSpan(cases[5].staves, gap), 2 + 12 + 5 + 2);

  // Too full (146 pixels of ink and gaps for a bar of 100): it shares.
  const TStaves full{{{{10, 20, 20, -1}, {20, 30, 20, -1}, {30, 20, 30, -1}}, {}}};
  const std::array<std::vector<int>, 2> moves = ColumnMoves(full, barLeft, barRight, gap);
  std::vector<int> x;
  for (size_t i = 0; i < full[0].size(); ++i) x.push_back(full[0][i].x + moves[0][i]);
  ASSERT_EQ(x.size(), 3u);
  // The first's ink from the bar's start, the last's to its end (next to
  // the signatures or bar line around them) ...
  EXPECT_EQ(x[0] - 20, barLeft + gap);
  EXPECT_EQ(x[2] + 30, barRight - gap);
  // ... each step in proportion to the ink between the two centres (20 + 2
  // + 30, 20 + 2 + 20), within a pixel's rounding.
  EXPECT_NEAR(double(x[1] - x[0]) / (x[2] - x[1]), 52.0 / 42.0, 0.1);
}

// Which way each tie of a chord curves: a lone tie away from the stem; the
// outer ties of a chord away from it; the inner ones by their side of the
// middle line, one on the line away from the stem.
TEST(NotePlacement, AChordsTiesCurveAwayFromTheChord) {
  struct Case {
    int rank, count, fromMiddle;
    bool stemUp, over;
  } cases[] = {
      {0, 1, 3, false, true},   {0, 1, -3, true, false},  {0, 1, 0, true, false},
      {0, 2, -4, true, true},   {1, 2, 6, false, false},  {0, 3, 4, false, true},
      {1, 3, 2, false, true},   {1, 3, -2, true, false},  {1, 3, 0, true, false},
      {1, 3, 0, false, true},   {2, 3, 5, false, false},  {2, 4, -1, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TieCurvesOver(c.rank, c.count, c.fromMiddle, c.stemUp), c.over)
        << c.rank << " of " << c.count << ", " << c.fromMiddle << " from the middle";
}
