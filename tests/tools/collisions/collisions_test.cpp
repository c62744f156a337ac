// The collision counter on small display lists made by hand, with the
// screen's real fonts: what counts as a collision and what engraving lets
// touch; how pairs add up by kind; that the marks it reads hold the ink the
// painter paints for each operation; and that the lines it reads of a file
// are what the notation window draws.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "notation/ui/NotationFonts.h"
#include "notation/ui/StaffCanvas.h"
#include "tools/collisions/CollisionCorpus.h"
#include "tools/collisions/Collisions.h"

namespace {

using K = TMarkKind;
using R = GlyphRole;

// The fonts are made once for the whole suite and shared through a static pointer, and the tests
// just read them. Each test builds its own recording canvas and mark reader, so no marks or
// operations carry over from one test to the next.
class CollisionsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TFontRequest r;
    r.device = {kDeviceScreen, 96, 96, 1280, 1024, 0};
    r.windowHeight = 800;
    fonts_ = new TNotationFonts;
    // Either failure leaves the pointer null instead of half-filled fonts, which is the one state
    // SetUp looks for.
    if (!CreateNotationFonts(r, *fonts_) || !fonts_->glyphs) {
      delete fonts_;
      fonts_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so the helpers below can
  // dereference fonts_ without a check of their own.
  void SetUp() override { ASSERT_NE(fonts_, nullptr) << "Noto Music (fonts-noto-core) is not installed"; }

  const NotationGlyphs& G() const { return *fonts_->glyphs; }
  // Canvas coordinates are whole pixels, so the width is rounded here once and the cases lay out
  // their marks in multiples of it.
  int Head() const { return int(std::lround(G().headWidth())); }
  double Space() const { return G().staffSpace(); }
  int Width(GlyphRole role) const { return int(std::lround(G().width(role))); }

  // The pairs found in a list, as (kind, kind) with the lower kind first.
  std::multiset<std::pair<K, K>> Found(const TRecordingCanvas& c) const {
    // The reader turns the operations into marks, and each collision holds two indices into that
    // same vector, so the marks must stay unchanged until the kinds have been looked up.
    TMarkReader reader(*fonts_);
    const std::vector<TMark> marks = reader.Read(c.ops());
    std::multiset<std::pair<K, K>> out;
    for (const TCollision& f : FindCollisions(marks, reader.Tolerance())) {
      const K a = marks[size_t(f.a)].kind, b = marks[size_t(f.b)].kind;
      // Ordering the two kinds makes the result independent of drawing order, so a wanted pair
      // must also be written with its lower kind first or it cannot match. The multiset keeps
      // repeats: two collisions of the same kinds do not equal one wanted pair.
      out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
  }

  // A tie from the head at x0 to the head at x1 (heads' left edges), heads
  // whose centres are at y, as the beat drawer draws one: over the heads
  // of stems going down, under those of stems going up.
  void Tie(TRecordingCanvas& c, int x0, int x1, int y, bool over = true) const {
    const double step = fonts_->metrics.stepHeight;
    // The arc starts 1.4 half-head widths in from the first head's left edge and stops as far
    // short of the right one's left edge. With a half width of 5 pixels that is 7 pixels at either
    // end.
    const int half = int(std::lround(fonts_->metrics.halfHeadWidth * 1.4));
    const int from = x0 + half, to = x1 - half, h = int(std::lround(1.5 * step));
    // The box is centred on arcY, and half of its ellipse is drawn. With a step of 4, h is 6: a
    // tie over the heads peaks at y - 4 - 6, which is y - 10, while one under them reaches down to
    // y + 6.
    const int arcY = over ? y - int(std::lround(step)) : y;
    c.Arc("tie", QRect(QPoint(from, arcY - h), QPoint(to, arcY + h)), over ? 0 : 180, 180, 1);
  }

  // Static because SetUpTestSuite runs before any fixture object exists.
  static TNotationFonts* fonts_;
};
TNotationFonts* CollisionsTest::fonts_ = nullptr;

using Pairs = std::multiset<std::pair<K, K>>;

// Each case a few operations in the order the drawing makes them; the
// pairs it must find, no more.
TEST_F(CollisionsTest, CountsWhatCollidesAndWhatEngravingLetsTouch) {
  const int y = 300, x = 200;
  const int hw = Head(), sharp = Width(R::Sharp);
  // The tolerance rounded up to whole pixels: an offset of t or more reaches past it, while t / 2
  // stays within it. For a tolerance of 1.2, t is 2 and t / 2 is 1.
  const int t = int(std::ceil(TMarkReader(*fonts_).Tolerance()));
  const int staffTop = y - int(2 * Space()), staffBottom = y + int(2 * Space());
  struct Case {
    const char* name;
    std::function<void(TRecordingCanvas&)> draw;
    Pairs want;
  };
  // The drawing functions capture the locals above by reference, so they have to run inside this
  // test, as the loop at its end does.
  const std::vector<Case> cases = {
      {"a sign over the head before it",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::HeadBlack, x, y);
         c.Glyph("head", R::HeadBlack, x + hw + sharp, y);
         // Drawn after both heads, the sign belongs to the second. With a head 12 wide and a sharp
         // 10 wide it covers 206 to 216, over the first head (200 to 212) and clear of its own at
         // 222.
         c.Glyph("accidental", R::Sharp, x + hw / 2, y);
       },
       {{K::Accidental, K::Head}}},
      {"a sign touching the head before it, within the tolerance",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::HeadBlack, x, y);
         c.Glyph("head", R::HeadBlack, x + hw + sharp + 4, y);
         // The sign begins t / 2 pixels inside the first head's right edge, an overlap small
         // enough to be let through.
         c.Glyph("accidental", R::Sharp, x + hw - t / 2, y);
       },
       {}},
      {"a sign on a bar line, a rest on a head",
       [&](TRecordingCanvas& c) {
         c.Line("barline", x, staffTop, x, staffBottom);
         c.Glyph("head", R::HeadBlack, x + 3 * hw, y);
         c.Glyph("accidental", R::Flat, x - Width(R::Flat) / 2, y);
         // The rest's y is two spaces below the head's, yet the pair is wanted: the glyph's ink
         // reaches up from its y as far as the head.
         c.Glyph("rest", R::RestQuarter, x + 3 * hw, staffBottom);
       },
       {{K::Accidental, K::BarLine}, {K::Rest, K::Head}}},
      {"a sign over the whole width of a thick bar line; another at its edge",
       [&](TRecordingCanvas& c) {
         c.Line("barline", x, staffTop, x, staffBottom, 2);
         // Starting one pixel left of the line's x, this sign covers both pixels of its width. The
         // one below starts one pixel right of its line's x and merely meets the edge, so just one
         // of the two is wanted.
         c.Glyph("accidental", R::Natural, x - 1, y);
         c.Line("barline", x + 10 * hw, staffTop, x + 10 * hw, staffBottom, 2);
         c.Glyph("accidental", R::Natural, x + 10 * hw + 1, y);
       },
       {{K::Accidental, K::BarLine}}},
      {"a stem through a sign of another note",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::HeadBlack, x, y);
         c.Glyph("accidental", R::Natural, x - Width(R::Natural) - 2, y);
         // The stem runs down the middle of the sign: for a natural 8 wide the sign covers 190 to
         // 198 and the stem stands at 194. It is not the stem of the sign's own note, so the pair
         // counts.
         c.Line("stem", x - Width(R::Natural) / 2 - 2, y - int(4 * Space()), x - Width(R::Natural) / 2 - 2, y + int(Space()));
       },
       {{K::Accidental, K::Stem}}},
      {"a note with its dots and sign, a beam over stems and heads: nothing checked collides",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::NoteUpEighth, x, y);
         c.Glyph("dot", R::Dot, x + hw + 2, y);
         c.Glyph("accidental", R::Sharp, x - sharp - 1, y);
         c.Glyph("head", R::HeadBlack, x + 3 * hw, y);
         c.Line("stem", x + 4 * hw, y, x + 4 * hw, y - int(3 * Space()));
         // The beam's top is level with the stem's end and its rectangle is hw + 10 high, so it
         // overlaps the stem by design. The empty list of wanted pairs holds that such an overlap
         // is not reported.
         c.FillRect("beam", QRect(x + 3 * hw - 4, y - int(3 * Space()), 2 * hw, hw + 10));
       },
       {}},
      {"a sign belongs to the note drawn before it: it may touch that note only",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::HeadBlack, x, y);
         c.Glyph("head", R::HeadBlack, x + hw / 2, y + int(Space()));
         // The sign lies across both heads but belongs to the second, which was drawn just before
         // it, so only its pair with the first counts. The heads themselves are a whole space
         // apart in height and make no pair.
         c.Glyph("accidental", R::Sharp, x + hw / 4, y + int(Space()));
       },
       {{K::Accidental, K::Head}}},
      {"a second's heads beside each other, a third's over each other; a head half over another",
       [&](TRecordingCanvas& c) {
         // Half a space is the distance of a second. The first three heads touch side by side or
         // one above the other, which is allowed; the last one is shifted by just half a head from
         // its neighbour, so their ink overlaps.
         const int half = int(std::lround(Space() / 2));
         c.Glyph("head", R::HeadBlack, x, y);
         c.Glyph("head", R::HeadBlack, x + hw, y - half);
         c.Glyph("head", R::HeadBlack, x, y - 2 * half);
         c.Glyph("head", R::HeadBlack, x + 6 * hw, y);
         c.Glyph("head", R::HeadBlack, x + 6 * hw + hw / 2, y - half);
       },
       {{K::Head, K::Head}}},
      {"a beam of the upper staff on the lower staff's top line; beams over their own staff's lines",
       [&](TRecordingCanvas& c) {
         // The staves' top lines are ten spaces apart, and with five lines to a staff the upper
         // one ends six spaces above the lower, so it takes a long stem to bring the two together.
         const int sp = int(std::lround(Space())), upper = y - 10 * sp, lower = y;
         for (int l = 0; l < 5; ++l) {
           c.Line("staff", 0, upper + l * sp, 30 * hw, upper + l * sp);
           c.Line("staff", 0, lower + l * sp, 30 * hw, lower + l * sp);
         }
         // Stems down from heads on the upper staff, the beam reaching the lower's top line.
         c.Glyph("head", R::HeadBlack, x, upper + 2 * sp);
         c.Glyph("head", R::HeadBlack, x + 2 * hw, upper + 2 * sp);
         c.Line("stem", x, upper + 2 * sp, x, lower + sp / 4);
         c.Line("stem", x + 2 * hw, upper + 2 * sp, x + 2 * hw, lower + sp / 4);
         // The beam straddles the lower staff's top line: with a space of 8 it runs from 2 pixels
         // above the line to 2 below. It counts because the beam's stems start at heads on the
         // other staff.
         c.FillRect("beam", QRect(x, lower - sp / 4, 2 * hw + 1, sp / 2));
         // Beams within their own staves, across its lines.
         c.Glyph("head", R::HeadBlack, x + 8 * hw, lower + 4 * sp);
         c.Glyph("head", R::HeadBlack, x + 10 * hw, lower + 4 * sp);
         c.Line("stem", x + 9 * hw, lower + 4 * sp, x + 9 * hw, lower + sp);
         c.Line("stem", x + 11 * hw, lower + 4 * sp, x + 11 * hw, lower + sp);
         // This beam lies on the lower staff's second line in the same way as the one above, but
         // its heads stand on that staff too, so nothing is counted. The last group repeats this
         // on the upper staff with stems going down.
         c.FillRect("beam", QRect(x + 9 * hw, lower + sp - sp / 4, 2 * hw + 1, sp / 2));
         c.Glyph("head", R::HeadBlack, x + 16 * hw, upper);
         c.Glyph("head", R::HeadBlack, x + 18 * hw, upper);
         c.Line("stem", x + 16 * hw, upper, x + 16 * hw, upper + 3 * sp);
         c.Line("stem", x + 18 * hw, upper, x + 18 * hw, upper + 3 * sp);
         c.FillRect("beam", QRect(x + 16 * hw, upper + 3 * sp - sp / 4, 2 * hw + 1, sp / 2));
       },
       {{K::StaffLine, K::Beam}}},
      {"a tuplet's bracket on a staff line; one clear over the staff",
       [&](TRecordingCanvas& c) {
         const int sp = int(std::lround(Space()));
         for (int l = 0; l < 5; ++l) c.Line("staff", 0, y + l * sp, 40 * hw, y + l * sp);
         // The first bracket runs exactly along the staff's second line, and the other lies two
         // spaces above the top line. Both are well within the staff lines' length, so height
         // alone decides.
         c.Line("bracket", x, y + sp, x + 4 * hw, y + sp);
         c.Line("bracket", x + 10 * hw, y - 2 * sp, x + 14 * hw, y - 2 * sp);
       },
       {{K::TupletBracket, K::StaffLine}}},
      {"a lyric on a lyric, on a head, on a beam, on a staff line and on a bar line; one clear",
       [&](TRecordingCanvas& c) {
         const int sp = int(std::lround(Space()));
         const QFontMetrics fm(FaceFont(*fonts_, TTextFace::Lyric));
         // The groups stand ten text widths apart, so a lyric can meet just the mark placed with
         // it and each wanted pair comes from one group.
         const int w = fm.horizontalAdvance(QStringLiteral("la"));
         c.Text("lyric", TTextFace::Lyric, x, y, QStringLiteral("la"));
         c.Text("lyric", TTextFace::Lyric, x + w / 2, y, QStringLiteral("la"));
         c.Text("lyric", TTextFace::Lyric, x + 10 * w, y, QStringLiteral("la"));
         // A third of the ascent above the text's y runs through the letters. The staff line
         // further down uses the same height, so that it crosses the ink and does not pass under
         // it.
         c.Glyph("head", R::HeadBlack, x + 10 * w, y - fm.ascent() / 3);
         c.Text("lyric", TTextFace::Lyric, x + 20 * w, y, QStringLiteral("la"));
         c.FillRect("beam", QRect(x + 20 * w, y - fm.ascent() / 2, w, sp / 2));
         c.Text("lyric", TTextFace::Lyric, x + 30 * w, y, QStringLiteral("la"));
         // The line reaches from 29 to 32 widths, past both ends of the lyric at 30 but short of
         // its neighbours at 20 and 40.
         c.Line("staff", x + 29 * w, y - fm.ascent() / 3, x + 32 * w, y - fm.ascent() / 3);
         c.Text("lyric", TTextFace::Lyric, x + 40 * w, y, QStringLiteral("la"));
         c.Line("barline", x + 40 * w + w / 2, y - 3 * sp, x + 40 * w + w / 2, y + sp);
         c.Text("lyric", TTextFace::Lyric, x + 50 * w, y, QStringLiteral("la"));
       },
       {{K::Lyric, K::Lyric}, {K::Head, K::Lyric}, {K::Lyric, K::Beam}, {K::Lyric, K::StaffLine},
        {K::Lyric, K::BarLine}}},
      {"tablature numbers run together (13 and 12 read 1312); apart by a gap; on strings above each other",
       [&](TRecordingCanvas& c) {
         const QFontMetrics fm(FaceFont(*fonts_, TTextFace::TabNumber));
         const int w = fm.horizontalAdvance(QStringLiteral("13")), gap = fm.horizontalAdvance(QLatin1Char(' '));
         c.Text("tab", TTextFace::TabNumber, x, y, QStringLiteral("13"));
         // The second number begins exactly where the first one's advance ends. Tablature numbers
         // count as colliding when set end to end like this, since they read as one number; a
         // space's width between them, as in the next pair, is enough to part them.
         c.Text("tab", TTextFace::TabNumber, x + w, y, QStringLiteral("12"));
         c.Text("tab", TTextFace::TabNumber, x + 10 * w, y, QStringLiteral("13"));
         c.Text("tab", TTextFace::TabNumber, x + 11 * w + gap, y, QStringLiteral("12"));
         c.Text("tab", TTextFace::TabNumber, x + 20 * w, y, QStringLiteral("3"));
         c.Text("tab", TTextFace::TabNumber, x + 20 * w, y + int(1.1 * Space()), QStringLiteral("5"));
       },
       {{K::Tab, K::Tab}}},
      {"a tie between its two heads, over a bar line",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::NoteUpHalf, x, y);
         c.Line("barline", x + 3 * hw, staffTop, x + 3 * hw, staffBottom);
         c.Glyph("head", R::NoteUpQuarter, x + 6 * hw, y);
         // Both notes have their stems up, so the tie passes under the heads. It crosses the bar
         // line halfway, and neither that nor its nearness to the two heads it joins is a
         // collision.
         Tie(c, x, x + 6 * hw, y, false);
       },
       {}},
      {"a tie through a head between its ends",
       [&](TRecordingCanvas& c) {
         c.Glyph("head", R::HeadBlack, x, y);
         // This head stands a space higher than the tied ones and begins at the middle of the tie,
         // where the arc is near its peak, so the curve runs through its ink.
         c.Glyph("head", R::HeadBlack, x + 3 * hw, y - int(Space()));
         c.Glyph("head", R::HeadBlack, x + 6 * hw, y);
         Tie(c, x, x + 6 * hw, y);
       },
       {{K::Tie, K::Head}}},
      {"a head under a long tie, clear of its arc though inside the arc's box",
       [&](TRecordingCanvas& c) {
         const double step = fonts_->metrics.stepHeight;
         c.Glyph("head", R::HeadBlack, x, y);
         c.Glyph("head", R::HeadBlack, x + 20 * hw, y);
         Tie(c, x, x + 20 * hw, y);
         // The arc's top is 2.5 steps over y; the head's top a few pixels under it.
         c.Glyph("head", R::HeadBlack, x + 10 * hw, y - int(std::lround(1.5 * step)) + 3 + t);
       },
       {}},
      {"a tuplet's bracket and number together; a tie under the bracket; a bar number on the number",
       [&](TRecordingCanvas& c) {
         const int ly = y - int(4 * Space());
         // One bracket is four lines: two pieces with a gap for the number and a hook at each end.
         // Hooks and pieces meet at the corners and the number sits in the gap, and none of this
         // may count as a collision.
         c.Line("bracket", x, ly, x + 2 * hw, ly);
         c.Line("bracket", x + 3 * hw, ly, x + 5 * hw, ly);
         c.Line("bracket", x, ly + hw, x, ly);
         c.Line("bracket", x + 5 * hw, ly + hw, x + 5 * hw, ly);
         c.Text("tuplet", TTextFace::TupletNumber, x + 2 * hw, ly + 4, QStringLiteral("3"));
         // The arc is the upper half of an ellipse centred 6 below the bracket with a half height
         // of 10. It meets the bracket's height at about 3.4 and 6.6 head widths from x. The right
         // piece ends at 5, so it is crossed once, and the arc passes 4 pixels over the hook.
         c.Arc("tie", QRect(x + 3 * hw, ly - 4, 4 * hw, 20), 0, 180, 1);
         c.Text("bar-number", TTextFace::BarNumber, x + 2 * hw, ly + 4, QStringLiteral("1"));
       },
       {{K::TupletBracket, K::Tie}, {K::TupletNumber, K::BarNumber}}},
      {"a sign right of a stem-up eighth, under its flag though inside the glyph's box",
       [&](TRecordingCanvas& c) {
         // Under the flag's lowest ink by more than the tolerance.
         QPainterPath right;
         // Cutting the glyph's path to the part right of the head leaves the flag, whose lowest
         // point is then measured from the real outline and not assumed.
         right.addRect(QRectF(hw + 1, -1000, 1000, 2000));
         const double flagBottom = G().path(R::NoteUpEighth).intersected(right).boundingRect().bottom();
         const double signTop = G().path(R::Sharp).boundingRect().top();
         c.Glyph("head", R::NoteUpEighth, x, y);
         c.Glyph("head", R::HeadBlack, x + hw + sharp + 4, y);
         // Path coordinates grow downwards from the glyph's origin. With a flag bottom of -6 and a
         // sign top of -9 the shift is 3 + t + 1, which puts the sign's top t + 1 pixels below the
         // flag. The head drawn before it is the sign's own.
         c.Glyph("accidental", R::Sharp, x + hw + 2, y + int(std::ceil(flagBottom - signTop)) + t + 1);
       },
       {}},
      {"a sign in a flag",
       [&](TRecordingCanvas& c) {
         const QRectF note = G().path(R::NoteUpEighth).boundingRect();
         c.Glyph("head", R::NoteUpEighth, x, y);
         c.Glyph("head", R::HeadBlack, x + 5 * hw, y);
         // The glyph's top is the tip of its stem, and two spaces below it the flag is beside the
         // stem. Starting one pixel right of the head's width keeps the sign off the stem, so the
         // wanted kind is the flag.
         c.Glyph("accidental", R::Sharp, x + hw + 1, y + int(note.top() + 2 * Space()));
       },
       {{K::Accidental, K::Flag}}},
      {"a sign cut off by the drawing's clip; the same drawn outside it",
       [&](TRecordingCanvas& c) {
         c.Line("barline", x, staffTop, x, staffBottom);
         // The clip opens one head width right of the bar line, so the sign centred on that line
         // lies outside it and leaves no ink. After the clip is lifted the same arrangement
         // counts, which gives the one wanted pair.
         c.ClipTo(QRect(x + hw, -100000, 200000, 200000));
         c.Glyph("accidental", R::Sharp, x - sharp / 2, y);
         c.Unclip();
         c.Line("barline", x + 10 * hw, staffTop, x + 10 * hw, staffBottom);
         c.Glyph("accidental", R::Sharp, x + 10 * hw - sharp / 2, y);
       },
       {{K::Accidental, K::BarLine}}},
      {"a sign in the gap between two words of a lyric; another on a word",
       [&](TRecordingCanvas& c) {
         const QFontMetrics fm(FaceFont(*fonts_, TTextFace::Lyric));
         // Twenty spaces make a gap wider than the sign. A single box around the whole text would
         // cover the gap and report the first sign as well, so this case needs each word to be
         // read as a mark of its own.
         const QString text = QStringLiteral("So") + QString(20, QLatin1Char(' ')) + QStringLiteral("journ");
         c.Text("lyric", TTextFace::Lyric, x, y, text);
         c.Glyph("accidental", R::Sharp, x + fm.horizontalAdvance(QStringLiteral("So")) + 3 * sharp / 2, y);
         c.Glyph("accidental", R::Sharp, x, y);
       },
       {{K::Accidental, K::Lyric}}},
      {"a key signature's signs and a time signature's numbers stacked, two ties crossing",
       [&](TRecordingCanvas& c) {
         c.Glyph("key", R::Sharp, x, y);
         c.Glyph("key", R::Sharp, x + sharp / 2, y + int(Space() / 2));  // one signature: not checked inside
         c.Text("time", TTextFace::Digits, x + 4 * hw, y, QStringLiteral("6"));
         // The lower number is a mere 6 pixels below the upper one, so the two overlap; numbers of
         // one time signature are not checked against each other.
         c.Text("time", TTextFace::Digits, x + 4 * hw, y + 6, QStringLiteral("8"));
         // This arc rises from y + 15 to y, and the next one dips from y + 5 to y + 20. The curves
         // cross once on each side, yet the two marks make a single pair.
         c.Arc("tie", QRect(x + 8 * hw, y, 6 * hw, 30), 0, 180, 1);
         c.Arc("tie", QRect(x + 8 * hw, y - 10, 6 * hw, 30), 180, 180, 1);
       },
       {{K::Tie, K::Tie}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TRecordingCanvas c;
    k.draw(c);
    // Equality is exact, so an extra pair fails a case as surely as a missing one. A failed case
    // does not stop those after it.
    EXPECT_EQ(Found(c), k.want);
  }
}

// A pair counts once, in the row of both its kinds; counts of lists add up.
TEST_F(CollisionsTest, APairCountsOnceUnderEachOfItsKinds) {
  const int y = 300, hw = Head();
  TRecordingCanvas c;
  c.Glyph("head", R::HeadBlack, 100, y);
  c.Glyph("head", R::HeadBlack, 100 + 3 * hw, y);
  // Drawn after the second head, the sign belongs to that one, so its overlap with the first head
  // counts.
  c.Glyph("accidental", R::Sharp, 100 + hw / 2, y);   // sign on the head before it
  c.Glyph("rest", R::Rest16, 100 + hw / 2, y + int(2 * Space()));  // rest on the head and the sign
  TMarkReader reader(*fonts_);
  const std::vector<TMark> marks = reader.Read(c.ops());
  const std::vector<TCollision> found = FindCollisions(marks, reader.Tolerance());
  TCollisionCounts counts;
  counts.Add(marks, found);
  EXPECT_EQ(counts.Pair(K::Accidental, K::Head), 1);
  // The kinds are asked for here in the opposite order to the line above, higher kind first;
  // either order must find the same count.
  EXPECT_EQ(counts.Pair(K::Head, K::Rest), 1);
  EXPECT_EQ(counts.Pair(K::Rest, K::Accidental), 1);
  // Sign, rest and first head each collide with the other two, so each kind is in two pairs. The
  // second head touches nothing and adds none.
  EXPECT_EQ(counts.OfKind(K::Accidental), 2);
  EXPECT_EQ(counts.OfKind(K::Rest), 2);
  EXPECT_EQ(counts.OfKind(K::Head), 2);
  // The three counts above sum to 6 because a pair appears under both of its kinds; the total
  // counts each pair once, hence 3.
  EXPECT_EQ(counts.Total(), 3);
  TCollisionCounts twice = counts;
  // Adding another set of counts sums the pairs, 3 + 3, and the kinds, 2 + 2. A kind that had no
  // pair stays at zero.
  twice.Add(counts);
  EXPECT_EQ(twice.Total(), 6);
  EXPECT_EQ(twice.OfKind(K::Rest), 4);
  EXPECT_EQ(twice.OfKind(K::Tie), 0);
}

// Each operation the notation draws, painted alone by the painter canvas:
// its ink lies in the boxes of its marks, which hug it (a box no more than
// a pixel or two past the ink on any side), so a collision of boxes is one
// of ink within the boxes' slack. Note glyphs read as head, stem and flag.
TEST_F(CollisionsTest, MarksHoldTheInkThePainterPaints) {
  const int x = 120, y = 150;
  // The functions run after the loops that make them have ended, so they must copy the role; a
  // reference to the loop variable would dangle.
  std::vector<std::function<void(TRecordingCanvas&)>> ops;
  for (R role : {R::NoteUpWhole, R::NoteUpHalf, R::NoteUpQuarter, R::NoteUpEighth, R::NoteUp16, R::NoteUp32, R::NoteUp128,
                 R::NoteDownHalf, R::NoteDownQuarter, R::NoteDownEighth, R::NoteDown32, R::HeadBlack, R::HeadHollow,
                 R::GraceUp, R::GraceDown})
    ops.push_back([=](TRecordingCanvas& c) { c.Glyph("head", role, x, y); });
  ops.push_back([=](TRecordingCanvas& c) { c.Glyph("head", R::HeadBlack, x, y, TInk::Black, kGraceScale); });
  for (R role : {R::RestWhole, R::RestHalf, R::RestQuarter, R::RestEighth, R::Rest16, R::Rest32, R::Rest128})
    ops.push_back([=](TRecordingCanvas& c) { c.Glyph("rest", role, x, y); });
  for (R role : {R::Sharp, R::Flat, R::Natural, R::DoubleSharp, R::GraceSharp, R::GraceFlat})
    ops.push_back([=](TRecordingCanvas& c) { c.Glyph("accidental", role, x, y); });
  ops.push_back([=](TRecordingCanvas& c) { c.Glyph("key", R::Flat, x, y); });
  ops.push_back([=](TRecordingCanvas& c) { c.Glyph("dot", R::Dot, x, y); });
  ops.push_back([=](TRecordingCanvas& c) { c.Glyph("clef", R::TrebleClef, x, y); });
  ops.push_back([=](TRecordingCanvas& c) { c.Line("barline", x, y - 40, x, y + 40, 1); });
  ops.push_back([=](TRecordingCanvas& c) { c.Line("stem", x, y - 40, x, y, 3); });
  ops.push_back([=](TRecordingCanvas& c) { c.Line("bracket", x, y, x + 60, y, 1); });
  ops.push_back([=](TRecordingCanvas& c) { c.FillRect("beam", QRect(x, y, 50, 5)); });
  ops.push_back([=](TRecordingCanvas& c) { c.Polygon("beam2", {QPoint(x, y), QPoint(x + 60, y - 20), QPoint(x + 60, y - 15), QPoint(x, y + 5)}); });
  ops.push_back([=](TRecordingCanvas& c) { c.Arc("tie", QRect(x, y, 80, 24), 0, 180, 1); });
  ops.push_back([=](TRecordingCanvas& c) { c.Arc("tie", QRect(x, y, 30, 24), 180, 180, 2); });
  ops.push_back([=](TRecordingCanvas& c) { c.Text("tuplet", TTextFace::TupletNumber, x, y, QStringLiteral("3")); });
  ops.push_back([=](TRecordingCanvas& c) { c.Text("bar-number", TTextFace::BarNumber, x, y, QStringLiteral("128")); });
  ops.push_back([=](TRecordingCanvas& c) { c.Text("time", TTextFace::Digits, x, y, QStringLiteral("12")); });
  ops.push_back([=](TRecordingCanvas& c) { c.Text("chord", TTextFace::Chord, x, y, QStringLiteral("Gm7")); });
  ops.push_back([=](TRecordingCanvas& c) { c.Text("lyric", TTextFace::Lyric, x, y, QStringLiteral("Sojourn")); });
  // A hyphen, a double space and a comma that hangs below the letters test how a text is split
  // into marks and how deep their boxes reach.
  ops.push_back([=](TRecordingCanvas& c) { c.Text("lyric", TTextFace::Lyric, x, y, QStringLiteral("Ka-na a  rin,")); });

  TMarkReader reader(*fonts_);
  for (size_t i = 0; i < ops.size(); ++i) {
    TRecordingCanvas c;
    ops[i](c);
    SCOPED_TRACE(c.ops().front().tag + " " + std::to_string(i));
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image's pixels are read.
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing, true);
      TPainterCanvas painter(p, *fonts_);
      // The picture and the marks come from the same recorded operations, so any difference
      // between them lies in how the reader places its boxes.
      for (const TDrawOp& op : c.ops()) painter.Add(op);
    }
    const std::vector<TMark> marks = reader.Read(c.ops());
    ASSERT_FALSE(marks.empty());
    QRectF all;
    for (const TMark& m : marks) all = all.isNull() ? m.box : all.united(m.box);
    // Every dark pixel lies in a mark's box, grown by a pixel for the
    // edges' antialiasing; the boxes reach no further than the ink.
    QRect ink;
    int outside = 0;
    for (int py = 0; py < image.height(); ++py)
      for (int px = 0; px < image.width(); ++px) {
        // Pixels of grey 251 to 255 pass as paper, which leaves out the faintest trace of
        // antialiased edges.
        if (qGray(image.pixel(px, py)) > 250) continue;
        ink |= QRect(px, py, 1, 1);
        const QRectF pixel(px, py, 1, 1);
        const bool held = std::any_of(marks.begin(), marks.end(), [&](const TMark& m) {
          return m.box.adjusted(-1, -1, 1, 1).intersects(pixel);
        });
        if (!held) ++outside;
      }
    // Without ink the count of pixels outside the boxes would be zero and prove nothing.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_EQ(outside, 0);
    // One-sided on purpose: a box that starts inside the ink gives a negative difference here and
    // is caught by the outside count instead. This limits how far a box may reach beyond the ink.
    EXPECT_LE(ink.left() - all.left(), 1.5);
    EXPECT_LE(ink.top() - all.top(), 1.5);
    // QRect::right() is the index of the last column, so the ink's edge is one further. If the
    // last dark column is 130 the edge is 131, and the boxes may reach to 132.5.
    EXPECT_LE(all.right() - (ink.right() + 1), 1.5);
    EXPECT_LE(all.bottom() - (ink.bottom() + 1), 1.5);
  }
}

// A tune through abc2midi, walked as the corpus test walks it: each screen
// line's display list, painted again, is the window's own picture of the
// line (below the cursor band), and the lines reach the tune's last bar.
// The first line opens with a tied chord: the window draws that line more
// than once, and a line of the tool's own, drawing it once, tied it
// otherwise than the window shows it.
TEST_F(CollisionsTest, TheLinesReadOfAFileAreWhatTheWindowDraws) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString abc = dir.filePath("tune.abc"), mid = dir.filePath("tune.mid");
  {
    // The block closes the file, and so flushes it, before abc2midi opens it.
    QFile f(abc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("X:1\nT:Walk\nM:4/4\nL:1/16\nQ:1/4=100\nK:D\n"
            "[CEG]4- [C3/E3/G3/]D/ E4 ^F4 | F16- | F4 _B4 [^Ace]8 | (3B2A2G2 z2 d8 |\n"
            "K:Eb\n E4 =E4 G4 B4 | [Ace]16 | (3c2d2e2 (3f2g2a2 b8 | e16 |]\n");
  }
  QProcess p;
  p.start("abc2midi", {abc, "1", "-o", mid});
  // Only a converter that cannot be started skips the test; one that starts but does not finish,
  // or leaves no file, fails it.
  if (!p.waitForStarted()) GTEST_SKIP() << "abc2midi is not installed";
  ASSERT_TRUE(p.waitForFinished());
  ASSERT_TRUE(QFile::exists(mid));

  TCorpusOptions options;
  options.print = false;
  options.pictures = true;
  int lines = 0, differing = 0, heads = 0;
  std::set<QString> barNumbers;
  std::string why;
  ASSERT_TRUE(DrawFile(mid.toStdString(), options, [&](const TDrawing& d) {
    ++lines;
    // A fatal assertion here leaves just the callback; the walk goes on to the next line, though
    // the test is still marked as failed.
    ASSERT_FALSE(d.picture.isNull());
    QImage again(d.picture.size(), QImage::Format_RGB32);
    again.fill(Qt::white);
    {
      QPainter painter(&again);
      painter.setRenderHint(QPainter::Antialiasing, true);
      TPainterCanvas canvas(painter, *d.fonts);
      // The operations are lent for the length of the callback, so they are repainted and tallied
      // here, not stored for later.
      for (const TDrawOp& op : *d.ops) {
        canvas.Add(op);
        if (op.tag == "head") ++heads;
        if (op.tag == "bar-number") barNumbers.insert(op.text);
      }
    }
    const QImage window = d.picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 40; y < again.height(); ++y)
      for (int x = 0; x < again.width(); ++x)
        if (again.pixel(x, y) != window.pixel(x, y)) ++differing;
  }, &why)) << why;
  // These lower bounds keep the pixel check from passing on a walk that drew nothing or stopped
  // early.
  EXPECT_GE(lines, 2);
  EXPECT_GE(heads, 25);
  EXPECT_EQ(differing, 0);
  // The tune has eight bars, four in each of its two lines of notes, so number 8 shows that the
  // walk reached the end.
  EXPECT_TRUE(barNumbers.count(QStringLiteral("8"))) << "the last bar is not read";
}

}  // namespace
