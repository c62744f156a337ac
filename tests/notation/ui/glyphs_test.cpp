// The glyph layer over Noto Music: every role, the metric ratios, the
// reference points, and the sheet's metrics read back from its pixels.
#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <set>

#include "notation/ui/GlyphSheet.h"
#include "notation/ui/NotationGlyphs.h"

namespace {

const QRawFont& Music() {
  static const QRawFont font = FindMusicFont();
  return font;
}

// Darkness 0..1 of a pixel of the black-on-white sheet.
double Ink(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
  return 1.0 - qGray(image.pixel(x, y)) / 255.0;
}

// Ink-weighted centres of the dark runs of a column between two rows.
std::vector<double> RunCentres(const QImage& image, int x, int y0, int y1) {
  std::vector<double> centres;
  double sum = 0, weighted = 0;
  for (int y = y0; y <= y1 + 1; ++y) {
    const double ink = y <= y1 ? Ink(image, x, y) : 0;
    if (ink > 0.05) {
      sum += ink;
      weighted += ink * y;
    } else if (sum > 0) {
      centres.push_back(weighted / sum + 0.5);
      sum = weighted = 0;
    }
  }
  return centres;
}

}  // namespace

TEST(NotationGlyphs, EveryRoleHasAPathAtEverySize) {
  ASSERT_TRUE(Music().isValid()) << "Noto Music (fonts-noto-core) is not installed";
  // The music font's em at 10 %, 100 % and 1000 % of the screen size of a
  // 1024-pixel screen (Round(1024 / 14.7) = 70), and the cut ends.
  for (double size : {7.0, 70.0, 700.0, 0.0, 1e6}) {
    SCOPED_TRACE(size);
    NotationGlyphs g(Music(), size);
    ASSERT_TRUE(g.valid());
    EXPECT_GE(g.pixelSize(), 1.0);
    EXPECT_LE(g.pixelSize(), 2000.0);
    for (int r = 0; r < kGlyphRoleCount; ++r) {
      SCOPED_TRACE(GlyphInfo(GlyphRole(r)).name);
      EXPECT_FALSE(g.path(GlyphRole(r)).isEmpty());
      EXPECT_GT(g.width(GlyphRole(r)), 0);
    }
  }
}

TEST(NotationGlyphs, TheNamedRatiosAreTheFonts) {
  ASSERT_TRUE(Music().isValid());
  NotationGlyphs g(Music(), 1000);
  EXPECT_NEAR(g.staffHeight() / 1000, kNotoStaffHeightEm, 0.01);
  EXPECT_NEAR(g.headWidth() / 1000, kNotoBlackHeadWidthEm, 0.01);
  EXPECT_NEAR((g.ascent() + g.descent()) / 1000, kNotoAscentDescentEm, 0.01);
  EXPECT_NEAR(g.staffSpace() * 4 + g.lineThickness(), g.staffHeight(), 1e-6);
}

TEST(NotationGlyphs, ReferencePointsOfTheRoles) {
  ASSERT_TRUE(Music().isValid());
  NotationGlyphs g(Music(), 400);
  const double space = g.staffSpace();
  // The staff: bottom line's centre on y = 0, top line's four spaces up.
  const QRectF staff = g.path(GlyphRole::Staff).boundingRect();
  EXPECT_NEAR(staff.bottom(), g.lineThickness() / 2, 0.5);
  EXPECT_NEAR(staff.top(), -4 * space - g.lineThickness() / 2, 0.5);
  // Heads are centred on their step, about a space high, from x = 0.
  for (GlyphRole head : {GlyphRole::HeadBlack, GlyphRole::HeadHollow}) {
    const QRectF b = g.path(head).boundingRect();
    EXPECT_NEAR(b.center().y(), 0, 0.5);
    EXPECT_NEAR(b.height() / space, 1.0, 0.15);
    EXPECT_NEAR(b.left(), 0, 1e-6);
  }
  // Stem up: the head at the bottom, the stem three and a half spaces up;
  // stem down: the same length below, the head on top.
  for (int i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    const QRectF up = g.path(GlyphRole(int(GlyphRole::NoteUpWhole) + i)).boundingRect();
    const QRectF down = g.path(GlyphRole(int(GlyphRole::NoteDownWhole) + i)).boundingRect();
    EXPECT_NEAR(up.bottom(), g.path(GlyphRole::HeadBlack).boundingRect().bottom(), 0.05 * space);
    EXPECT_LT(up.top(), -3 * space);
    EXPECT_NEAR(down.top(), g.path(GlyphRole::HeadBlack).boundingRect().top(), 0.05 * space);
    EXPECT_GT(down.bottom(), 3 * space);
    EXPECT_NEAR(up.height(), down.height(), 0.5 * space);  // flags mirrored, not lost
  }
  // The flags are there: each value adds to the quarter's head and stem.
  for (int i = 3; i < 8; ++i)
    EXPECT_GT(g.path(GlyphRole(int(GlyphRole::NoteDownWhole) + i)).elementCount(),
              g.path(GlyphRole::NoteDownQuarter).elementCount());
  // Grace accidentals are the accidentals at 0.65.
  EXPECT_NEAR(g.width(GlyphRole::GraceSharp), kGraceScale * g.width(GlyphRole::Sharp), 0.01);
  // Ledger: head width plus the extension each side, a staff line thick.
  const QRectF ledger = g.path(GlyphRole::Ledger).boundingRect();
  EXPECT_NEAR(ledger.width(), g.headWidth() + 2 * g.ledgerExtension(), 1e-6);
  EXPECT_NEAR(ledger.height(), g.lineThickness(), 1e-6);
  // Rests stand inside the staff: between the bottom and top lines (the
  // 128th rest reaches past them as in every engraving).
  for (GlyphRole rest : {GlyphRole::RestWhole, GlyphRole::RestHalf, GlyphRole::RestQuarter, GlyphRole::RestEighth}) {
    const QRectF b = g.path(rest).boundingRect();
    EXPECT_GT(b.top(), -4 * space - 1);
    EXPECT_LT(b.bottom(), 1);
  }
  // The whole rest hangs from the fourth line, the half rest sits on the middle one.
  EXPECT_NEAR(g.path(GlyphRole::RestWhole).boundingRect().top(), -3 * space, 0.1 * space);
  EXPECT_NEAR(g.path(GlyphRole::RestHalf).boundingRect().bottom(), -2 * space, 0.1 * space);
}

TEST(NotationGlyphs, CodesAndRoles) {
  // Each role has its own entry; the Part's shared byte of the two rests is only a name.
  std::set<int> stemUpCodes;
  for (int r = 0; r < kGlyphRoleCount; ++r) EXPECT_EQ(int(GlyphInfo(GlyphRole(r)).role), r);
  EXPECT_EQ(GlyphInfo(GlyphRole::RestWhole).code, GlyphInfo(GlyphRole::RestHalf).code);
  EXPECT_NE(GlyphInfo(GlyphRole::RestWhole).codePoint, GlyphInfo(GlyphRole::RestHalf).codePoint);
  const struct { int code; bool down, grace; std::optional<GlyphRole> role; } kNotes[] = {
      {1, false, false, GlyphRole::NoteUpWhole}, {1, true, false, GlyphRole::NoteDownWhole},
      {4, true, false, GlyphRole::NoteDownQuarter}, {64, true, false, GlyphRole::NoteDown64},
      {65, false, false, GlyphRole::NoteUp128}, {100, true, false, GlyphRole::HeadBlack},
      {101, false, false, GlyphRole::HeadHollow}, {4, false, true, GlyphRole::GraceUp},
      {4, true, true, GlyphRole::GraceDown}, {3, false, false, std::nullopt}, {0, false, false, std::nullopt},
      {128, false, false, std::nullopt}};
  for (const auto& c : kNotes) EXPECT_EQ(NoteRole(c.code, c.down, c.grace), c.role) << c.code;
  EXPECT_EQ(RestRole(1), GlyphRole::RestWhole);
  EXPECT_EQ(RestRole(2), GlyphRole::RestHalf);
  EXPECT_EQ(RestRole(65), GlyphRole::Rest128);
  EXPECT_EQ(RestRole(100), std::nullopt);
  EXPECT_EQ(AccidentalRole(-1, true), GlyphRole::GraceFlat);
  EXPECT_EQ(AccidentalRole(2, false), GlyphRole::Natural);
  EXPECT_EQ(AccidentalRole(0, false), std::nullopt);
  EXPECT_EQ(AccidentalRole(3, false), GlyphRole::DoubleSharp);
  EXPECT_EQ(AccidentalRole(3, true), GlyphRole::GraceDoubleSharp);
  EXPECT_EQ(GlyphInfo(GlyphRole(200)).role, GlyphRole::GraceDoubleSharp);  // out of range: the last entry
}

TEST(NotationGlyphs, AMissingFaceIsNotSubstituted) {
  EXPECT_FALSE(FindMusicFont(QStringLiteral("No Such Music Face")).isValid());
  EXPECT_FALSE(NotationGlyphs(QRawFont(), 70).valid());
  // A text face has none of the music characters.
  const QRawFont text = FindMusicFont(QStringLiteral("Liberation Sans"));
  ASSERT_TRUE(text.isValid());
  EXPECT_FALSE(NotationGlyphs(text, 70).valid());
}

TEST(GlyphSheet, StaffLinesHeadsAndLedgersByPixel) {
  ASSERT_TRUE(Music().isValid());
  const TGlyphSheet sheet = RenderGlyphSheet(Music(), {24, 60, 160});
  ASSERT_FALSE(sheet.image.isNull());
  ASSERT_EQ(sheet.rows.size(), 3u);
  for (const TGlyphSheetRow& row : sheet.rows) {
    SCOPED_TRACE(row.pixelSize);
    // A column right of the ledger head crosses only the five lines.
    const int x = int(row.headX + 3 * row.headWidth);
    const std::vector<double> lines =
        RunCentres(sheet.image, x, int(row.staffBottomY - 5 * row.space), int(row.staffBottomY + row.space / 2));
    ASSERT_EQ(lines.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(lines[size_t(i + 1)] - lines[size_t(i)], row.space, 0.6);
    EXPECT_NEAR(lines[4], row.staffBottomY, 0.6);

    // The head on middle C: one space high (the ledger line runs through it).
    const int cx = int(row.headX + row.headWidth / 2);
    int top = int(row.headY), bottom = int(row.headY);
    while (Ink(sheet.image, cx, top - 1) > 0.5) --top;
    while (Ink(sheet.image, cx, bottom + 1) > 0.5) ++bottom;
    EXPECT_NEAR((bottom - top + 1) / row.space, 1.0, 0.2);
    EXPECT_NEAR((top + bottom + 1) / 2.0, row.headY, 1.0);

    // The ledger line: centred on the head, both ways.
    const int ly = int(row.headY);
    int left = int(row.headX), right = int(row.headX + row.headWidth);
    while (Ink(sheet.image, left - 1, ly) > 0.3) --left;
    while (Ink(sheet.image, right + 1, ly) > 0.3) ++right;
    EXPECT_GT(right - left + 1, row.headWidth + row.space * 0.5);
    EXPECT_NEAR((left + right + 1) / 2.0, row.headX + row.headWidth / 2, 1.0);
    const std::vector<double> ledger =
        RunCentres(sheet.image, left + 1, int(row.headY - row.space / 2), int(row.headY + row.space / 2));
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_NEAR(ledger[0], row.headY, 0.6);
  }
}
