// Collisions in a drawing of the notation, read from the display list a
// recording canvas keeps.
//
// Every operation becomes the ink it paints, as marks: a glyph's box from
// its path in the glyph layer (a note glyph as its head, its stem and its
// flags apart), a line's box from its pen, a beam's polygon, a tie's arc
// stroked with its pen, each word of a text as the box of its font's
// outlines. Then every pair of overlapping marks where one is a checked
// mark (an accidental, a key signature's sign, a rest, a tuplet's bracket or
// number, a bar number, a time signature's number, a tie) is a collision,
// unless engraving lets the two touch:
//   - parts of one note (its head, dots and sign), of one rest (and its
//     dots), of one tuplet (its bracket's lines and number), of one key or
//     time signature;
//   - a tie and a head at one of its ends, and what of another mark lies
//     within such a head (the foot of its stem);
//   - a tie and a bar line (a tie over the bar line crosses it).
// Heads, lyrics, staff lines and tablature's numbers count in some pairs
// only: a head on another less than a space above or below it and less
// than a head's width beside it (a chord's heads a third apart touch; a
// second's, or a unison's of two voices, are set beside each other); a lyric on a lyric, a head, a beam, a bar
// line or a staff line; a tuplet's bracket on a staff line; a beam on a
// line of a staff none of its stems' notes stand on (a beam of the upper
// staff on the lower staff's top line); a tablature number within a
// number's gap of another (frets 13 and 12 side by side read "1312").
// Ledger lines, duration lines and the tablature's lines are not read;
// stems, beams and the rest are checked only against the marks above.
// Two boxes overlap when they share more than the tolerance both ways (a
// tenth of the staff space, at least a pixel), or, across a mark thinner
// than twice that (a stem, a bar line), more than half its thickness; a
// tie's arc, drawn at half its pen, or a slanted beam must reach as far
// into the other's box. Touching is not a collision. Marks outside the
// drawing's clip are dropped. Window thread (fonts).
#pragma once
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "notation/ui/StaffCanvas.h"

struct TNotationFonts;

enum class TMarkKind : uint8_t {
  // Checked: a pair with one of these counts.
  Accidental, KeySign, Rest, TupletBracket, TupletNumber, BarNumber, TimeNumber, Tie,
  // Counted in some pairs only (see above).
  Head, Lyric, Tab, StaffLine,
  // What the checked marks must keep clear of.
  BarLine, Stem, Flag, Beam, Dot, Clef, ChordSymbol,
  Count
};
inline constexpr int kMarkKinds = int(TMarkKind::Count);
inline constexpr int kCheckedKinds = int(TMarkKind::Head);
// The kinds whose pairs are reported: the checked ones and those counted in some pairs.
inline constexpr int kReportedKinds = int(TMarkKind::BarLine);
inline bool IsChecked(TMarkKind kind) { return int(kind) < kCheckedKinds; }
// "accidental", "key-sign", "rest", "tuplet-bracket" ...
const char* MarkKindName(TMarkKind kind);

struct TMark {
  TMarkKind kind = TMarkKind::Head;
  QRectF box;          // the ink's box, in the drawing's pixels
  QPainterPath shape;  // a tie's arc or a beam's polygon; empty: the box is the shape
  std::array<QPointF, 2> ends{};  // a tie's two ends
  int op = -1;     // the operation it comes from
  int owner = -1;  // the operation of the note, rest, tuplet or signature it belongs to
  double y = 0;    // a head's centre (its glyph's baseline)
};

// Whether a pair of these marks counts when they overlap (the rules above;
// `staffOf` the staff of each mark: a staff line's, a beam's by its stems).
bool CountedPair(const TMark& a, const TMark& b, int staffA, int staffB);

struct TCollision {
  int a = 0, b = 0;  // indices of the two marks, a < b
};

// Reads display lists drawn with one set of fonts (glyph and text boxes are
// kept between lists).
class TMarkReader {
public:
  explicit TMarkReader(const TNotationFonts& fonts);
  std::vector<TMark> Read(const std::vector<TDrawOp>& ops);
  // How far two marks must overlap to collide, in the drawing's pixels: a
  // tenth of the staff space, at least a pixel.
  double Tolerance() const { return tolerance_; }

private:
  struct TGlyphParts {
    QRectF head, stem, flag;  // a note glyph; other glyphs fill `head` with the whole box
  };
  const TGlyphParts& Parts(GlyphRole role, double scale);
  QRectF TextBox(TTextFace face, const QString& text);

  const TNotationFonts& fonts_;
  double tolerance_ = 1;
  std::map<std::pair<int, double>, TGlyphParts> glyphs_;
  std::map<std::pair<int, QString>, QRectF> texts_;
};

// Every colliding pair of `marks`, as the rules above say.
std::vector<TCollision> FindCollisions(const std::vector<TMark>& marks, double tolerance);

struct TCollisionCounts {
  // [a][b], a <= b: pairs of a mark of kind a with one of kind b.
  std::array<std::array<int64_t, kMarkKinds>, kMarkKinds> pairs{};

  void Add(const std::vector<TMark>& marks, const std::vector<TCollision>& found);
  void Add(const TCollisionCounts& other);
  int64_t Pair(TMarkKind a, TMarkKind b) const;
  // The pairs with a mark of this kind (a pair of two such marks once).
  int64_t OfKind(TMarkKind kind) const;
  int64_t Total() const;
};
