// Where the notation's drawing goes: a display list of simple operations
// (glyph roles, lines, filled rectangles and polygons, arcs, texts, clips).
// The drawing code only ever talks to IStaffCanvas, so the same calls either
// paint through QPainter and the glyph layer (TPainterCanvas) or are kept as
// a list that tests read without pixels (TRecordingCanvas).
//
// Every operation carries a tag saying what it is ("head", "stem", "beam",
// "tie" ...), so a list reads as what was drawn, not only how.
#pragma once
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "notation/ui/NotationGlyphs.h"

struct TNotationFonts;

// Paper: white, what a printed fret number clears its string line with.
enum class TInk : uint8_t { Black, Red, Blue, Grey, Paper, Green };
enum class TTextFace : uint8_t { TupletNumber, Label, Lyric, TabNumber, Chord, Title, Style, Composer, Copyright, BarNumber, Digits };

struct TDrawOp {
  enum Kind : uint8_t { Glyph, Line, FillRect, Polygon, Arc, Text, Clip, Unclip } kind = Glyph;
  std::string tag;
  TInk ink = TInk::Black;
  GlyphRole role = GlyphRole::HeadBlack;  // Glyph
  double scale = 1;                       // Glyph
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;     // Glyph: (x0, y0) reference point; Line: ends
  int width = 1;                          // Line pen
  QRect rect;                             // FillRect, Arc box, Clip (the area drawn into)
  std::array<QPoint, 4> corners{};        // Polygon
  int startDegrees = 0, spanDegrees = 0;  // Arc: counter-clockwise from three o'clock
  // Arc (a tie): the same arc on the other side of its heads, the box moved
  // by this and turned half round, should the placement want it there; 0:
  // none.
  int otherSideDy = 0;
  TTextFace face = TTextFace::Label;      // Text: (x0, y0) the baseline's left end
  QString text;
  // The chord, rest or tuplet the operation belongs to (its placement
  // column, see NotePlacement.h); -1 none.
  int32_t column = -1;
};
// The operation moved by (dx, dy).
TDrawOp MovedOp(const TDrawOp& op, int dx, int dy);

class IStaffCanvas {
public:
  virtual ~IStaffCanvas() = default;
  virtual void Add(const TDrawOp& op) = 0;

  void Glyph(const char* tag, GlyphRole role, int x, int y, TInk ink = TInk::Black, double scale = 1);
  void Line(const char* tag, int x0, int y0, int x1, int y1, int width = 1, TInk ink = TInk::Black);
  void FillRect(const char* tag, QRect r, TInk ink = TInk::Black);
  void Polygon(const char* tag, const std::array<QPoint, 4>& corners, TInk ink = TInk::Black);
  void Arc(const char* tag, QRect box, int startDegrees, int spanDegrees, int width = 1, int otherSideDy = 0);
  void Text(const char* tag, TTextFace face, int x, int baseline, const QString& text, TInk ink = TInk::Black);
  void ClipTo(QRect r);
  void Unclip();
  // The column the operations added from now on belong to (-1 none).
  void SetColumn(int32_t column) { column_ = column; }
  int32_t Column() const { return column_; }

private:
  int32_t column_ = -1;
};

// Keeps the operations; a list longer than its capacity drops the rest and
// says so (dropped()).
class TRecordingCanvas : public IStaffCanvas {
public:
  explicit TRecordingCanvas(size_t capacity = 200000) : capacity_(capacity) {}
  void Add(const TDrawOp& op) override;
  const std::vector<TDrawOp>& ops() const { return ops_; }
  std::vector<TDrawOp> Tagged(const std::string& tag) const;
  size_t dropped() const { return dropped_; }
  void Clear() { ops_.clear(); dropped_ = 0; }

private:
  size_t capacity_;
  size_t dropped_ = 0;
  std::vector<TDrawOp> ops_;
};

// Paints each operation at once with the window's fonts and glyphs. A clip
// the painter has when the canvas is made stays in force: the drawing's own
// clips only narrow it.
class TPainterCanvas : public IStaffCanvas {
public:
  TPainterCanvas(QPainter& painter, const TNotationFonts& fonts);
  void Add(const TDrawOp& op) override;

private:
  QPainter& p_;
  const TNotationFonts& fonts_;
  bool baseClipped_ = false;
  QRegion baseClip_;
};

// Tests and tools: while set, every operation any TPainterCanvas paints is
// also handed to `tap` (nullptr: none), so a window's own drawing can be
// read as a list. Window thread.
void SetPaintTap(IStaffCanvas* tap);

QColor InkColor(TInk ink);
// The font of a text face (the label face when the fonts have no such face).
QFont FaceFont(const TNotationFonts& fonts, TTextFace face);
