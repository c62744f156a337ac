// Drawing spelled bars onto a recording canvas: the engine spells bars that a
// small window fills from real song events, the drawer turns each group or
// irregular beat into operations, and the tables below read those
// operations (beams, stubs, seconds, ties, brackets, accidentals, ledgers,
// tablature) without looking at pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

#include "notation/Engraver.h"
#include "notation/NotationSpelling.h"
#include "notation/ui/BeatDrawing.h"
#include "notation/ui/StaffWinObj2.h"
#include "song/Rounding.h"
#include "tests/song/SongTestSupport.h"

namespace {

int R(long double v) { return int(RoundEven(v)); }

TFontRequest Request() {
  TFontRequest r;
  r.device = {kDeviceScreen, 96, 96, 1280, 1024, 0};
  r.windowHeight = 800;
  r.lineWidthAvailable = 1200;
  return r;
}

struct Note {
  int at = 0;          // slot, or position of an irregular beat
  int length = 1;
  std::vector<int> pitches{64};
  bool bracketed = false;  // followed by controller 85 value 35
};

// Fills the engine's tables from song events it inserts into track 1 and
// hands every spelled group to the drawer.
class DrawingWindow : public IEngraverWindow {
public:
  explicit DrawingWindow(TBeatDrawer& d) : drawer(d) {}
  TBeatDrawer& drawer;
  std::vector<Note> notes;
  int irregularBeat = -1;  // 0-based
  int n = 0;
  int kind = 0;

  TNoteRef Insert(int pitch, int32_t tick, int duration, bool bracketed) {
    const NodeIndex node = InsertEvent(1, 0x90, uint8_t(pitch), 90, tick, uint16_t(duration), false);
    if (bracketed) InsertEvent(1, 0xB0, 85, 35, tick + 1, 0, false);
    TNoteRef ref;
    ref.event = Events().HandleOf(node);
    ref.tick = tick;
    ref.duration = duration;
    return ref;
  }
  void GatherBar(TEngraver& e) override {
    e.BeatSubdivision = 4;
    if (irregularBeat >= 0) {
      e.IrregularBeatFlag[e.StaffIndex][size_t(irregularBeat)] = 1;
      e.IrregularBeatNotes[e.StaffIndex][size_t(irregularBeat)] = uint8_t(n);
      e.IrregularBeatKind[e.StaffIndex][size_t(irregularBeat)] = uint8_t(kind);
      return;
    }
    for (const Note& note : notes) {
      const size_t s = size_t(note.at);
      e.SlotLength[s] = std::max(e.SlotLength[s], note.length);
      for (int p : note.pitches) {
        e.SlotEvents[s][size_t(p)] = Insert(p, note.at * 120, note.length * 120, note.bracketed);
        e.SlotLowPitch[s] = uint8_t(std::min<int>(e.SlotLowPitch[s], p));
        e.SlotHighPitch[s] = uint8_t(std::max<int>(e.SlotHighPitch[s], p));
      }
    }
  }
  void GatherBeat(TEngraver& e) override {
    TIrregularGroup& g = e.IrregularGroup;
    for (const Note& note : notes) {
      const size_t p = size_t(note.at);
      g.length[p] = std::max(g.length[p], note.length);
      for (int pitch : note.pitches) {
        g.events[p][size_t(pitch)] = Insert(pitch, irregularBeat * 480 + note.at * 480 / n, 480 / n, false);
        g.lowPitch[p] = uint8_t(std::min<int>(g.lowPitch[p], pitch));
        g.highPitch[p] = uint8_t(std::max<int>(g.highPitch[p], pitch));
      }
    }
  }
  void DrawGroup(TEngraver& e) override { drawer.DrawGroup(e); }
  void DrawColumns(TEngraver& e) override { drawer.DrawColumns(e); }
};

class BeatDrawing : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    host.fonts = Request();
    win = std::make_unique<StaffWinObj2>(host);
    ASSERT_TRUE(win->CreateNotationFonts());
    drawer = std::make_unique<TBeatDrawer>(win->fonts(), canvas, win.get());
    TDrawGeometry& g = drawer->geometry;
    g.noteAreaLeft = 100;
    g.noteAreaWidth = 1000;
    g.lineTicks = 1920;  // one 4/4 bar on the line: a whole note is 1000 pixels
    g.upperStaffTop = 200;
    g.lowerStaffTop = 200 + 4 * win->metrics().staffHeight;
    g.tabTop = g.lowerStaffTop + 3 * win->metrics().staffHeight;
    engine = std::make_unique<TEngraver>();
    engine->Settings.MinimizeRests = false;
  }
  void Spell(const std::vector<Note>& notes, bool upper = true) {
    DrawingWindow w(*drawer);
    w.notes = notes;
    engine->SpellBar(w, upper, 4, 4);
  }
  void SpellIrregular(int n, int kind, const std::vector<Note>& notes) {
    DrawingWindow w(*drawer);
    w.notes = notes;
    w.irregularBeat = 0;
    w.n = n;
    w.kind = kind;
    engine->SpellBar(w, true, 4, 4);
  }
  int Half() const { return win->metrics().halfHeadWidth; }
  // x of a slot's column centre with the fixed slot table.
  int SlotX(int slot) const { return 100 + R(1000 * (long double)kDefaultSlotPercent[size_t(slot)] / 100); }
  std::vector<TDrawOp> Beams(const char* tag) const { return canvas.Tagged(tag); }

  TRecordingCanvas canvas;
  TStaffHost host;
  std::unique_ptr<StaffWinObj2> win;
  std::unique_ptr<TBeatDrawer> drawer;
  std::unique_ptr<TEngraver> engine;
};

// The left and right x a beam operation covers, and its rise (right end's
// top minus left end's top).
struct Span {
  int left, right, rise;
};
Span SpanOf(const TDrawOp& op) {
  if (op.kind == TDrawOp::FillRect) return {op.rect.left(), op.rect.right(), 0};
  return {op.corners[0].x(), op.corners[1].x(), op.corners[1].y() - op.corners[0].y()};
}

}  // namespace

TEST_F(BeatDrawing, BeamSlopeIsHeldToAQuarter) {
  struct Case {
    int first, second;
    bool limited;
  };
  // An octave over an eighth's distance is far steeper than 1/4; a second is not.
  for (const Case c : {Case{64, 76, true}, Case{76, 64, true}, Case{64, 65, false}, Case{50, 62, true}}) {
    SCOPED_TRACE(c.first);
    canvas.Clear();
    engine = std::make_unique<TEngraver>();
    engine->Settings.MinimizeRests = false;
    Spell({{0, 2, {c.first}}, {2, 2, {c.second}}}, c.first >= 60);
    const std::vector<TDrawOp> beams = Beams("beam");
    ASSERT_EQ(beams.size(), 1u);
    ASSERT_EQ(beams[0].kind, TDrawOp::Polygon);
    const Span s = SpanOf(beams[0]);
    const int dx = s.right - s.left;
    ASSERT_GT(dx, 20);
    if (c.limited) {
      EXPECT_EQ(std::abs(s.rise), R(0.25L * dx));
      EXPECT_EQ(s.rise < 0, c.second > c.first);  // rising to the higher note
    } else {
      EXPECT_LT(std::abs(s.rise) * 4, dx);
      EXPECT_GT(std::abs(s.rise), 0);
    }
    // Every stem reaches the beam: one stem per beamed note.
    EXPECT_EQ(canvas.Tagged("stem").size(), 2u);
  }
}

// A beam lies wholly beyond the heads it joins, on its stems' side, for
// groups and tuplets high and low, sloped and flat, on both staves: at each
// head its beams (main, second, stubs) keep clear of it. And it reaches the
// staff's middle line: a high triplet's beam lay just under its heads, among
// the ledger lines, far over the staff.
TEST_F(BeatDrawing, ABeamNeverCrossesItsHeadsAndReachesTheMiddleLine) {
  struct Case {
    const char* name;
    int n;  // irregular positions; 0: a regular group of eighths or sixteenths
    std::vector<Note> notes;
    bool upper = true;
  };
  const auto run = [](std::initializer_list<std::vector<int>> chords, int length) {
    std::vector<Note> v;
    int at = 0;
    for (const std::vector<int>& c : chords) {
      v.push_back({at, length, c});
      at += length;
    }
    return v;
  };
  const Case cases[] = {
      {"high triplet rising", 3, run({{81}, {83}, {84}}, 1)},
      {"high triplet falling", 3, run({{84}, {83}, {81}}, 1)},
      {"triplet over the ledgers", 3, run({{88}, {89}, {91}}, 1)},
      {"triplet of leaps", 3, run({{91}, {84}, {88}}, 1)},
      {"triplet in the staff", 3, run({{72}, {74}, {76}}, 1)},
      {"low triplet", 3, run({{55}, {57}, {59}}, 1)},
      {"triplet of chords", 3, run({{81, 84}, {83, 86}, {84, 88}}, 1)},
      {"high sextuplet", 6, run({{81}, {83}, {84}, {86}, {88}, {89}}, 1)},
      {"high eighths", 0, run({{84}, {91}}, 2)},
      {"high sixteenths", 0, run({{88}, {84}, {91}, {86}}, 1)},
      {"low eighths below", 0, run({{36}, {43}}, 2), false},
      {"high eighths below", 0, run({{57}, {59}}, 2), false},
  };
  const double step = win->metrics().stepHeight;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.Clear();
    engine = std::make_unique<TEngraver>();
    engine->Settings.MinimizeRests = false;
    drawer->memory.ClearLine();
    if (c.n) SpellIrregular(c.n, 0, c.notes);
    else Spell(c.notes, c.upper);
    std::vector<TDrawOp> beams;
    for (const char* tag : {"beam", "beam2", "beam3", "beam4+", "hook"})
      for (const TDrawOp& b : canvas.Tagged(tag)) beams.push_back(b);
    ASSERT_FALSE(beams.empty());
    const std::vector<TDrawOp> heads = canvas.Tagged("head");
    ASSERT_FALSE(heads.empty());
    const int middle = c.upper ? drawer->StepY(4, false) : drawer->StepY(-8, true);
    for (const TDrawOp& b : canvas.Tagged("beam")) {
      const bool rect = b.kind == TDrawOp::FillRect;
      const int top = rect ? b.rect.top() : std::max(b.corners[0].y(), b.corners[1].y());
      const int bottom = rect ? b.rect.bottom() : std::min(b.corners[2].y(), b.corners[3].y());
      if (top > heads[0].y0) EXPECT_GE(bottom, middle) << "a beam under the heads";
      else EXPECT_LE(top, middle) << "a beam over the heads";
    }
    for (const TDrawOp& b : beams) {
      const bool rect = b.kind == TDrawOp::FillRect;
      const int left = rect ? b.rect.left() : b.corners[0].x(), right = rect ? b.rect.right() : b.corners[1].x();
      // The beam's top and bottom edge at x.
      const auto edge = [&](int x, bool top) {
        if (rect) return double(top ? b.rect.top() : b.rect.bottom());
        const QPoint a = top ? b.corners[0] : b.corners[3], z = top ? b.corners[1] : b.corners[2];
        return right == left ? double(a.y()) : a.y() + double(z.y() - a.y()) * (x - left) / (right - left);
      };
      for (const TDrawOp& h : heads) {
        const int cx = h.x0 + Half();
        if (cx + Half() < left || cx - Half() > right) continue;
        const int x = std::clamp(cx, left, right);
        const bool below = edge(x, true) > h.y0 + step, above = edge(x, false) < h.y0 - step;
        EXPECT_TRUE(below || above) << b.tag << " at x " << x << ": " << edge(x, true) << ".." << edge(x, false)
                                    << ", head at " << h.y0;
      }
    }
  }
}

TEST_F(BeatDrawing, FourSixteenthsHaveOneStubFreeDoubleBeam) {
  Spell({{0, 1, {67}}, {1, 1, {69}}, {2, 1, {71}}, {3, 1, {72}}});
  const std::vector<TDrawOp> main = Beams("beam"), second = Beams("beam2");
  ASSERT_EQ(main.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(Beams("hook").empty());
  EXPECT_EQ(SpanOf(main[0]).left, SpanOf(second[0]).left);
  EXPECT_EQ(SpanOf(main[0]).right, SpanOf(second[0]).right);
  // The second beam lies Round(1.2 steps) towards the heads (stems up: lower).
  const int gap = R(win->metrics().stepHeight * 1.2L);
  const int mainTop = main[0].kind == TDrawOp::FillRect ? main[0].rect.top() : main[0].corners[0].y();
  const int secondTop = second[0].kind == TDrawOp::FillRect ? second[0].rect.top() : second[0].corners[0].y();
  EXPECT_EQ(secondTop - mainTop, gap);
  EXPECT_EQ(canvas.Tagged("head").size(), 4u);
}

TEST_F(BeatDrawing, DottedEighthAndSixteenthGetALeftStub) {
  Spell({{0, 3, {67}}, {3, 1, {69}}});
  ASSERT_EQ(Beams("beam").size(), 1u);
  EXPECT_TRUE(Beams("beam2").empty());
  const std::vector<TDrawOp> hooks = Beams("hook");
  ASSERT_EQ(hooks.size(), 1u);
  const Span main = SpanOf(Beams("beam")[0]);
  const Span hook = SpanOf(hooks[0]);
  // The stub ends at the sixteenth's stem and points left, 2.5 % of a whole note long.
  EXPECT_EQ(hook.right, main.right);
  EXPECT_EQ(hook.right - hook.left, R(1000 * 0.025L));
  EXPECT_EQ(canvas.Tagged("dot").size(), 1u);
}

TEST_F(BeatDrawing, SecondsInAChordAreDisplacedAndStemless) {
  // C-D-E eighths beamed to a G: stems up, D goes right by Round(1.5 x HalfHeadWidth).
  Spell({{0, 2, {60, 62, 64}}, {2, 2, {67}}});
  const int x = SlotX(0);
  std::vector<int> cDE;
  for (const TDrawOp& op : canvas.Tagged("head"))
    if (op.x0 < SlotX(2) - Half() - 1) cDE.push_back(op.x0);
  ASSERT_EQ(cDE.size(), 3u);
  // Drawn from the top: E, D, C.
  EXPECT_EQ(cDE[0], x - Half());
  EXPECT_EQ(cDE[1], x - Half() + R(1.5L * Half()));
  EXPECT_EQ(cDE[2], x - Half());
  for (const TDrawOp& op : canvas.Tagged("head")) EXPECT_EQ(op.role, GlyphRole::HeadBlack);
  // Page note cells hold the displaced x.
  ASSERT_EQ(win->PageNoteCount(), 4);
  EXPECT_EQ(win->PageNote(1).x, x - Half() + R(1.5L * Half()));
  EXPECT_EQ(win->PageNote(1).pitch, 62);
}

TEST_F(BeatDrawing, UnbeamedChordGetsAChordStemAndItsFlagFromTheGlyph) {
  Spell({{0, 4, {60, 64, 67}}});
  const std::vector<TDrawOp> stems = canvas.Tagged("stem");
  ASSERT_EQ(stems.size(), 1u);
  EXPECT_EQ(stems[0].y0, drawer->StepY(drawer->StepOf(67), false));
  EXPECT_EQ(stems[0].y1, drawer->StepY(drawer->StepOf(60), false));
  EXPECT_EQ(stems[0].x0, drawer->StemX(SlotX(0), 1));
  const std::vector<TDrawOp> heads = canvas.Tagged("head");
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].role, GlyphRole::NoteUpQuarter);  // the top note draws the stem's rest
}

TEST_F(BeatDrawing, ShortTiesAreLengthenedAndLifted) {
  const int head = 300;
  struct Case {
    int origin, x;
    bool stemUp;
    int start;
    bool lifted;
  };
  const int h = R(Half() * 1.4L);
  for (const Case c : {Case{200, 205, true, 180, true}, Case{200, 205, false, 0, true}, Case{200, 300, true, 180, false},
                       Case{200, 300, false, 0, false}}) {
    canvas.Clear();
    drawer->DrawTie(c.origin, c.x, head, !c.stemUp);
    const std::vector<TDrawOp> ties = canvas.Tagged("tie");
    ASSERT_EQ(ties.size(), 1u);
    const TDrawOp& t = ties[0];
    EXPECT_EQ(t.startDegrees, c.start);
    EXPECT_EQ(t.spanDegrees, 180);
    const int lift = c.lifted ? R(win->metrics().stepHeight * 1.2L) : 0;
    const int centre = c.stemUp ? head + lift : head - lift - R(win->metrics().stepHeight);
    EXPECT_EQ(t.rect.center().y(), centre);
    if (c.lifted) {
      EXPECT_EQ(t.rect.right() - t.rect.left(), 8);
    } else {
      EXPECT_EQ(t.rect.left(), c.origin + h);
      EXPECT_EQ(t.rect.right(), c.x - h);
    }
  }
}

TEST_F(BeatDrawing, ANoteHeldIntoTheNextBarIsTiedFromItsHead) {
  drawer->geometry.lineTicks = 3840;  // two bars on the line: a whole note is 500 pixels
  Spell({{12, 8, {67}}});
  EXPECT_TRUE(canvas.Tagged("tie").empty());
  const int first = canvas.Tagged("head").at(0).x0 + Half();
  EXPECT_EQ(first, 100 + R(500 * 80 / 100.0L));
  canvas.Clear();
  drawer->geometry.barStartTick = 1920;
  drawer->memory.ClearBar();
  Spell({});
  const std::vector<TDrawOp> ties = canvas.Tagged("tie");
  ASSERT_EQ(ties.size(), 1u);
  const int second = canvas.Tagged("head").at(0).x0 + Half();
  EXPECT_EQ(second, 100 + 500 + R(500 * 5 / 100.0L));
  EXPECT_EQ(ties[0].rect.left(), first + R(Half() * 1.4L));
  EXPECT_EQ(ties[0].rect.right(), second - R(Half() * 1.4L));
  EXPECT_EQ(ties[0].startDegrees, 180);  // stem up: below the heads
}

TEST_F(BeatDrawing, FiveSixteenthsOfKindTwoSplitTwoPlusThree) {
  SpellIrregular(5, 2, {{0, 1, {67}}, {1, 1, {69}}, {2, 1, {71}}, {3, 1, {72}}, {4, 1, {74}}});
  const std::vector<TDrawOp> heads = canvas.Tagged("head");
  ASSERT_EQ(heads.size(), 5u);
  const std::vector<TDrawOp> second = Beams("beam2");
  ASSERT_EQ(second.size(), 2u);
  std::vector<int> stems;
  for (const TDrawOp& s : canvas.Tagged("stem")) stems.push_back(s.x0);
  ASSERT_EQ(stems.size(), 5u);
  EXPECT_EQ(SpanOf(second[0]).left, stems[0]);
  EXPECT_EQ(SpanOf(second[0]).right, stems[1]);
  EXPECT_EQ(SpanOf(second[1]).left, stems[2]);
  EXPECT_EQ(SpanOf(second[1]).right, stems[4]);
  const std::vector<TDrawOp> number = canvas.Tagged("tuplet");
  ASSERT_EQ(number.size(), 1u);
  EXPECT_EQ(number[0].text, QStringLiteral("3"));
  // The bracket spans notes 3 to 5.
  const std::vector<TDrawOp> bracket = canvas.Tagged("bracket");
  ASSERT_EQ(bracket.size(), 4u);
  const int x3 = heads[2].x0 + Half(), x5 = heads[4].x0 + Half();
  EXPECT_EQ(bracket[0].x0, x3 - Half());
  EXPECT_EQ(bracket[1].x1, x5 + Half() + win->metrics().linePenWidth);
}

TEST_F(BeatDrawing, FiveSixteenthsOfKindThreeSplitThreePlusTwoAndFiveWithoutKindAreBracketedWhole) {
  SpellIrregular(5, 3, {{0, 1, {67}}, {1, 1, {69}}, {2, 1, {71}}, {3, 1, {72}}, {4, 1, {74}}});
  std::vector<int> stems;
  for (const TDrawOp& s : canvas.Tagged("stem")) stems.push_back(s.x0);
  ASSERT_EQ(stems.size(), 5u);
  ASSERT_EQ(Beams("beam2").size(), 2u);
  EXPECT_EQ(SpanOf(Beams("beam2")[0]).right, stems[2]);
  EXPECT_EQ(SpanOf(Beams("beam2")[1]).left, stems[3]);

  canvas.Clear();
  engine = std::make_unique<TEngraver>();
  SpellIrregular(3, 0, {{0, 1, {67}}, {1, 1, {69}}, {2, 1, {71}}});
  ASSERT_EQ(canvas.Tagged("tuplet").size(), 1u);
  EXPECT_EQ(canvas.Tagged("tuplet")[0].text, QStringLiteral("3"));
  EXPECT_EQ(Beams("beam").size(), 1u);
}

TEST_F(BeatDrawing, ABracketedNoteIsBlueWithItsLabel) {
  Spell({{0, 4, {67}, true}, {4, 4, {69}}});
  const std::vector<TDrawOp> heads = canvas.Tagged("head");
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].ink, TInk::Blue);
  EXPECT_EQ(heads[1].ink, TInk::Black);
  const std::vector<TDrawOp> label = canvas.Tagged("bracket-label");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].text, QStringLiteral("B"));
  EXPECT_LT(label[0].y0, heads[0].y0);
  EXPECT_EQ(canvas.Tagged("bracket").size(), 2u);  // ( and )
}

TEST_F(BeatDrawing, AccidentalsAcrossABar) {
  // C#5, C#5, C5, C#5 in C major: sharp, none, natural, sharp.
  Spell({{0, 4, {73}}, {4, 4, {73}}, {8, 4, {72}}, {12, 4, {73}}});
  const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
  ASSERT_EQ(signs.size(), 3u);
  EXPECT_EQ(signs[0].role, GlyphRole::Sharp);
  EXPECT_LT(signs[0].x0, SlotX(0) - Half());
  EXPECT_EQ(signs[1].role, GlyphRole::Natural);
  EXPECT_LT(signs[1].x0, SlotX(8) - Half());
  EXPECT_GT(signs[1].x0, SlotX(4));
  EXPECT_EQ(signs[2].role, GlyphRole::Sharp);
  EXPECT_GT(signs[2].x0, SlotX(8));
  // A new bar forgets the bar but the line remembers: C after a C# line gets a natural.
  canvas.Clear();
  drawer->memory.ClearBar();
  drawer->geometry.barStartTick = 1920;
  drawer->geometry.lineTicks = 3840;
  Spell({{0, 4, {72}}});
  ASSERT_EQ(canvas.Tagged("accidental").size(), 1u);
  EXPECT_EQ(canvas.Tagged("accidental")[0].role, GlyphRole::Natural);
}

TEST_F(BeatDrawing, KeySignatureGivesTheSign) {
  drawer->geometry.keySignature = 2;  // D major: F# and C# are in the key
  Spell({{0, 4, {66}}, {4, 4, {65}}, {8, 4, {66}}});
  const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
  ASSERT_EQ(signs.size(), 2u);  // the F natural, then the F# again
  EXPECT_EQ(signs[0].role, GlyphRole::Natural);
  EXPECT_EQ(signs[1].role, GlyphRole::Sharp);
}

TEST_F(BeatDrawing, LedgerLines) {
  struct Case {
    int pitch;
    bool upper;
    int ledgers;
  };
  for (const Case c : {Case{64, true, 0}, Case{60, true, 1}, Case{81, true, 1}, Case{84, true, 2}, Case{77, true, 0},
                       Case{43, false, 0}, Case{40, false, 1}, Case{36, false, 2}, Case{59, false, 0}, Case{60, false, 1}, Case{62, false, 1}}) {
    SCOPED_TRACE(c.pitch);
    canvas.Clear();
    engine = std::make_unique<TEngraver>();
    engine->Settings.MinimizeRests = false;
    drawer->memory.ClearLine();
    Spell({{0, 16, {c.pitch}}}, c.upper);
    const std::vector<TDrawOp> ledgers = canvas.Tagged("ledger");
    EXPECT_EQ(int(ledgers.size()), c.ledgers);
    const int head = canvas.Tagged("head").at(0).y0;
    for (const TDrawOp& l : ledgers) {
      // Every ledger lies on a line step between the staff and the head.
      const int bottom = (c.upper ? drawer->geometry.upperStaffTop : drawer->geometry.lowerStaffTop) +
                         win->metrics().staffHeight - 1;
      const int top = bottom - (win->metrics().staffHeight - 1);
      EXPECT_TRUE(l.y0 < top || l.y0 > bottom);
      EXPECT_TRUE((l.y0 >= head && l.y0 < top) || (l.y0 <= head && l.y0 > bottom));
    }
  }
}

TEST_F(BeatDrawing, TablatureNumbers) {
  drawer->geometry.showTablature = true;
  struct Case {
    int pitch;
    const char* fret;
    int string;  // 0 = first (highest)
  };
  for (const Case c : {Case{64, "0", 0}, Case{69, "5", 0}, Case{55, "0", 2}, Case{40, "0", 5}, Case{28, "0", 5}}) {
    SCOPED_TRACE(c.pitch);
    canvas.Clear();
    drawer->ResetTablature();
    engine = std::make_unique<TEngraver>();
    engine->Settings.MinimizeRests = false;
    Spell({{0, 16, {c.pitch}}}, c.pitch >= 60);
    const std::vector<TDrawOp> tab = canvas.Tagged("tab");
    ASSERT_EQ(tab.size(), 1u);
    EXPECT_EQ(tab[0].text, QString::fromLatin1(c.fret));
    const std::vector<TDrawOp> again = tab;
    // Strings go down the tablature staff from the first.
    if (c.string > 0) {
      canvas.Clear();
      drawer->ResetTablature();
      drawer->DrawTablatureNumber(100, false, 64, 1);
      EXPECT_GT(again[0].y0, canvas.Tagged("tab")[0].y0);
    }
  }
}

// A chord's notes that the same string would play lowest take a string
// each; a number never runs into the one before it on its string (frets 13
// and 12 side by side read "1312"); numbers on neighbouring strings keep
// clear of each other.
TEST_F(BeatDrawing, TablatureNumbersKeepApart) {
  drawer->geometry.showTablature = true;
  canvas.Clear();
  drawer->ResetTablature();
  engine = std::make_unique<TEngraver>();
  engine->Settings.MinimizeRests = false;
  Spell({{0, 16, {69, 64}}}, true);  // A4 and E4: both on the first string, frets 5 and 0
  std::vector<TDrawOp> tab = canvas.Tagged("tab");
  ASSERT_EQ(tab.size(), 2u);
  EXPECT_NE(tab[0].y0, tab[1].y0);

  const QFontMetrics fm(FaceFont(win->fonts(), TTextFace::TabNumber));
  canvas.Clear();
  drawer->ResetTablature();
  drawer->DrawTablatureNumber(100, false, 77, 1);  // 13 on the first string
  drawer->DrawTablatureNumber(100 + fm.horizontalAdvance(QStringLiteral("13")), false, 76, 1);  // 12 right after it
  tab = canvas.Tagged("tab");
  ASSERT_EQ(tab.size(), 2u);
  const QRect first = fm.tightBoundingRect(tab[0].text).translated(tab[0].x0, tab[0].y0);
  const QRect second = fm.tightBoundingRect(tab[1].text).translated(tab[1].x0, tab[1].y0);
  EXPECT_FALSE(first.adjusted(-2, 0, 2, 0).intersects(second)) << "the numbers read as one";

  // Two notes only the first string plays, at one x: side by side, not one over the other.
  canvas.Clear();
  drawer->ResetTablature();
  drawer->DrawTablatureNumber(100, false, 86, 1);  // 22
  drawer->DrawTablatureNumber(100, false, 88, 1);  // 24
  tab = canvas.Tagged("tab");
  ASSERT_EQ(tab.size(), 2u);
  EXPECT_EQ(tab[0].y0, tab[1].y0);
  EXPECT_GE(tab[1].x0, tab[0].x0 + fm.horizontalAdvance(tab[0].text));

  // Two numbers on neighbouring strings at one x: their digits do not touch.
  canvas.Clear();
  drawer->ResetTablature();
  drawer->DrawTablatureNumber(100, false, 68, 1);  // 4 on the first string
  drawer->DrawTablatureNumber(100, false, 63, 1);  // 4 on the second
  tab = canvas.Tagged("tab");
  ASSERT_EQ(tab.size(), 2u);
  const QRect upper = fm.tightBoundingRect(tab[0].text).translated(tab[0].x0, tab[0].y0);
  const QRect lower = fm.tightBoundingRect(tab[1].text).translated(tab[1].x0, tab[1].y0);
  EXPECT_LT(std::min(upper.bottom(), lower.bottom()), std::max(upper.top(), lower.top()));
}

// The settings' tuning, and where the fretboard answers, its positions.
TEST_F(BeatDrawing, TablatureFollowsTheTuningAndTheFretboard) {
  drawer->geometry.showTablature = true;
  const auto tab = [&](int pitch, int channel = 1) {
    canvas.Clear();
    drawer->ResetTablature();
    drawer->DrawTablatureNumber(100, false, pitch, channel);
    return canvas.Tagged("tab");
  };
  // One y per string, from the first down.
  std::array<int, 6> stringY{};
  for (int s = 0; s < 6; ++s) stringY[size_t(s)] = tab(drawer->geometry.tuning[size_t(s)])[0].y0;
  ASSERT_LT(stringY[0], stringY[5]);

  // Drop D: the low D is the sixth string open, not the fourth.
  ASSERT_EQ(tab(38)[0].y0, stringY[3]);
  drawer->geometry.tuning[5] = 38;
  std::vector<TDrawOp> t = tab(38);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, QStringLiteral("0"));
  EXPECT_EQ(t[0].y0, stringY[5]);
  drawer->geometry.tuning[5] = 40;

  // The fretboard's positions: E4 in the fifth-fret box is string 2 fret 5.
  std::vector<std::pair<int, int>> answer{{2, 5}};
  bool fretboard = true;
  int askedChannel = 0;
  drawer->geometry.tabPositions = [&](int channel, int, std::vector<std::pair<int, int>>& out) {
    askedChannel = channel;
    out = answer;
    return fretboard;
  };
  t = tab(64, 3);
  EXPECT_EQ(askedChannel, 3);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, QStringLiteral("5"));
  EXPECT_EQ(t[0].y0, stringY[1]);
  answer = {{1, 0}, {2, 5}};  // every position: a number on each string that has it
  t = tab(64);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].y0, stringY[1]);
  answer = {};                // no position in the box: no number
  EXPECT_TRUE(tab(64).empty());
  fretboard = false;          // no fretboard: the tuning's own string
  t = tab(64);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].y0, stringY[0]);
}

TEST_F(BeatDrawing, ABarWhollyLeftOfTheScreenDrawsAndRecordsNothing) {
  drawer->geometry.screenFirstTick = 3840;  // the screen starts two bars later
  Spell({{0, 4, {67}}, {4, 4, {69}}, {8, 2, {71}}, {10, 2, {72}}, {12, 4, {74}}});
  EXPECT_TRUE(canvas.ops().empty());
  EXPECT_EQ(win->PageNoteCount(), 0);
  EXPECT_EQ(win->GridLineCount(0), 0);
  // The bar on the screen records its notes and slots.
  drawer->geometry.screenFirstTick = 0;
  engine = std::make_unique<TEngraver>();
  engine->Settings.MinimizeRests = false;
  Spell({{0, 4, {67}}, {4, 4, {69}}});
  EXPECT_EQ(win->PageNoteCount(), 2);
  EXPECT_GE(win->GridLineCount(0), 8);
}

TEST_F(BeatDrawing, RestsAndExtremePitchesStayInTheirTables) {
  // A chord of twenty notes keeps sixteen heads; pitches 0 and 127 draw.
  std::vector<int> many;
  for (int p = 40; p < 80; p += 2) many.push_back(p);
  Spell({{0, 4, many}, {8, 4, {127}}}, true);
  EXPECT_EQ(canvas.Tagged("head").size(), 17u);
  EXPECT_FALSE(canvas.Tagged("rest").empty());
  // G9 stands 39 steps over middle C: 37 over the treble staff's bottom line,
  // and nothing drawn reaches further out than its ledger lines and stem.
  const long double step = win->metrics().stepHeight;
  const int sh = win->metrics().staffHeight;
  const int upperBottom = 200 + sh - 1, lowerBottom = 200 + 5 * sh - 1;
  int highest = INT32_MAX;
  for (const TDrawOp& op : canvas.Tagged("head")) highest = std::min(highest, op.y0);
  EXPECT_NEAR(highest, upperBottom - 37 * step, 1);
  for (const TDrawOp& op : canvas.ops()) {
    EXPECT_GE(std::min(op.y0, op.y1), highest - sh) << op.tag;
    EXPECT_LE(std::max(op.y0, op.y1), lowerBottom + sh) << op.tag;
  }
  canvas.Clear();
  engine = std::make_unique<TEngraver>();
  Spell({{0, 4, {0}}}, false);
  ASSERT_EQ(canvas.Tagged("head").size(), 1u);
  // C-1, 35 steps under middle C: 25 under the bass staff's bottom line (G2).
  const int lowest = canvas.Tagged("head")[0].y0;
  EXPECT_NEAR(lowest, lowerBottom + 25 * step, 1);
  for (const TDrawOp& op : canvas.ops()) {
    EXPECT_GE(std::min(op.y0, op.y1), upperBottom - 4 * sh) << op.tag;
    EXPECT_LE(std::max(op.y0, op.y1), lowest + sh) << op.tag;
  }
}

TEST_F(BeatDrawing, WholeAndHalfRestsAreDifferentGlyphs) {
  Spell({});  // an empty bar: one whole rest
  ASSERT_EQ(canvas.Tagged("rest").size(), 1u);
  EXPECT_EQ(canvas.Tagged("rest")[0].role, GlyphRole::RestWhole);
  canvas.Clear();
  engine = std::make_unique<TEngraver>();
  engine->Settings.MinimizeRests = false;
  Spell({{0, 8, {67}}});
  ASSERT_FALSE(canvas.Tagged("rest").empty());
  EXPECT_EQ(canvas.Tagged("rest")[0].role, GlyphRole::RestHalf);
}

TEST_F(BeatDrawing, TheSpacingPassDrawsNothingAndRecordsTheSlots) {
  engine->SpacingPass = 1;
  Spell({{0, 3, {61}}, {3, 1, {69}}, {4, 4, {60, 62}}});
  EXPECT_TRUE(canvas.ops().empty());
  EXPECT_EQ(win->PageNoteCount(), 0);
  EXPECT_EQ(drawer->barLayout.kind[0], kColumnNoteAccidental);
  EXPECT_EQ(drawer->barLayout.kind[3], kColumnNote);
  EXPECT_EQ(drawer->barLayout.slotFacts[0].dotted, 1);
  EXPECT_EQ(drawer->barLayout.slotFacts[4].displacedRight, 1);
  EXPECT_EQ(drawer->barLayout.barWidthPixels, 1000);
}

TEST_F(BeatDrawing, PaintsThroughTheGlyphLayer) {
  QImage image(1200, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TPainterCanvas paint(painter, win->fonts());
  drawer->SetCanvas(paint);
  Spell({{0, 2, {67}}, {2, 2, {71}}});
  painter.end();
  // The first head's centre is black.
  const int y = drawer->StepY(drawer->StepOf(67), false);
  EXPECT_LT(qRed(image.pixel(SlotX(0), y)), 80);
  // Nothing left of the note area (the clip).
  for (int x = 0; x < 100 - win->metrics().headWidth; ++x)
    for (int yy = 0; yy < 600; yy += 3) ASSERT_EQ(image.pixel(x, yy), qRgb(255, 255, 255));
}
