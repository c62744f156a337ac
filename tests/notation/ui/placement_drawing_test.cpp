// What the line draws keeps its marks apart: chord accidentals in columns
// clear of each other, of the heads, of the bar line and of the column
// before; rests clear of beams and heads; tuplet brackets clear of ties;
// stems that stay by their staff. Song events in track 1 drawn by the real
// line onto a recording canvas, the ink of each operation boxed here from
// the glyph paths and pens.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "notation/NotationSettings.h"
#include "notation/ui/NotationFonts.h"
#include "notation/ui/StaffLine.h"
#include "notation/ui/StaffWinObj2.h"
#include "tests/song/SongTestSupport.h"

namespace {

class PlacementDrawing : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    host.fonts.device = {kDeviceScreen, 96, 96, 1280, 1024, 0};
    host.fonts.windowHeight = 800;
    host.fonts.lineWidthAvailable = 1200;
    win = std::make_unique<StaffWinObj2>(host);
    ASSERT_TRUE(win->CreateNotationFonts());
    bars.Set({TBarMap::Segment{}}, 480);
  }
  void Note(int32_t tick, int pitch, int duration) {
    InsertEvent(1, 0x90, uint8_t(pitch), 90, tick, uint16_t(duration), false);
  }
  void Controller(int32_t tick, int number, int value) {
    InsertEvent(1, 0xB0, uint8_t(number), uint8_t(value), tick, 0, false);
  }
  // `bars` 4/4 bars on a 1000-pixel note area.
  TLineRequest Request(int lineBars = 4) const {
    TLineRequest r;
    r.firstTick = 0;
    r.lineTicks = lineBars * 1920;
    r.noteAreaLeft = 100;
    r.noteAreaWidth = 1000;
    r.staffRight = 1110;
    r.upperTop = 200;
    r.lowerTop = 200 + 4 * win->metrics().staffHeight;
    r.device = host.fonts.device;
    return r;
  }
  void Draw(const TLineRequest& r) {
    track.LoadSongTrack(1, gatherer.Settings);
    gatherer.SetTrack(&track);
    line = std::make_unique<TStaffLine>(win->fonts(), win.get(), &gatherer, &bars);
    line->engine().Settings.MinimizeRests = minimizeRests;
    canvas.Clear();
    line->Draw(canvas, nullptr, r);
  }

  // The ink of an operation: a glyph's path box (a note glyph's head part
  // alone when `headOnly`), a line with its pen, a beam's corners, a tie's
  // drawn half of its box, a text's cell.
  QRect Ink(const TDrawOp& op, bool headOnly = false) const {
    const TNotationFonts& f = win->fonts();
    switch (op.kind) {
      case TDrawOp::Glyph: {
        QRectF b = f.glyphs->path(op.role).boundingRect();
        b = QRectF(b.left() * op.scale, b.top() * op.scale, b.width() * op.scale, b.height() * op.scale);
        if (headOnly) {
          const double step = f.metrics.stepHeight * op.scale;
          b = QRectF(b.left(), -step, std::min(b.width(), f.glyphs->headWidth() * op.scale), 2 * step);
        }
        return b.translated(op.x0, op.y0).toAlignedRect().adjusted(1, 1, -1, -1);
      }
      case TDrawOp::Line: {
        const int h = op.width / 2;
        return QRect(QPoint(std::min(op.x0, op.x1) - h, std::min(op.y0, op.y1) - h),
                     QPoint(std::max(op.x0, op.x1) + h, std::max(op.y0, op.y1) + h));
      }
      case TDrawOp::Polygon: {
        QRect b(op.corners[0], op.corners[0]);
        for (const QPoint& c : op.corners) b = b.united(QRect(c, c));
        return b;
      }
      case TDrawOp::FillRect:
        return op.rect;
      case TDrawOp::Arc: {
        const QRect r = op.rect.normalized();
        return op.startDegrees == 0 ? QRect(r.left(), r.top(), r.width(), r.height() / 2 + 1)
                                    : QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() - r.height() / 2);
      }
      case TDrawOp::Text: {
        const QFontMetrics fm(FaceFont(f, op.face));
        return QRect(op.x0, op.y0 - fm.ascent(), fm.horizontalAdvance(op.text), fm.height());
      }
      default:
        return {};
    }
  }
  std::vector<QRect> Inks(const char* tag, bool headOnly = false) const {
    std::vector<QRect> out;
    for (const TDrawOp& op : canvas.Tagged(tag)) out.push_back(Ink(op, headOnly));
    return out;
  }
  // Shared area (pixels) beyond a pixel's rounding.
  static bool Meet(const QRect& a, const QRect& b) {
    const QRect i = a.intersected(b);
    return !i.isEmpty() && i.width() > 1 && i.height() > 1;
  }

  bool minimizeRests = true;
  TStaffHost host;
  std::unique_ptr<StaffWinObj2> win;
  TTrackView track;
  TStaffGatherer gatherer;
  TBarMap bars;
  std::unique_ptr<TStaffLine> line;
  TRecordingCanvas canvas;
};

}  // namespace

// Chords whose signs cannot share one column (thirds, fifths, a second) on
// the second beat of a bar and on the first beat after a bar line: every
// sign clear of the others, of every head and stem, of the quarter note
// before it and of the bar line. The signs stood one over the other, a
// column's width from the head.
TEST_F(PlacementDrawing, ChordSignsStandInColumnsClearOfEachOtherAndOfTheHeads) {
  struct Case {
    const char* name;
    std::vector<int> chord;
    int32_t at;
  } cases[] = {
      {"C# D# F#, stems down, a second", {73, 75, 78}, 480},
      {"C# G#, a fifth", {61, 68}, 480},
      {"F# A# C#, two thirds", {66, 70, 73}, 480},
      {"F# A# C# after the bar line", {66, 70, 73}, 1920},
      {"C# D# E#, seconds, after the bar line", {61, 63, 65}, 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSongModel();
    Note(0, 72, 470);
    Note(480, 72, 470);
    for (int p : c.chord) Note(c.at, p, 470);
    if (c.at == 480) Note(960, 72, 950);
    Note(1920 + 480, 72, 1400);
    TLineRequest r = Request(2);
    Draw(r);
    const std::vector<QRect> signs = Inks("accidental");
    ASSERT_GE(signs.size(), c.chord.size() - (c.chord == std::vector<int>{61, 63, 65} ? 1 : 0));
    for (size_t i = 0; i < signs.size(); ++i)
      for (size_t j = i + 1; j < signs.size(); ++j) EXPECT_FALSE(Meet(signs[i], signs[j])) << i << " " << j;
    std::vector<QRect> ink = Inks("head", true);
    for (const QRect& s : Inks("stem")) ink.push_back(s);
    for (const QRect& s : signs)
      for (const QRect& h : ink) EXPECT_FALSE(Meet(s, h));
    // Right of the bar line the chord stands after, or of the note before
    // it (the bar's first head).
    int before = line->BarX(1920) - win->metrics().halfHeadWidth;
    if (c.at == 480) {
      const std::vector<TDrawOp> heads = canvas.Tagged("head");
      const auto first = std::min_element(heads.begin(), heads.end(),
                                          [](const TDrawOp& a, const TDrawOp& b) { return a.x0 < b.x0; });
      ASSERT_NE(first, heads.end());
      before = Ink(*first, true).right();
    }
    for (const QRect& s : signs) EXPECT_GT(s.left(), before);
  }
}

// The same chords in a bar the engine does not spell (9/8), drawn as heads
// with duration lines: their signs stand in columns too, clear of each
// other and of the heads. They stood one over the other.
TEST_F(PlacementDrawing, ChordSignsOfABarShownAsAGridStandInColumns) {
  for (const std::vector<int>& chord : {std::vector<int>{61, 63, 66, 68}, std::vector<int>{66, 70, 73}}) {
    SCOPED_TRACE(chord.front());
    ResetSongModel();
    bars.Set({TBarMap::Segment{0, 1, 9, 8}}, 480);
    Note(0, 72, 470);
    for (int p : chord) Note(480, p, 470);
    Draw(Request(2));
    ASSERT_TRUE(!canvas.Tagged("duration").empty()) << "the grid form";
    const std::vector<QRect> signs = Inks("accidental");
    ASSERT_EQ(signs.size(), chord.size());
    for (size_t i = 0; i < signs.size(); ++i)
      for (size_t j = i + 1; j < signs.size(); ++j) EXPECT_FALSE(Meet(signs[i], signs[j])) << i << " " << j;
    for (const QRect& s : signs)
      for (const QRect& h : Inks("head", true)) EXPECT_FALSE(Meet(s, h)) << s.x() << " and the head at " << h.x();
  }
}

// A sixteenth rest inside a beamed group of low notes, whose beam runs
// through the middle of the staff where the rest stands: the rest moves by
// whole spaces clear of the beam, the stems and the heads.
TEST_F(PlacementDrawing, RestsKeepClearOfTheBeamsAndHeadsAroundThem) {
  struct Case {
    const char* name;
    std::vector<int> pitches;  // per sixteenth; 0 a rest
  } cases[] = {
      {"low, rest second", {60, 0, 62, 64}},
      {"low, rest third", {62, 64, 0, 60}},
      {"high, rest second", {86, 0, 84, 83}},
  };
  minimizeRests = false;  // the rests as played
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSongModel();
    for (size_t i = 0; i < c.pitches.size(); ++i)
      if (c.pitches[i]) Note(int32_t(i) * 120, c.pitches[i], 110);
    Note(480, 72, 1400);
    Draw(Request(2));
    const std::vector<QRect> rests = Inks("rest");
    ASSERT_FALSE(rests.empty());
    std::vector<QRect> ink = Inks("head", true);
    for (const char* tag : {"beam", "beam2", "stem", "ledger"})
      for (const QRect& b : Inks(tag)) ink.push_back(b);
    for (const QRect& rest : rests)
      for (const QRect& b : ink) EXPECT_FALSE(Meet(rest, b)) << b.x() << "," << b.y();
  }
}

// Triplets of high notes (stems down) whose bracket passes over a sign on
// its middle note and over a tie into its first: the bracket and its number
// rise clear of both, and the bar's number clear of them.
TEST_F(PlacementDrawing, TupletBracketsKeepClearOfSignsAndTies) {
  for (int bar = 0; bar < 2; ++bar) {
    const int32_t t = bar * 1920;
    Note(t, 84, 470 + 160 * bar);  // in the second bar, held into the triplet
    for (int i = bar; i < 3; ++i) Note(t + 480 + i * 160, i == 1 ? 87 : 84, 150);
    Note(t + 960, 79, 950);
  }
  Draw(Request(2));
  ASSERT_FALSE(canvas.Tagged("tuplet").empty());
  ASSERT_FALSE(canvas.Tagged("tie").empty());
  std::vector<QRect> bracket = Inks("bracket");
  for (const QRect& n : Inks("tuplet")) bracket.push_back(n);
  std::vector<QRect> notes = Inks("tie");
  for (const char* tag : {"stem", "beam", "accidental"})
    for (const QRect& b : Inks(tag)) notes.push_back(b);
  for (const QRect& b : Inks("head", true)) notes.push_back(b);
  for (const QRect& b : bracket)
    for (const QRect& n : notes) EXPECT_FALSE(Meet(b, n)) << b.x() << "," << b.y() << " " << n.x() << "," << n.y();
  for (const QRect& number : Inks("bar-number"))
    for (const QRect& b : bracket) EXPECT_FALSE(Meet(number, b));
}

// A dotted half in the staff's upper half tied over the bar: its tie, over
// the head, where the dot stands, starts after the dot (through the real
// line). It ran through the dot.
TEST_F(PlacementDrawing, ATieFromADottedNoteStartsAfterItsDot) {
  struct Case {
    const char* name;
    int pitch;
  } cases[] = {
      {"D on the fourth line", 74},
      {"F on the top line", 77},
      {"B on the middle line", 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSongModel();
    Note(480, c.pitch, 1440 + 470);
    Note(2400, 72, 470);
    Draw(Request(2));
    const std::vector<TDrawOp> ties = canvas.Tagged("tie");
    const std::vector<QRect> dots = Inks("dot");
    ASSERT_EQ(ties.size(), 1u);
    ASSERT_EQ(dots.size(), 1u);
    const QRect arc = Ink(ties[0]);
    EXPECT_GT(arc.width(), win->metrics().halfHeadWidth) << "a tie to be seen";
    EXPECT_FALSE(Meet(arc, dots[0])) << arc.x() << "," << arc.y() << " " << arc.width() << " and " << dots[0].x()
                                     << "," << dots[0].y();
  }
}

// On paper (300 dpi): eighths E, C#, E, C, E, C#, E, C, each C on a ledger
// line under the staff, its sharp or natural left of the ledger line. The
// column of each C gets the room its sign needs beside the ledger line, so
// the sign keeps clear of the head before it. It was measured beside the
// head alone and drawn over the E before it.
TEST_F(PlacementDrawing, SignsBesideLedgerLinesKeepClearOfTheNoteBeforeOnPaper) {
  host.fonts.printing = true;
  host.fonts.device = {kDevicePrinter, 300, 300, 2400, 3300, 0};
  win = std::make_unique<StaffWinObj2>(host);
  ASSERT_TRUE(win->CreateNotationFonts());
  for (int i = 0; i < 8; ++i) Note(i * 240, i % 2 ? (i % 4 == 1 ? 61 : 60) : 64, 230);
  Note(1920, 64, 1900);
  TLineRequest r = Request(2);
  r.printing = true;
  r.device = host.fonts.device;
  r.noteAreaWidth = 2 * 8 * (win->metrics().headWidth * 19 / 10);  // tight: under two heads an eighth
  r.staffRight = r.noteAreaLeft + r.noteAreaWidth + 10;
  r.lowerTop = r.upperTop + 4 * win->metrics().staffHeight;
  Draw(r);
  const std::vector<QRect> signs = Inks("accidental");
  const std::vector<QRect> heads = Inks("head", true);
  ASSERT_EQ(signs.size(), 4u);
  ASSERT_FALSE(Inks("ledger").empty());
  for (const QRect& s : signs)
    for (const QRect& h : heads) EXPECT_FALSE(Meet(s, h)) << s.x() << " and the head at " << h.x();
}

// On paper, a bar of sixteenths tight on its line, the last of each beat
// held into the next beat (a sixteenth tied to a sixteenth): each tie gets
// room of its own between the two heads it joins, clear of every head and
// stem. The heads stood a head's width apart, the tie shortened and drawn
// under the head it goes into.
TEST_F(PlacementDrawing, ATieIntoANoteGetsRoomBetweenTheHeadsOnPaper) {
  host.fonts.printing = true;
  host.fonts.device = {kDevicePrinter, 300, 300, 2400, 3300, 0};
  win = std::make_unique<StaffWinObj2>(host);
  ASSERT_TRUE(win->CreateNotationFonts());
  Note(0, 64, 110);
  for (int beat = 0; beat < 4; ++beat) {
    for (int i = 1; i < 3; ++i) Note(beat * 480 + i * 120, 64 + i, 110);
    Note(beat * 480 + 360, 72, beat < 3 ? 230 : 110);
  }
  Note(1920, 64, 1900);
  TLineRequest r = Request(2);
  r.printing = true;
  r.device = host.fonts.device;
  r.noteAreaWidth = 2 * 16 * (win->metrics().headWidth * 3 / 2);  // a sixteenth under two heads
  r.staffRight = r.noteAreaLeft + r.noteAreaWidth + 10;
  r.lowerTop = r.upperTop + 4 * win->metrics().staffHeight;
  Draw(r);
  const std::vector<TDrawOp> ties = canvas.Tagged("tie");
  ASSERT_EQ(ties.size(), 3u);
  const std::vector<QRect> stems = Inks("stem");
  const std::vector<QRect> heads = Inks("head", true);
  for (const TDrawOp& t : ties) {
    const QRect arc = Ink(t);
    for (const QRect& s : stems) EXPECT_FALSE(Meet(arc, s)) << arc.x() << " and the stem at " << s.x();
    for (const QRect& h : heads)
      EXPECT_TRUE(arc.right() < h.left() || arc.left() > h.right()) << arc.x() << " and the head at " << h.x();
  }
}
