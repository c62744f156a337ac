/*
 * Builds one outline per role from a music font, scaled to a pixel size and shifted so that a
 * caller only gives a left edge and a staff height. FindMusicFont supplies the face, the
 * constructor sizes it, and Compose measures the staff and the head before it places or builds
 * everything else from them. Forms without a code point, such as notes with the stem down, are put
 * together from those parts. The role functions turn duration and accidental codes into roles, and
 * give nothing for unknown codes.
 */
#include "notation/ui/NotationGlyphs.h"

#include "notation/EngraverRecords.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>

namespace {

using A = GlyphAnchor;
using R = GlyphRole;

// In role order.
constexpr TGlyphRoleInfo kRoles[kGlyphRoleCount] = {
    {R::NoteUpWhole, 0x77, 0x1D15D, A::StepCentre, "whole note"},
    {R::NoteUpHalf, 0x68, 0x1D15E, A::StepCentre, "half note, stem up"},
    {R::NoteUpQuarter, 0x71, 0x1D15F, A::StepCentre, "quarter note, stem up"},
    {R::NoteUpEighth, 0x65, 0x1D160, A::StepCentre, "eighth note, stem up"},
    {R::NoteUp16, 0x78, 0x1D161, A::StepCentre, "sixteenth note, stem up"},
    {R::NoteUp32, 0x72, 0x1D162, A::StepCentre, "32nd note, stem up"},
    {R::NoteUp64, 0xC7, 0x1D163, A::StepCentre, "64th note, stem up"},
    {R::NoteUp128, 0x8D, 0x1D164, A::StepCentre, "128th note, stem up"},
    {R::NoteDownWhole, 0x57, 0, A::StepCentre, "whole note (stem down form)"},
    {R::NoteDownHalf, 0x48, 0, A::StepCentre, "half note, stem down"},
    {R::NoteDownQuarter, 0x51, 0, A::StepCentre, "quarter note, stem down"},
    {R::NoteDownEighth, 0x45, 0, A::StepCentre, "eighth note, stem down"},
    {R::NoteDown16, 0x58, 0, A::StepCentre, "sixteenth note, stem down"},
    {R::NoteDown32, 0x52, 0, A::StepCentre, "32nd note, stem down"},
    {R::NoteDown64, 0xF0, 0, A::StepCentre, "64th note, stem down"},
    {R::NoteDown128, 0x82, 0, A::StepCentre, "128th note, stem down"},
    {R::HeadBlack, 0xD0, 0x1D158, A::StepCentre, "filled head"},
    {R::HeadHollow, 0xFB, 0x1D157, A::StepCentre, "open head"},
    {R::RestWhole, 0xB8, 0x1D13B, A::StaffBottomLine, "whole rest"},
    {R::RestHalf, 0xB8, 0x1D13C, A::StaffBottomLine, "half rest"},
    {R::RestQuarter, 0xCF, 0x1D13D, A::StaffBottomLine, "quarter rest"},
    {R::RestEighth, 0xE5, 0x1D13E, A::StaffBottomLine, "eighth rest"},
    {R::Rest16, 0xC6, 0x1D13F, A::StaffBottomLine, "sixteenth rest"},
    {R::Rest32, 0xA9, 0x1D140, A::StaffBottomLine, "32nd rest"},
    {R::Rest64, 0xF5, 0x1D141, A::StaffBottomLine, "64th rest"},
    {R::Rest128, 0xE6, 0x1D142, A::StaffBottomLine, "128th rest"},
    {R::Sharp, '#', 0x266F, A::StepCentre, "sharp"},
    {R::Flat, 'b', 0x266D, A::StepCentre, "flat"},
    {R::Natural, 0x6E, 0x266E, A::StepCentre, "natural"},
    {R::GraceSharp, 0x49, 0, A::StepCentre, "grace sharp"},
    {R::GraceFlat, 0x69, 0, A::StepCentre, "grace flat"},
    {R::GraceNatural, 0xEA, 0, A::StepCentre, "grace natural"},
    {R::Dot, '.', 0x1D16D, A::StepCentre, "augmentation dot"},
    {R::TrebleClef, '&', 0x1D11E, A::StaffBottomLine, "treble clef"},
    {R::BassClef, '?', 0x1D122, A::StaffBottomLine, "bass clef"},
    {R::Staff, '=', 0x1D11A, A::StaffBottomLine, "five-line staff"},
    {R::GraceUp, 0xAA, 0x1D194, A::StepCentre, "grace note, stem up"},
    {R::GraceDown, 0xEE, 0, A::StepCentre, "grace note, stem down"},
    {R::Ledger, '_', 0, A::StepCentre, "ledger line"},
    {R::DoubleSharp, 0xDC, 0x1D12A, A::StepCentre, "double sharp"},
    {R::GraceDoubleSharp, 0xDD, 0, A::StepCentre, "grace double sharp"},
};

// The stem and flags are used only as parts for the stem-down forms.
constexpr char32_t kCombiningStem = 0x1D165;
constexpr char32_t kCombiningFlag1 = 0x1D16E;  // .. 0x1D172 for five flags

}  // namespace

const TGlyphRoleInfo& GlyphInfo(GlyphRole role) {
  // The table is indexed by role, so its rows must stay in enum order. A role out of range gets
  // the first or last row.
  const int i = std::clamp(int(role), 0, kGlyphRoleCount - 1);
  return kRoles[i];
}

std::optional<GlyphRole> NoteRole(int durationCode, bool stemDown, bool grace) {
  // A grace note has one form per stem direction, whatever its duration.
  if (grace) return stemDown ? R::GraceDown : R::GraceUp;
  int index = -1;
  switch (durationCode) {
    case 1: index = 0; break;
    case 2: index = 1; break;
    case 4: index = 2; break;
    case 8: index = 3; break;
    case 16: index = 4; break;
    case 32: index = 5; break;
    case 64: index = 6; break;
    // Code 65, not 128, means a 128th; RestRole follows the same rule.
    case 65: index = 7; break;
    // Bare heads return at once because they have no stem direction.
    case kBlackHeadCode: return R::HeadBlack;
    case kHollowHeadCode: return R::HeadHollow;
    default: return std::nullopt;
  }
  // The stem-up roles start at 0 and the stem-down roles repeat their order. An eighth with its
  // stem down is 3 + 8 = 11, NoteDownEighth.
  return GlyphRole(index + (stemDown ? int(R::NoteDownWhole) : 0));
}

std::optional<GlyphRole> RestRole(int durationCode) {
  switch (durationCode) {
    case 1: return R::RestWhole;
    case 2: return R::RestHalf;
    case 4: return R::RestQuarter;
    case 8: return R::RestEighth;
    case 16: return R::Rest16;
    case 32: return R::Rest32;
    case 64: return R::Rest64;
    case 65: return R::Rest128;
    default: return std::nullopt;
  }
}

// The codes are not a count of semitones: 2 is a natural and 3 a double sharp. Any other value, 0
// included, gives no sign.
std::optional<GlyphRole> AccidentalRole(int direction, bool grace) {
  switch (direction) {
    case -1: return grace ? R::GraceFlat : R::Flat;
    case 1: return grace ? R::GraceSharp : R::Sharp;
    case 2: return grace ? R::GraceNatural : R::Natural;
    case 3: return grace ? R::GraceDoubleSharp : R::DoubleSharp;
    default: return std::nullopt;
  }
}

QRawFont FindMusicFont(const QString& family) {
  if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return {};
  QFont font(family);
  // Without merging, Qt cannot borrow signs from another font, so a sign the face lacks shows up
  // as missing.
  font.setStyleStrategy(QFont::NoFontMerging);
  QRawFont raw = QRawFont::fromFont(font);
  // The font Qt resolved is checked by name again, because matching may still end at a different
  // family.
  if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) return {};
  return raw;
}

QPainterPath NotationGlyphs::Glyph(char32_t cp) const {
  const QList<quint32> ids = font_.glyphIndexesForString(QString::fromUcs4(&cp, 1));
  // Index 0 is a font's "missing character" picture, so it counts as no glyph instead of being
  // drawn as a box.
  if (ids.isEmpty() || ids[0] == 0) return {};
  return font_.pathForGlyph(ids[0]);
}

NotationGlyphs::NotationGlyphs(const QRawFont& font, double pixelSize) : font_(font) {
  // The same range as MusicFontPixels returns, so a size from there is kept unchanged.
  size_ = std::clamp(pixelSize, 1.0, 2000.0);
  if (!font_.isValid()) return;
  // Set before Compose, since each outline and measure below is in pixels of this size.
  font_.setPixelSize(size_);
  ascent_ = font_.ascent();
  descent_ = font_.descent();
  Compose();
}

void NotationGlyphs::Compose() {
  // Every needed character is checked before anything is built, so a partly suitable font is
  // turned down at once. A code point of 0 marks a form that is made here.
  for (const TGlyphRoleInfo& info : kRoles)
    if (info.codePoint != 0 && !font_.supportsCharacter(info.codePoint)) return;
  for (char32_t cp = kCombiningStem; cp <= kCombiningStem; ++cp)
    if (!font_.supportsCharacter(cp)) return;
  for (char32_t cp = kCombiningFlag1; cp < kCombiningFlag1 + 5; ++cp)
    if (!font_.supportsCharacter(cp)) return;

  // The staff: its lines are the thinnest wide subpaths.
  const QPainterPath staff = Glyph(0x1D11A);
  const QRectF sb = staff.boundingRect();
  line_ = 0;
  for (const QPolygonF& poly : staff.toSubpathPolygons()) {
    const QRectF r = poly.boundingRect();
    // A line must be wider than half the staff, which leaves out small parts; the thinnest such
    // piece gives the thickness.
    if (r.width() > sb.width() / 2 && r.height() > 0 && (line_ == 0 || r.height() < line_)) line_ = r.height();
  }
  // If the lines cannot be told apart, for example because they form one outline, the thickness is
  // taken as a fiftieth of the staff's height.
  if (line_ <= 0 || line_ > sb.height() / 5) line_ = sb.height() / 50;
  staffHeight_ = sb.height();
  // The height runs from outer edge to outer edge, so one thickness comes off before dividing: 41
  // high with lines of 1 gives spaces of 10.
  space_ = (staffHeight_ - line_) / 4;
  const double bottomLine = sb.bottom() - line_ / 2;  // baseline y of the bottom line's centre

  auto put = [&](GlyphRole role, const QPainterPath& p, double dy) {
    // Moves the ink's left edge to x = 0 and the height dy to y = 0. Drawing at (x, y) then puts
    // that reference height exactly on y.
    paths_[size_t(role)] = p.translated(-p.boundingRect().left(), -dy);
  };
  put(R::Staff, staff, bottomLine);

  // Heads: their own centre. Accidentals keep their place beside the head
  // they were designed with (drawn at the same origin).
  const QPainterPath head = Glyph(0x1D158);
  const QRectF hb = head.boundingRect();
  headWidth_ = hb.width();
  const double headCentre = hb.center().y();
  put(R::HeadBlack, head, headCentre);
  put(R::HeadHollow, Glyph(0x1D157), Glyph(0x1D157).boundingRect().center().y());
  for (auto [role, cp] : {std::pair{R::Sharp, char32_t(0x266F)}, {R::Flat, char32_t(0x266D)},
                          {R::Natural, char32_t(0x266E)}})
    put(role, Glyph(cp), headCentre);
  // Scaling about the origin keeps the left edge and the step centre at 0, so small signs line up
  // like large ones. Each full-size path must exist before it is scaled.
  const QTransform graceScale = QTransform::fromScale(kGraceScale, kGraceScale);
  paths_[size_t(R::GraceSharp)] = graceScale.map(paths_[size_t(R::Sharp)]);
  paths_[size_t(R::GraceFlat)] = graceScale.map(paths_[size_t(R::Flat)]);
  {
    // The double sharp's own design sits on the step's centre.
    const QPainterPath x = Glyph(0x1D12A);
    put(R::DoubleSharp, x, x.boundingRect().center().y());
  }
  paths_[size_t(R::GraceNatural)] = graceScale.map(paths_[size_t(R::Natural)]);
  paths_[size_t(R::GraceDoubleSharp)] = graceScale.map(paths_[size_t(R::DoubleSharp)]);
  const QPainterPath dot = Glyph(0x1D16D);
  put(R::Dot, dot, dot.boundingRect().center().y());

  // Stem-up notes: the head is at the bottom of the glyph.
  const QPainterPath whole = Glyph(0x1D15D);
  put(R::NoteUpWhole, whole, whole.boundingRect().center().y());
  paths_[size_t(R::NoteDownWhole)] = paths_[size_t(R::NoteUpWhole)];
  std::array<double, 8> stemLength{};
  for (int i = 1; i < 8; ++i) {
    const QPainterPath note = Glyph(char32_t(0x1D15D + i));
    const QRectF nb = note.boundingRect();
    // The head is the lowest part, so its centre lies half a head above the bottom. A note from
    // -35 to 5 with a head 10 high has its centre at 0 and a stem length of 35.
    const double centre = nb.bottom() - hb.height() / 2;
    put(GlyphRole(int(R::NoteUpWhole) + i), note, centre);
    stemLength[size_t(i)] = centre - nb.top();
  }

  // Stem-down notes: the head, a stem down from its left side as long as the
  // stem-up form's (longer for more flags), the flags mirrored at its end.
  const double stemWidth = std::max(1.0, Glyph(kCombiningStem).boundingRect().width());
  const QTransform mirror = QTransform::fromScale(1, -1);
  for (int i = 1; i < 8; ++i) {
    // Only the half note has an open head. The heads must already be in place, with their centres
    // at y = 0 where the stem starts.
    QPainterPath p = paths_[size_t(i == 1 ? R::HeadHollow : R::HeadBlack)];
    QPainterPath stem;
    stem.addRect(QRectF(0, 0, stemWidth, stemLength[size_t(i)]));
    // A union, because two overlapping outlines in one path would cancel each other under the
    // default odd-even fill.
    p = p.united(stem);
    if (i >= 3) {
      // The eighth (i = 3) takes the first flag and the 128th (i = 7) the fifth.
      const QPainterPath flag = mirror.map(Glyph(kCombiningFlag1 + char32_t(i - 3)));
      const QRectF fb = flag.boundingRect();
      // The flipped flag's lowest point meets the stem's end, so the flag runs back up towards the
      // head.
      p.addPath(flag.translated(-fb.left(), stemLength[size_t(i)] - fb.bottom()));
    }
    paths_[size_t(int(R::NoteDownWhole) + i)] = p;
  }

  // Grace notes: the stem-down form is composed like the other stem-down
  // notes at grace size: a small head, a stem down from its left side, the
  // eighth's flag mirrored, and the slash across stem and flag.
  const QPainterPath grace = Glyph(0x1D194);
  const QRectF gb = grace.boundingRect();
  // The small head cannot be measured inside the finished grace glyph, so its height is worked out
  // from the full head.
  const double graceHead = hb.height() * kGraceScale;
  const double graceCentre = gb.bottom() - graceHead / 2;
  put(R::GraceUp, grace, graceCentre);
  {
    const QTransform small = QTransform::fromScale(kGraceScale, kGraceScale);
    const double length = graceCentre - gb.top();
    QPainterPath p = small.map(paths_[size_t(R::HeadBlack)]);
    QPainterPath stem;
    stem.addRect(QRectF(0, 0, stemWidth * kGraceScale, length));
    p = p.united(stem);
    const QPainterPath flag = mirror.map(small.map(Glyph(kCombiningFlag1)));
    const QRectF fb = flag.boundingRect();
    p.addPath(flag.translated(-fb.left(), length - fb.bottom()));
    QPainterPath slash;
    // The slash falls from left of the stem to the right: on a stem of 20 it goes from 9 to 17
    // below the head's centre.
    slash.moveTo(-0.35 * space_, length * 0.45);
    slash.lineTo(fb.width() * 0.9, length * 0.85);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(0.5, line_));
    // The stroke becomes a filled outline, because glyphs are painted with a brush and no pen,
    // where a bare line would not show.
    p = p.united(stroker.createStroke(slash));
    paths_[size_t(R::GraceDown)] = p;
  }

  // Staff-placed glyphs keep the font's placement on the staff; the whole and
  // half rests are drawn one space low there (hanging from and sitting on the
  // middle line is one line up in common engraving).
  put(R::TrebleClef, Glyph(0x1D11E), bottomLine);
  put(R::BassClef, Glyph(0x1D122), bottomLine);
  for (int i = 0; i < 8; ++i) {
    // A larger reference height lifts the path, so the whole and half rests move up by one space.
    const double lift = i < 2 ? space_ : 0;
    put(GlyphRole(int(R::RestWhole) + i), Glyph(char32_t(0x1D13B + i)), bottomLine + lift);
  }
  // put() aligns the ink's left edge; that is right for everything above.

  // The ledger line: a staff line of head width plus an extension each side.
  ledger_ = kLedgerExtensionSpaces * space_;
  QPainterPath ledger;
  // Centred on y = 0 but starting at x = 0, so it has to be drawn one extension left of the head.
  // A head of 12 with extensions of 3 gives a line of 18.
  ledger.addRect(QRectF(0, -line_ / 2, headWidth_ + 2 * ledger_, line_));
  paths_[size_t(R::Ledger)] = ledger;

  valid_ = true;
  // One empty outline makes the whole set unusable, so a new role needs its path composed above.
  for (const QPainterPath& p : paths_)
    if (p.isEmpty()) valid_ = false;
}
