/*
 * Turns drawing operations into marks, boxes with an exact outline where a box would claim too
 * much, and reports the pairs that overlap too far. TMarkReader::Read goes through the list once
 * in drawing order, because the note, tuplet or signature that owns a mark is told from the
 * operations just before it. FindCollisions then sweeps the marks from left to right and puts a
 * pair through CountedPair, Allowed and Overlap in turn. Collisions are indices into the vector of
 * marks, so TCollisionCounts::Add needs that same vector, unchanged. The tolerance comes from the
 * reader that made the marks, as both are in the drawing's pixels.
 */
#include "tools/collisions/Collisions.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "notation/ui/NotationFonts.h"

namespace {

using R = GlyphRole;

// Indexed by TMarkKind, so the order must follow the enum. A kind added without a name here leaves
// a null pointer at the end of the table, not a compile error.
const char* const kKindNames[kMarkKinds] = {
    "accidental", "key-sign", "rest", "tuplet-bracket", "tuplet-number", "bar-number", "time-number", "tie",
    "head",       "lyric",    "tab",  "staff-line",     "barline",       "stem",       "flag",        "beam",
    "dot",        "clef",     "chord",
};

// A hook counts as a full beam in the pair rules.
bool IsBeamTag(const std::string& tag) {
  return tag == "beam" || tag == "beam2" || tag == "beam3" || tag == "beam4+" || tag == "hook";
}

// What a note or a rest draws with it, right after it (DrawNoteGlyph,
// DrawRestGlyph): its dots, its sign, the marks of a bracketed note.
bool IsAttachment(const TDrawOp& op) {
  // "bracket" tags both a bracketed note's text and a tuplet's lines. The test for Text keeps a
  // tuplet's line from passing as part of the note before it.
  return op.tag == "dot" || op.tag == "accidental" || op.tag == "bracket-label" || op.tag == "tab" ||
         op.tag == "tab-label" || op.tag == "tab-gap" || (op.tag == "bracket" && op.kind == TDrawOp::Text);
}

// Stem direction of a note glyph with a stem: 1 up, -1 down, 0 none.
int StemOf(GlyphRole role) {
  // The range tests rely on the roles from half to 128th standing together in GlyphRole, for each
  // direction. A role outside them gives 0, and Parts then takes the whole glyph as one box.
  if (role >= R::NoteUpHalf && role <= R::NoteUp128) return 1;
  if (role >= R::NoteDownHalf && role <= R::NoteDown128) return -1;
  if (role == R::GraceUp) return 1;
  if (role == R::GraceDown) return -1;
  return 0;
}

// Cuts the path itself, not its box, so the result fits the ink inside `within`; null when there
// is none.
QRectF Bounds(const QPainterPath& path, const QRectF& within) {
  QPainterPath clip;
  clip.addRect(within);
  return path.intersected(clip).boundingRect();
}

// From the glyph's own units to the drawing: a left of 2 and a width of 10, placed at x 100 with
// scale 0.5, give 101 and 5. A part the glyph lacks stays null, and `add` in Read drops it.
QRectF Place(const QRectF& r, double x, double y, double scale) {
  if (r.isNull()) return {};
  return QRectF(x + r.left() * scale, y + r.top() * scale, r.width() * scale, r.height() * scale);
}

// Degrees run counter-clockwise from the right, as in QPainterPath::arcTo. The sine is subtracted
// because y grows downwards: 90 gives the middle of the top edge.
QPointF ArcPoint(const QRectF& box, double degrees) {
  const double a = degrees * M_PI / 180;
  return {box.center().x() + box.width() / 2 * std::cos(a), box.center().y() - box.height() / 2 * std::sin(a)};
}

// Two boxes overlap by more than the tolerance both ways, or, where one is
// thinner than twice the tolerance (a stem, a bar line), by more than half
// its thickness: a sign over the whole width of a bar line collides, a sign
// touching a head does not.
bool BoxesOverlap(const QRectF& a, const QRectF& b, double tolerance) {
  const double ox = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
  const double oy = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
  return ox > std::min(tolerance, 0.5 * std::min(a.width(), b.width())) &&
         oy > std::min(tolerance, 0.5 * std::min(a.height(), b.height()));
}

// A box pulled in as far as a shape must reach into it.
QRectF Shrunk(const QRectF& r, double tolerance) {
  // Half the allowance goes from each side, and no more than half the thickness in all, so a thin
  // box keeps a core. With a tolerance of 2, a width of 10 becomes 8 and a width of 2 becomes 1.
  const double dx = std::min(tolerance, 0.5 * r.width()) / 2, dy = std::min(tolerance, 0.5 * r.height()) / 2;
  return r.adjusted(dx, dy, -dx, -dy);
}

// The heads at a tie's ends (their boxes grown by the tolerance).
using THeadBoxes = std::vector<QRectF>;

// `tieHeads` is null unless exactly one of the two marks is a tie. An empty list is not the same
// as null: a tie with no head at its ends may still cross a bar line.
bool Allowed(const TMark& a, const TMark& b, const THeadBoxes* tieHeads, double tolerance) {
  if (a.owner >= 0 && a.owner == b.owner) return true;
  if (!tieHeads) return false;
  const TMark& other = a.kind == TMarkKind::Tie ? b : a;
  if (other.kind == TMarkKind::BarLine) return true;
  if (other.kind == TMarkKind::Head) {
    // Grown just as FindCollisions grows the heads it lists, so that comparing boxes finds this
    // head again. Change one and the other must follow.
    const QRectF grown = other.box.adjusted(-tolerance, -tolerance, tolerance, tolerance);
    return std::find(tieHeads->begin(), tieHeads->end(), grown) != tieHeads->end();
  }
  return false;
}

// Over the heads at its ends a tie may cross what is drawn there (the foot
// of their stems): only the rest of the other mark counts.
bool Overlap(const TMark& a, const TMark& b, const THeadBoxes* tieHeads, double tolerance) {
  // An empty shape means that the box is the ink. Box against box uses the tolerance on the
  // overlap, box against outline uses it to shrink the box.
  const bool as = !a.shape.isEmpty(), bs = !b.shape.isEmpty();
  if (!as && !bs) return BoxesOverlap(a.box, b.box, tolerance);
  // No tolerance here: a tie brings its margin along, as Read strokes its shape at half the pen.
  if (as && bs) return a.shape.intersects(b.shape);
  const TMark& s = as ? a : b;
  const TMark& box = as ? b : a;
  const QRectF r = Shrunk(box.box, tolerance);
  if (!r.isValid()) return false;
  if (!tieHeads || tieHeads->empty()) return s.shape.intersects(r);
  QPainterPath rest;
  rest.addRect(r);
  // Cuts the end heads out of the other mark's box. A stem's foot inside the head is then free,
  // while a tie that crosses the stem higher up still counts.
  for (const QRectF& h : *tieHeads) {
    if (!h.intersects(r)) continue;
    QPainterPath head;
    head.addRect(h);
    rest = rest.subtracted(head);
  }
  return s.shape.intersects(rest);
}

}  // namespace

// The clamp keeps a value outside the enum within the table; Count itself gets the last name.
const char* MarkKindName(TMarkKind kind) { return kKindNames[std::clamp(int(kind), 0, kMarkKinds - 1)]; }

// Keeps a reference to `fonts`, which must outlive the reader. Without a glyph layer the staff
// space is taken as two steps. A space of 25 pixels gives a tolerance of 2.5, one of 8 gives 1.
TMarkReader::TMarkReader(const TNotationFonts& fonts) : fonts_(fonts) {
  const double space = fonts.glyphs ? fonts.glyphs->staffSpace() : 2 * fonts.metrics.stepHeight;
  tolerance_ = std::max(1.0, space / 10);
}

// The boxes are in the path's own units, with the origin on the baseline; Place applies the scale.
// The returned reference stays good while later glyphs are added, since a std::map doesn't move
// its entries.
const TMarkReader::TGlyphParts& TMarkReader::Parts(GlyphRole role, double scale) {
  const auto key = std::make_pair(int(role), scale);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  TGlyphParts parts;
  // With no glyph layer the parts stay null, and Read makes no marks from glyphs.
  if (fonts_.glyphs) {
    const QPainterPath& path = fonts_.glyphs->path(role);
    const QRectF all = path.boundingRect();
    const int stem = StemOf(role);
    if (stem == 0) {
      parts.head = all;
    } else {
      // The head: the step's centre band, as wide and tall as a head of its
      // size. The stem: the column where the glyph leaves the head, within
      // the head's width (its right side going up, its left going down).
      // The flags: the rest (the font's flags hang down beside the stem,
      // an eighth's tip as low as the head).
      const bool grace = role == R::GraceUp || role == R::GraceDown;
      const bool hollow = role == R::NoteUpHalf || role == R::NoteDownHalf;
      // The head glyphs are full size, so the grace notes' measures are scaled down below to match
      // the head within the grace glyph.
      const QRectF head = fonts_.glyphs->path(hollow ? R::HeadHollow : R::HeadBlack).boundingRect();
      const double h = head.height() * (grace ? kGraceScale : 1), w = head.width() * (grace ? kGraceScale : 1);
      // A margin of a twentieth of the head, so that its outline and the stem's edges don't leave
      // slivers that would be taken for a flag.
      const double e = h * 0.05;
      const double wide = 4 * all.width() + 4 * h;
      const QRectF headArea(-e, -h / 2 - e, w + 2 * e, h + 2 * e);  // x 0: the head's left side
      parts.head = Bounds(path, headArea);
      // A thin band just beyond the head, where the stem's column is read. For a head 20 high and
      // a stem going up, headArea ends at -11 and the band runs from -17 to -11.
      const QRectF nearHead = stem > 0 ? QRectF(headArea.left(), -h / 2 - 0.35 * h, headArea.width(), 0.3 * h)
                                       : QRectF(headArea.left(), h / 2 + 0.05 * h, headArea.width(), 0.3 * h);
      const QRectF column = Bounds(path, nearHead);
      // All that lies beyond the head on the stem's side, wider than the glyph, so that its height
      // serves for the stem's strip.
      const QRectF away = stem > 0 ? QRectF(all.left() - wide, all.top() - 1, 3 * wide, headArea.top() - all.top() + 1)
                                   : QRectF(all.left() - wide, headArea.bottom(), 3 * wide, all.bottom() + 1 - headArea.bottom());
      QPainterPath taken;
      taken.addRect(headArea);
      if (!column.isNull()) {
        const QRectF strip(column.left() - e, away.top(), column.width() + 2 * e, away.height());
        parts.stem = Bounds(path, strip);
        taken.addRect(strip);
      }
      // What neither the head nor the stem's strip covers. A note without a flag leaves an empty
      // path and so a null box.
      parts.flag = path.subtracted(taken.simplified()).boundingRect();
    }
  }
  return glyphs_.emplace(key, parts).first->second;
}

// The box of the outlines with the text's origin at 0, 0, not its advance: blanks at the ends add
// nothing. Kept by face and text, so the reader must stay with one set of fonts.
QRectF TMarkReader::TextBox(TTextFace face, const QString& text) {
  const auto key = std::make_pair(int(face), text);
  auto it = texts_.find(key);
  if (it != texts_.end()) return it->second;
  QPainterPath path;
  path.addText(QPointF(0, 0), FaceFont(fonts_, face), text);
  return texts_.emplace(key, path.boundingRect()).first->second;
}

// Owners are indices of operations, and marks of equal owner don't collide. The state below
// carries the owner from one operation to the next, so the list must be whole and in drawing
// order.
std::vector<TMark> TMarkReader::Read(const std::vector<TDrawOp>& ops) {
  std::vector<TMark> marks;
  int note = -1;     // the last note or rest, while its attachments follow
  int tuplet = -1;   // the first line of the bracket being drawn
  int signature = -1;
  bool clipped = false;
  QRectF clip;
  // May add nothing: a mark outside the clip or a null box is dropped. A caller that goes on to
  // fill in marks.back() must check first that the mark is there.
  const auto add = [&](TMarkKind kind, const QRectF& box, int op, int owner, QPainterPath shape = {}) {
    QRectF b = box;
    if (clipped) {
      b = b.intersected(clip);
      if (b.isEmpty()) return;
    }
    if (b.isNull()) return;
    TMark m;
    m.kind = kind;
    m.box = b;
    m.shape = std::move(shape);
    m.op = op;
    m.owner = owner;
    marks.push_back(std::move(m));
  };
  for (int i = 0; i < int(ops.size()); ++i) {
    const TDrawOp& op = ops[size_t(i)];
    const bool attachment = IsAttachment(op);
    // Anything that isn't an attachment ends the note, so a sign drawn after a bar line, say, owns
    // itself.
    if (!attachment) note = -1;
    const bool bracketLine = op.kind == TDrawOp::Line && op.tag == "bracket";
    const bool tupletNumber = op.kind == TDrawOp::Text && op.tag == "tuplet";
    if (bracketLine && tuplet < 0) tuplet = i;
    // Taken before the reset below, so that the number right after the lines still gets their
    // owner: lines at 40 and 41 and a number at 42 all belong to 40.
    const int tupletOwner = tuplet;
    if (!bracketLine) tuplet = -1;
    const bool signPart = op.tag == "key" || op.tag == "time";
    // A change of tag starts a new signature: key signs at 10 to 12 and time numbers at 13 and 14
    // get the owners 10 and 13, and can collide with each other.
    if (signPart && (signature < 0 || ops[size_t(signature)].tag != op.tag)) signature = i;
    if (!signPart) signature = -1;

    switch (op.kind) {
      case TDrawOp::Glyph: {
        const TGlyphParts& p = Parts(op.role, op.scale);
        if (op.tag == "head") {
          // Set before the attachments come, which take this index as their owner.
          note = i;
          add(TMarkKind::Head, Place(p.head, op.x0, op.y0, op.scale), i, i);
          // If the head was clipped away, the last mark is an older one and must keep its y.
          if (!marks.empty() && marks.back().op == i) marks.back().y = op.y0;
          add(TMarkKind::Stem, Place(p.stem, op.x0, op.y0, op.scale), i, i);
          add(TMarkKind::Flag, Place(p.flag, op.x0, op.y0, op.scale), i, i);
        } else if (op.tag == "rest") {
          note = i;
          add(TMarkKind::Rest, Place(p.head, op.x0, op.y0, op.scale), i, i);
        } else if (op.tag == "accidental" || op.tag == "dot") {
          add(op.tag == "dot" ? TMarkKind::Dot : TMarkKind::Accidental, Place(p.head, op.x0, op.y0, op.scale), i,
              attachment && note >= 0 ? note : i);
        } else if (op.tag == "key") {
          add(TMarkKind::KeySign, Place(p.head, op.x0, op.y0, op.scale), i, signature);
        } else if (op.tag == "clef") {
          add(TMarkKind::Clef, Place(p.head, op.x0, op.y0, op.scale), i, i);
        }
        break;
      }
      case TDrawOp::Line: {
        TMarkKind kind;
        // Lines with other tags are left out, and so is a "staff" line that isn't level: StavesOf
        // needs level lines to build staves.
        if (op.tag == "barline") kind = TMarkKind::BarLine;
        else if (op.tag == "stem") kind = TMarkKind::Stem;
        else if (op.tag == "staff" && op.y0 == op.y1) kind = TMarkKind::StaffLine;
        else if (bracketLine) kind = TMarkKind::TupletBracket;
        else break;
        // A pen of width 0 still counts as one pixel, so the box doesn't vanish.
        const double w = std::max(1, op.width);
        // An upright or level line is exactly its box, so it gets no shape and is measured with
        // the tolerance. A bar line at x 200 from y 50 to 90 with a pen of 2 covers 199 to 201 by
        // 50 to 90.
        if (op.x0 == op.x1 || op.y0 == op.y1) {
          const QRectF r = op.x0 == op.x1
                               ? QRectF(op.x0 - w / 2, std::min(op.y0, op.y1), w, std::abs(op.y1 - op.y0))
                               : QRectF(std::min(op.x0, op.x1), op.y0 - w / 2, std::abs(op.x1 - op.x0), w);
          add(kind, r, i, bracketLine ? tupletOwner : i);
        } else {
          // The box of a slanted line holds much empty paper, so the stroked outline goes along as
          // its shape. Flat caps keep it from reaching past the ends.
          QPainterPath line;
          line.moveTo(op.x0, op.y0);
          line.lineTo(op.x1, op.y1);
          QPainterPathStroker stroker;
          stroker.setWidth(w);
          stroker.setCapStyle(Qt::FlatCap);
          const QPainterPath shape = stroker.createStroke(line).simplified();
          add(kind, shape.boundingRect(), i, bracketLine ? tupletOwner : i, shape);
        }
        break;
      }
      case TDrawOp::FillRect:
        if (IsBeamTag(op.tag)) add(TMarkKind::Beam, QRectF(op.rect), i, i);
        break;
      case TDrawOp::Polygon:
        if (IsBeamTag(op.tag)) {
          QPainterPath shape;
          QPolygonF corners;
          for (const QPoint& c : op.corners) corners << QPointF(c);
          shape.addPolygon(corners);
          // Closes the outline along its last side.
          shape.closeSubpath();
          add(TMarkKind::Beam, shape.boundingRect(), i, i, shape);
        }
        break;
      case TDrawOp::Arc: {
        if (op.tag != "tie") break;
        const QRectF r(op.rect);
        QPainterPath arc;
        arc.arcMoveTo(r, op.startDegrees);
        arc.arcTo(r, op.startDegrees, op.spanDegrees);
        // The box is measured at the full pen, the shape at half of it. With a pen of 4 the shape
        // is 2 wide, so a mark that reaches less than 1 into the edge of the tie is let off.
        QPainterPathStroker full, half;
        full.setWidth(std::max(1, op.width));
        half.setWidth(std::max(1, op.width) / 2.0);
        const QRectF box = full.createStroke(arc).boundingRect();
        const size_t before = marks.size();
        add(TMarkKind::Tie, box, i, i, half.createStroke(arc).simplified());
        if (marks.size() > before) {
          // FindCollisions looks for the heads of the tie at these two points.
          marks.back().ends = {ArcPoint(r, op.startDegrees), ArcPoint(r, op.startDegrees + op.spanDegrees)};
        }
        break;
      }
      case TDrawOp::Text: {
        TMarkKind kind;
        if (tupletNumber) kind = TMarkKind::TupletNumber;
        else if (op.tag == "bar-number") kind = TMarkKind::BarNumber;
        else if (op.tag == "time") kind = TMarkKind::TimeNumber;
        else if (op.tag == "chord") kind = TMarkKind::ChordSymbol;
        else if (op.tag == "lyric") kind = TMarkKind::Lyric;
        else if (op.tag == "tab") kind = TMarkKind::Tab;
        else break;
        if (kind == TMarkKind::Tab) {
          // A number with half a space's advance each side, as one box:
          // another number within it reads as one number with it.
          const double pad = std::max(1.0, QFontMetricsF(FaceFont(fonts_, op.face)).horizontalAdvance(QLatin1Char(' ')) / 2);
          add(kind, TextBox(op.face, op.text).translated(op.x0, op.y0).adjusted(-pad, 0, pad, 0), i,
              attachment && note >= 0 ? note : i);
          break;
        }
        // A number drawn right after a bracket's line belongs to that bracket; one without a
        // bracket owns itself. The words of one text share an owner and so don't collide with each
        // other.
        int owner = i;
        if (tupletNumber && i > 0 && ops[size_t(i - 1)].kind == TDrawOp::Line && ops[size_t(i - 1)].tag == "bracket")
          owner = tupletOwner >= 0 ? tupletOwner : i;
        if (kind == TMarkKind::TimeNumber) owner = signature;
        // A box for each word: the gaps between words are free.
        const QFontMetricsF fm(FaceFont(fonts_, op.face));
        // Two blanks in a row give an empty word, which is skipped: "la  la" yields words at 0 and
        // 4. The offset of a word is the advance of all the text before it, blanks included.
        for (qsizetype start = 0; start < op.text.size();) {
          qsizetype end = op.text.indexOf(QLatin1Char(' '), start);
          if (end < 0) end = op.text.size();
          if (end > start) {
            const double dx = start > 0 ? fm.horizontalAdvance(op.text.left(start)) : 0;
            add(kind, TextBox(op.face, op.text.mid(start, end - start)).translated(op.x0 + dx, op.y0), i, owner);
          }
          start = end + 1;
        }
        break;
      }
      case TDrawOp::Clip:
        // A new clip replaces the one before; they aren't nested, and Unclip lifts the clip
        // altogether.
        clipped = true;
        clip = QRectF(op.rect);
        break;
      case TDrawOp::Unclip:
        clipped = false;
        break;
    }
  }
  return marks;
}

// The order of the tests is part of the rules. Staff lines and tablature numbers are settled
// before IsChecked, or every accidental on a staff line would count.
bool CountedPair(const TMark& a, const TMark& b, int staffA, int staffB) {
  using K = TMarkKind;
  if (a.kind == K::StaffLine || b.kind == K::StaffLine) {
    const TMark& other = a.kind == K::StaffLine ? b : a;
    const int line = a.kind == K::StaffLine ? staffA : staffB, beam = a.kind == K::StaffLine ? staffB : staffA;
    // Both staves must be known: a beam over two staves (-2) or without a staff (-1) doesn't
    // count.
    if (other.kind == K::Beam) return beam >= 0 && line >= 0 && beam != line;
    return other.kind == K::TupletBracket || other.kind == K::Lyric;
  }
  if (a.kind == K::Tab || b.kind == K::Tab) return a.kind == b.kind;
  if (IsChecked(a.kind) || IsChecked(b.kind)) return true;
  // With heads 10 high and 12 wide, the centres must be less than 7 apart and the left sides less
  // than 7.2. A third, 10 apart, passes, and so does a second set 12 to the side.
  if (a.kind == K::Head && b.kind == K::Head)  // not a chord's third, nor a second (or unison) set beside
    return std::abs(a.y - b.y) < 0.7 * std::min(a.box.height(), b.box.height()) &&
           std::abs(a.box.left() - b.box.left()) < 0.6 * std::min(a.box.width(), b.box.width());
  if (a.kind == K::Lyric || b.kind == K::Lyric) {
    const K other = a.kind == K::Lyric ? b.kind : a.kind;
    return other == K::Lyric || other == K::Head || other == K::Beam || other == K::BarLine;
  }
  return false;
}

namespace {

// The staff of each staff line (five lines with the same ends, evenly
// spaced) and of each beam (the staff its stems' notes stand on: the stems'
// ends away from the beam; -2 for a beam over two staves), else -1.
std::vector<int> StavesOf(const std::vector<TMark>& marks, double tolerance) {
  // By index of the mark, as FindCollisions looks it up; marks other than staff lines and beams
  // keep -1.
  std::vector<int> staff(marks.size(), -1);
  std::vector<int> lines;
  for (int i = 0; i < int(marks.size()); ++i)
    if (marks[size_t(i)].kind == TMarkKind::StaffLine) lines.push_back(i);
  // Brings lines with the same ends together, from the top down, so the loop below need only
  // compare a line with the last staff.
  std::sort(lines.begin(), lines.end(), [&](int a, int b) {
    const QRectF &x = marks[size_t(a)].box, &y = marks[size_t(b)].box;
    if (std::abs(x.left() - y.left()) > 1) return x.left() < y.left();
    if (std::abs(x.right() - y.right()) > 1) return x.right() < y.right();
    return x.center().y() < y.center().y();
  });
  struct TStaff {
    QRectF span;
    int lines = 0;
    double gap = 0;
  };
  std::vector<TStaff> staves;
  for (int i : lines) {
    const QRectF& r = marks[size_t(i)].box;
    bool joined = false;
    if (!staves.empty()) {
      TStaff& s = staves.back();
      const double gap = r.center().y() - s.span.bottom();
      if (s.lines < 5 && std::abs(r.left() - s.span.left()) <= 1 && std::abs(r.right() - s.span.right()) <= 1 &&
          gap > 0 && (s.lines == 1 || gap < 1.5 * s.gap)) {
        s.gap = s.lines == 1 ? gap : s.gap;
        s.span.setBottom(r.center().y());
        ++s.lines;
        joined = true;
      }
    }
    if (!joined) staves.push_back({QRectF(r.left(), r.center().y(), r.width(), 0), 1, 0});
    staff[size_t(i)] = int(staves.size()) - 1;
  }
  if (staves.empty()) return staff;
  // By vertical distance, 0 within the staff, among the staves that reach across p's x; -1 if
  // there are none.
  const auto nearest = [&](QPointF p) {
    int best = -1;
    double distance = 0;
    for (int s = 0; s < int(staves.size()); ++s) {
      const QRectF& span = staves[size_t(s)].span;
      if (p.x() < span.left() - 1 || p.x() > span.right() + 1) continue;
      const double d = p.y() < span.top() ? span.top() - p.y() : p.y() > span.bottom() ? p.y() - span.bottom() : 0;
      if (best < 0 || d < distance) best = s, distance = d;
    }
    return best;
  };
  for (size_t b = 0; b < marks.size(); ++b) {
    if (marks[b].kind != TMarkKind::Beam) continue;
    // Grown, so that a stem that merely meets the beam's edge is still found.
    const QRectF beam = marks[b].box.adjusted(-tolerance, -tolerance, tolerance, tolerance);
    int found = -1;
    for (const TMark& stem : marks) {
      if (stem.kind != TMarkKind::Stem || !stem.box.intersects(beam)) continue;
      const double x = stem.box.center().x();
      // The stem's end nearer the beam's middle is the beam's; the other end is at the note, and
      // that one tells the staff.
      const bool beamAbove = std::abs(stem.box.top() - beam.center().y()) < std::abs(stem.box.bottom() - beam.center().y());
      const int s = nearest(QPointF(x, beamAbove ? stem.box.bottom() : stem.box.top()));
      if (s < 0) continue;
      // Once two staves have been found, -2 stays, since no staff equals it.
      if (found == -1) found = s;
      else if (found != s) found = -2;
    }
    staff[b] = found;
  }
  return staff;
}

}  // namespace

std::vector<TCollision> FindCollisions(const std::vector<TMark>& marks, double tolerance) {
  const std::vector<int> staff = StavesOf(marks, tolerance);
  std::vector<int> order(marks.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices and leaves the marks in place: collisions, `staff` and `tieHeads` all go by a
  // mark's own index.
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return marks[size_t(a)].box.left() < marks[size_t(b)].box.left(); });
  // The heads at each tie's ends.
  std::vector<THeadBoxes> tieHeads(marks.size());
  for (size_t t = 0; t < marks.size(); ++t) {
    if (marks[t].kind != TMarkKind::Tie) continue;
    for (const TMark& h : marks) {
      if (h.kind != TMarkKind::Head) continue;
      const QRectF grown = h.box.adjusted(-tolerance, -tolerance, tolerance, tolerance);
      // The grown box also catches a tie that ends just short of its head. In a chord, several
      // heads may match one end, and all are kept.
      if (grown.contains(marks[t].ends[0]) || grown.contains(marks[t].ends[1])) tieHeads[t].push_back(grown);
    }
  }
  std::vector<TCollision> found;
  for (size_t i = 0; i < order.size(); ++i) {
    const TMark& a = marks[size_t(order[i])];
    for (size_t j = i + 1; j < order.size(); ++j) {
      const TMark& b = marks[size_t(order[j])];
      // Later marks start no further left, so none of them can reach `a` any more.
      if (b.box.left() >= a.box.right()) break;
      if (!a.box.intersects(b.box)) continue;
      if (!CountedPair(a, b, staff[size_t(order[i])], staff[size_t(order[j])])) continue;
      // The heads at the ends of the pair's tie (none for two ties: they keep apart everywhere).
      const int tie = a.kind == TMarkKind::Tie ? order[i] : b.kind == TMarkKind::Tie ? order[j] : -1;
      // A pointer even when the tie has no heads, which tells Allowed that this pair has a tie.
      const THeadBoxes* heads = tie >= 0 && !(a.kind == TMarkKind::Tie && b.kind == TMarkKind::Tie) ? &tieHeads[size_t(tie)]
                                : nullptr;
      if (Allowed(a, b, heads, tolerance) || !Overlap(a, b, heads, tolerance)) continue;
      found.push_back({std::min(order[i], order[j]), std::max(order[i], order[j])});
    }
  }
  // Puts the result in the order of the marks, so that it doesn't hang on how the sweep ordered
  // equal left edges.
  std::sort(found.begin(), found.end(), [](const TCollision& x, const TCollision& y) {
    return x.a != y.a ? x.a < y.a : x.b < y.b;
  });
  return found;
}

// Puts the smaller kind first, so a pair lands in one cell whichever mark was drawn first. The
// indices in `found` aren't checked against `marks`.
void TCollisionCounts::Add(const std::vector<TMark>& marks, const std::vector<TCollision>& found) {
  for (const TCollision& c : found) {
    const int a = int(marks[size_t(c.a)].kind), b = int(marks[size_t(c.b)].kind);
    ++pairs[size_t(std::min(a, b))][size_t(std::max(a, b))];
  }
}

void TCollisionCounts::Add(const TCollisionCounts& other) {
  for (size_t a = 0; a < pairs.size(); ++a)
    for (size_t b = 0; b < pairs.size(); ++b) pairs[a][b] += other.pairs[a][b];
}

// Takes the kinds in either order, as the table is filled on one side of the diagonal.
int64_t TCollisionCounts::Pair(TMarkKind a, TMarkKind b) const {
  const int x = int(a), y = int(b);
  return pairs[size_t(std::min(x, y))][size_t(std::max(x, y))];
}

int64_t TCollisionCounts::OfKind(TMarkKind kind) const {
  const size_t k = size_t(kind);
  int64_t n = 0;
  // Down the column to the diagonal, then along the row. For kind 2 that is [0][2], [1][2],
  // [2][2], [2][3] and so on, with [2][2] taken once.
  for (size_t o = 0; o < pairs.size(); ++o) n += o < k ? pairs[o][k] : pairs[k][o];
  return n;
}

// Can sum the whole table because Add leaves the cells with a > b at zero.
int64_t TCollisionCounts::Total() const {
  int64_t n = 0;
  for (const auto& row : pairs)
    for (int64_t v : row) n += v;
  return n;
}
