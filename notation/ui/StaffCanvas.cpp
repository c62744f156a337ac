/*
 * Turns drawing calls into TDrawOp records and then stores or paints them. The named helpers fill
 * the fields their kind uses, leave the rest at their defaults, and pass the record to the virtual
 * Add, so the concrete canvas decides what becomes of it. The painting canvas first shows each
 * operation to the tap, if one is set, and then paints it at once. Order matters: a clip governs
 * the operations after it until the next clip or unclip, and a column must be set before the
 * operations that belong to it.
 */
#include "notation/ui/StaffCanvas.h"

#include <cmath>

#include <QPainterPath>

#include "notation/ui/NotationFonts.h"

void IStaffCanvas::Glyph(const char* tag, GlyphRole role, int x, int y, TInk ink, double scale) {
  TDrawOp op;
  op.kind = TDrawOp::Glyph;
  op.tag = tag;
  op.role = role;
  op.x0 = x;
  op.y0 = y;
  op.ink = ink;
  op.scale = scale;
  op.column = column_;
  Add(op);
}

void IStaffCanvas::Line(const char* tag, int x0, int y0, int x1, int y1, int width, TInk ink) {
  TDrawOp op;
  op.kind = TDrawOp::Line;
  op.tag = tag;
  op.x0 = x0;
  op.y0 = y0;
  op.x1 = x1;
  op.y1 = y1;
  op.width = width;
  op.ink = ink;
  op.column = column_;
  Add(op);
}

void IStaffCanvas::FillRect(const char* tag, QRect r, TInk ink) {
  TDrawOp op;
  op.kind = TDrawOp::FillRect;
  op.tag = tag;
  op.rect = r;
  op.ink = ink;
  op.column = column_;
  Add(op);
}

void IStaffCanvas::Polygon(const char* tag, const std::array<QPoint, 4>& corners, TInk ink) {
  TDrawOp op;
  op.kind = TDrawOp::Polygon;
  op.tag = tag;
  op.corners = corners;
  op.ink = ink;
  op.column = column_;
  Add(op);
}

// Takes no ink, so an arc keeps the record's default black. otherSideDy is only carried along for
// later placement; painting ignores it.
void IStaffCanvas::Arc(const char* tag, QRect box, int startDegrees, int spanDegrees, int width, int otherSideDy) {
  TDrawOp op;
  op.kind = TDrawOp::Arc;
  op.otherSideDy = otherSideDy;
  op.tag = tag;
  op.rect = box;
  op.startDegrees = startDegrees;
  op.spanDegrees = spanDegrees;
  op.width = width;
  op.column = column_;
  Add(op);
}

void IStaffCanvas::Text(const char* tag, TTextFace face, int x, int baseline, const QString& text, TInk ink) {
  TDrawOp op;
  op.kind = TDrawOp::Text;
  op.tag = tag;
  op.face = face;
  op.x0 = x;
  op.y0 = baseline;
  op.text = text;
  op.ink = ink;
  op.column = column_;
  Add(op);
}

// The column is not stamped, here or in Unclip: a clip stays at -1 even while a column is set.
void IStaffCanvas::ClipTo(QRect r) {
  TDrawOp op;
  op.kind = TDrawOp::Clip;
  op.tag = "clip";
  op.rect = r;
  Add(op);
}

void IStaffCanvas::Unclip() {
  TDrawOp op;
  op.kind = TDrawOp::Unclip;
  op.tag = "unclip";
  Add(op);
}

// Shifts every coordinate whatever the kind, so callers need not know which fields are in use.
// otherSideDy is a distance relative to the box and stays as it is.
TDrawOp MovedOp(const TDrawOp& op, int dx, int dy) {
  if (dx == 0 && dy == 0) return op;
  TDrawOp m = op;
  m.x0 += dx;
  m.y0 += dy;
  m.x1 += dx;
  m.y1 += dy;
  m.rect.translate(dx, dy);
  for (QPoint& c : m.corners) c += QPoint(dx, dy);
  return m;
}

void TRecordingCanvas::Add(const TDrawOp& op) {
  if (ops_.size() >= capacity_) {
    ++dropped_;
    return;
  }
  ops_.push_back(op);
}

std::vector<TDrawOp> TRecordingCanvas::Tagged(const std::string& tag) const {
  std::vector<TDrawOp> out;
  for (const TDrawOp& op : ops_)
    if (op.tag == tag) out.push_back(op);
  return out;
}

namespace {
// Not owned: whoever sets a tap must clear it before the tap is destroyed.
IStaffCanvas* gPaintTap = nullptr;
}  // namespace

void SetPaintTap(IStaffCanvas* tap) { gPaintTap = tap; }

QColor InkColor(TInk ink) {
  switch (ink) {
    case TInk::Red: return QColor(255, 0, 0);
    case TInk::Blue: return QColor(0, 0, 255);
    case TInk::Grey: return QColor(0xC0, 0xC0, 0xC0);
    case TInk::Paper: return QColor(255, 255, 255);
    case TInk::Green: return QColor(0, 255, 0);
    case TInk::Black: break;
  }
  return QColor(0, 0, 0);
}

QFont FaceFont(const TNotationFonts& fonts, TTextFace face) {
  switch (face) {
    case TTextFace::TupletNumber: return fonts.topNumber;
    case TTextFace::Label: return fonts.tab;
    case TTextFace::Lyric: return fonts.lyric;
    case TTextFace::TabNumber: return fonts.tabNumber;
    case TTextFace::Chord: return fonts.chord;
    case TTextFace::Title: return fonts.title.value_or(fonts.chord);
    case TTextFace::Style: return fonts.style.value_or(fonts.topNumber);
    case TTextFace::Composer: return fonts.composer.value_or(fonts.topNumber);
    case TTextFace::Copyright: return fonts.copyright.value_or(fonts.topNumber);
    case TTextFace::BarNumber: return fonts.tab;
    case TTextFace::Digits: return fonts.digits;
  }
  return fonts.tab;
}

// Qt gives the clip region in logical coordinates, so the painter's transform must stay the same
// while this canvas is in use, or the restored clip would land elsewhere.
TPainterCanvas::TPainterCanvas(QPainter& painter, const TNotationFonts& fonts)
    : p_(painter), fonts_(fonts), baseClipped_(painter.hasClipping()), baseClip_(painter.clipRegion()) {}

void TPainterCanvas::Add(const TDrawOp& op) {
  // Comes before the painting, so the tap also receives glyphs that are skipped below when the
  // fonts have no glyph layer.
  if (gPaintTap) gPaintTap->Add(op);
  const QColor colour = InkColor(op.ink);
  switch (op.kind) {
    case TDrawOp::Glyph: {
      if (!fonts_.glyphs) return;
      QPainterPath path = fonts_.glyphs->path(op.role);
      // Scaled about the glyph's own origin before it is moved, so the reference point stays at
      // (x0, y0): at scale 2, path point (3, -4) drawn at (10, 20) lands on (16, 12).
      if (op.scale != 1) path = QTransform::fromScale(op.scale, op.scale).map(path);
      p_.fillPath(path.translated(op.x0, op.y0), colour);
      return;
    }
    case TDrawOp::Line: {
      const QTransform& t = p_.deviceTransform();
      const bool straight = (op.x0 == op.x1 || op.y0 == op.y1) && t.type() <= QTransform::TxScale;
      if (!straight) {
        p_.setPen(QPen(colour, op.width, Qt::SolidLine, Qt::FlatCap));
        p_.drawLine(op.x0, op.y0, op.x1, op.y1);
        return;
      }
      // A staff line, stem or bar line covers whole device pixels: one
      // black row, not two grey ones either side of a pixel edge.
      const bool across = op.y0 == op.y1;
      const qreal scale = std::abs(across ? t.m22() : t.m11());
      const qreal offset = across ? t.dy() : t.dx();
      const int pixels = std::max(1, int(std::lround(std::max(1, op.width) * scale)));
      const qreal at = (across ? op.y0 : op.x0) * scale + offset;
      // An odd pixel count is centred on a pixel's middle, an even one on a pixel edge. Width 1 at
      // y 10, scale 1.3, offset 0: one pixel, at 13, snapped to 13.5, so it fills row 13 exactly.
      const qreal snapped = (pixels % 2 ? std::floor(at) + 0.5 : std::round(at));
      // Back to logical units, since the painter applies its transform again; a zero scale skips
      // the division.
      const qreal logical = scale > 0 ? (snapped - offset) / scale : at;
      p_.setPen(QPen(colour, scale > 0 ? pixels / scale : op.width, Qt::SolidLine, Qt::FlatCap));
      if (across) p_.drawLine(QPointF(op.x0, logical), QPointF(op.x1, logical));
      else p_.drawLine(QPointF(logical, op.y0), QPointF(logical, op.y1));
      return;
    }
    case TDrawOp::FillRect:
      p_.fillRect(op.rect, colour);
      return;
    case TDrawOp::Polygon: {
      p_.setPen(Qt::NoPen);
      p_.setBrush(colour);
      p_.drawPolygon(op.corners.data(), 4);
      p_.setBrush(Qt::NoBrush);
      return;
    }
    case TDrawOp::Arc:
      p_.setPen(QPen(colour, op.width));
      p_.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree: 90 becomes 1440.
      p_.drawArc(op.rect, op.startDegrees * 16, op.spanDegrees * 16);
      return;
    case TDrawOp::Text:
      p_.setFont(FaceFont(fonts_, op.face));
      p_.setPen(colour);
      p_.drawText(op.x0, op.y0, op.text);
      return;
    case TDrawOp::Clip:
      // Cut from the base clip, not from the previous one: clips don't nest, and a single Unclip
      // returns to the base.
      if (baseClipped_) p_.setClipRegion(baseClip_.intersected(op.rect));
      else p_.setClipRect(op.rect);
      return;
    case TDrawOp::Unclip:
      if (baseClipped_) p_.setClipRegion(baseClip_);
      else p_.setClipping(false);
      return;
  }
}
