/*
 * Buffers drawing operations and gives those with ink one or two placement boxes. Add runs for
 * each operation, Resolve then shifts the boxes apart, and Replay sends shifted copies on in the
 * original order. The lists run in parallel: opOfMark_ has one entry per mark and moverOfOp_ one
 * per operation, so each must grow and be cleared with its partner. The free functions pick the
 * kind, the limits and the ink box, and need no canvas.
 */
#include "notation/ui/MarkCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "notation/ui/NotationFonts.h"

TPlaceKind PlaceKindOf(const TDrawOp& op) {
  using K = TPlaceKind;
  struct TTag {
    const char* tag;
    K kind;
  };
  static const TTag kTags[] = {
      {"head", K::Head},         {"stem", K::Stem},        {"beam", K::Beam},         {"beam2", K::Beam},
      {"beam3", K::Beam},        {"beam4+", K::Beam},      {"hook", K::Beam},         {"accidental", K::Accidental},
      {"dot", K::Dot},           {"ledger", K::Ledger},    {"rest", K::Rest},         {"tie", K::Tie},
      {"tuplet", K::TupletNumber}, {"barline", K::BarLine}, {"bar-number", K::BarNumber}, {"staff", K::Staff},
      {"tab-staff", K::Staff},   {"clef", K::Clef},        {"tab-clef", K::Clef},     {"key", K::Signature},
      {"time", K::Signature},    {"chord", K::Chord},      {"lyric", K::Lyric},       {"tab", K::Tablature},
      {"tab-label", K::Tablature}, {"tab-gap", K::Tablature}, {"duration", K::Duration},
  };
  if (op.tag == "bracket") return op.kind == TDrawOp::Line ? K::Bracket : K::Other;  // else a note's parentheses
  for (const TTag& t : kTags)
    if (op.tag == t.tag) return t.kind;
  return K::Other;
}

// Distances grow with the staff and have pixel floors for very small ones. A staff 33 high with
// steps of 4 gives a space of 8, a rest limit of 32, a bracket limit of 132 and a number gap of 2.
TPlacementRules PlacementRulesFor(const TNotationMetrics& m) {
  TPlacementRules r;
  r.gap = std::max(1, m.linePenWidth);
  r.space = 2 * m.stepHeight;
  // Two signs of one column share no rows: a flat's stem reaches up past
  // the bowl of a flat a sixth above it.
  r.tuck = 0;
  r.restLimit = std::max(8, int(std::lround(m.stepHeight * 8)));
  r.bracketLimit = std::max(16, m.staffHeight * 4);
  r.numberLimit = std::max(32, m.staffHeight * 8);
  r.numberGap = std::max(1, int(std::lround(m.stepHeight / 2)));
  r.tieLength = std::max(8, int(std::lround(m.stepHeight * 2)));
  return r;
}

const QFontMetrics& TMarkCanvas::Metrics(TTextFace face) const {
  // Each face's metrics are built on first use and kept. Clear leaves them, so a face goes on
  // being measured with the font it had then.
  std::optional<QFontMetrics>& m = metrics_[size_t(face) % metrics_.size()];
  if (!m) m.emplace(FaceFont(fonts_, face));
  return *m;
}

namespace {
// Box edges are inclusive, as in QRect: a rectangle at 10 that is 5 wide gives 10..14.
TBox FromRect(const QRect& r) { return r.isEmpty() ? TBox{} : TBox{r.left(), r.top(), r.right(), r.bottom()}; }

bool IsStemmedNote(GlyphRole role) {
  // Both ranges rely on the roles of one stem direction standing together in duration order. The
  // whole notes are left out because they have no stem to split off.
  return (role >= GlyphRole::NoteUpHalf && role <= GlyphRole::NoteUp128) ||
         (role >= GlyphRole::NoteDownHalf && role <= GlyphRole::NoteDown128) || role == GlyphRole::GraceUp ||
         role == GlyphRole::GraceDown;
}
bool StemDown(GlyphRole role) {
  return (role >= GlyphRole::NoteDownWhole && role <= GlyphRole::NoteDown128) || role == GlyphRole::GraceDown;
}
}  // namespace

// Scales about the glyph's origin and then moves to (x, y). The 1 taken off makes the far edges
// inclusive: ink from 0 to 9.6 drawn at x = 100 covers 100..109.
TBox GlyphInk(const TNotationFonts& fonts, GlyphRole role, int x, int y, double scale) {
  if (!fonts.glyphs) return {};
  const QRectF b = fonts.glyphs->path(role).boundingRect();
  if (b.isEmpty()) return {};
  // Rounded, not widened: a sign drawn a pixel from its head must not meet
  // it.
  return {x + int(std::lround(b.left() * scale)), y + int(std::lround(b.top() * scale)),
          x + int(std::lround(b.right() * scale)) - 1, y + int(std::lround(b.bottom() * scale)) - 1};
}

TBox NoteHeadInk(const TNotationFonts& fonts, GlyphRole role, int x, int y, double scale) {
  const TBox box = GlyphInk(fonts, role, x, y, scale);
  if (box.Empty() || !IsStemmedNote(role)) return box;
  // A grace glyph is already composed small, so its head is measured with the grace scale instead
  // of the drawing scale.
  const double s = role == GlyphRole::GraceUp || role == GlyphRole::GraceDown ? kGraceScale : scale;
  const int headRight = x + int(std::ceil(fonts.glyphs->headWidth() * s)) - 1;
  // A head is two steps high, one each side of its centre. Cutting the glyph's box to these rows
  // and to the head's width drops the stem and flag.
  const int half = std::max(1, int(std::ceil(fonts.metrics.stepHeight * s)));
  return {box.left, std::max(box.top, y - half), std::min(box.right, headRight), std::min(box.bottom, y + half)};
}

TBox TMarkCanvas::BoxOf(const TDrawOp& op) const {
  switch (op.kind) {
    case TDrawOp::Glyph:
      return GlyphInk(fonts_, op.role, op.x0, op.y0, op.scale);
    case TDrawOp::Line: {
      // An even width puts its odd row above or to the left: 4 gives two rows before the centre
      // and one after, 3 gives one each side, and 1 gives the centre alone.
      const int half = std::max(0, op.width / 2);
      const int extra = std::max(0, op.width - 1 - half);
      const bool across = op.y0 == op.y1;
      const bool down = op.x0 == op.x1;
      TBox b{std::min(op.x0, op.x1), std::min(op.y0, op.y1), std::max(op.x0, op.x1), std::max(op.y0, op.y1)};
      // A horizontal line is thickened vertically only and a vertical one sideways only, so
      // neither grows past its ends. A slanted line or a single point is widened both ways.
      if (across || !down) b = {b.left, b.top - half, b.right, b.bottom + extra};
      if (down || !across) b = {b.left - half, b.top, b.right + extra, b.bottom};
      return b;
    }
    case TDrawOp::FillRect:
      return FromRect(op.rect);
    case TDrawOp::Polygon: {
      TBox b{op.corners[0].x(), op.corners[0].y(), op.corners[0].x(), op.corners[0].y()};
      for (const QPoint& c : op.corners) b = b.United({c.x(), c.y(), c.x(), c.y()});
      return b;
    }
    case TDrawOp::Arc: {
      // The half of the box the arc is drawn in: above its middle for an arc
      // over 0..180 degrees, below for 180..360.
      const QRect r = op.rect.normalized();
      const int mid = r.top() + r.height() / 2;
      const int pen = std::max(1, op.width);
      // An arc that crosses from one half to the other keeps the full box: a start of 90 with a
      // span of 180 ends at 270 and is neither upper nor lower.
      const bool upper = op.startDegrees % 360 < 180 && op.startDegrees % 360 + op.spanDegrees <= 180;
      const bool lower = op.startDegrees % 360 >= 180;
      TBox b = FromRect(r);
      if (upper) b.bottom = mid + pen / 2;
      else if (lower) b.top = mid - pen / 2;
      return b.Empty() ? b : TBox{b.left - pen / 2, b.top - pen / 2, b.right + pen / 2, b.bottom + pen / 2};
    }
    case TDrawOp::Text: {
      // The text's cell (ascent to descent over its advance): what a reader
      // keeps clear, not only the ink.
      if (op.text.isEmpty()) return {};
      const QFontMetrics& fm = Metrics(op.face);
      return FromRect(QRect(op.x0, op.y0 - fm.ascent(), fm.horizontalAdvance(op.text), fm.height()));
    }
    case TDrawOp::Clip:
    case TDrawOp::Unclip:
      return {};
  }
  return {};
}

void TMarkCanvas::Clear() {
  ops_.clear();
  marks_.Clear();
  opOfMark_.clear();
  moverOfOp_.clear();
}

void TMarkCanvas::Add(const TDrawOp& op) {
  const uint32_t index = uint32_t(ops_.size());
  ops_.push_back(op);
  const TPlaceKind kind = PlaceKindOf(op);
  TBox box = BoxOf(op);
  int32_t mover = -1;
  const auto record = [&](TPlaceKind k, const TBox& b) {
    if (b.Empty()) return;
    const size_t m = marks_.Add(k, b, op.column, 0);
    opOfMark_.push_back(index);
    // The first record made decides the move. For a stemmed note that is the head, so the whole
    // glyph follows its head and a move of the flag record alone is not painted.
    if (mover < 0) mover = int32_t(m);
  };
  if (kind == TPlaceKind::Head && op.kind == TDrawOp::Glyph && IsStemmedNote(op.role) && fonts_.glyphs && !box.Empty()) {
    // The head alone, and the stem with its flag beside it.
    const TBox head = NoteHeadInk(fonts_, op.role, op.x0, op.y0, op.scale);
    record(TPlaceKind::Head, head);
    if (StemDown(op.role)) record(TPlaceKind::Flag, {box.left, head.bottom + 1, box.right, box.bottom});
    else record(TPlaceKind::Flag, {box.left, box.top, box.right, head.top - 1});
  } else {
    record(kind, box);
    if (kind == TPlaceKind::Tie && op.kind == TDrawOp::Arc && op.otherSideDy != 0 && mover >= 0) {
      // Measures the tie as it would look on its other side, so that Resolve has both boxes to
      // choose from. Half a turn swaps the halves: a start of 200 becomes 20.
      TDrawOp flipped = op;
      flipped.rect.translate(0, op.otherSideDy);
      flipped.startDegrees = (op.startDegrees + 180) % 360;
      marks_.marks[size_t(mover)].other = BoxOf(flipped);
    }
  }
  moverOfOp_.push_back(mover);
}

void TMarkCanvas::Resolve(const TPlacementRules& rules) { ResolveMarks(marks_, rules); }

void TMarkCanvas::Replay(IStaffCanvas& to) const {
  for (size_t i = 0; i < ops_.size(); ++i) {
    const int32_t m = moverOfOp_[i];
    // Operations without ink, such as clips, have no record and pass unchanged, which keeps them
    // around the same drawing as before.
    if (m < 0) {
      to.Add(ops_[i]);
      continue;
    }
    const TPlacedMark& mark = marks_.marks[size_t(m)];
    // Works on a copy, so the stored operations keep their first positions and can be replayed
    // again.
    TDrawOp op = MovedOp(ops_[i], mark.dx, mark.dy);
    if (op.kind == TDrawOp::Arc && mark.otherSide) {
      op.rect.translate(0, op.otherSideDy);
      op.startDegrees = (op.startDegrees + 180) % 360;
      // The sign turns so that the distance leads back to the side the tie came from.
      op.otherSideDy = -op.otherSideDy;
    }
    // Moves only the left end; the right end of the arc stays where it was.
    if (mark.trim != 0 && op.kind == TDrawOp::Arc) op.rect.setLeft(op.rect.left() + mark.trim);
    to.Add(op);
  }
}
