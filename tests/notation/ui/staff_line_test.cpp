// One line of notation onto a recording canvas: song events in track 1, the
// window's gatherer and bar map, the line drawing every bar the engine
// spells. The spacing pass (bars measured, laid out, drawn at their new
// slots), time signatures, chord symbols and lyrics, read from the display
// list.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notation/NotationSettings.h"
#include "notation/ui/NotationFonts.h"
#include "notation/ui/StaffLine.h"
#include "notation/ui/StaffWinObj2.h"
#include "tests/song/SongTestSupport.h"

namespace {

class StaffLineTest : public SongModelTest {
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
  void Note(int32_t tick, int pitch, int duration) { InsertEvent(1, 0x90, uint8_t(pitch), 90, tick, uint16_t(duration), false); }
  // Four 4/4 bars on a 1000-pixel note area: a whole note is 250 pixels.
  TLineRequest Request(bool spacing) const {
    TLineRequest r;
    r.firstTick = 0;
    r.lineTicks = 4 * 1920;
    r.noteAreaLeft = 100;
    r.noteAreaWidth = 1000;
    r.staffRight = 1110;
    r.upperTop = 200;
    r.lowerTop = 200 + 4 * win->metrics().staffHeight;
    r.spacing = spacing;
    r.device = host.fonts.device;
    return r;
  }
  TRecordingCanvas& Draw(const TLineRequest& r) {
    track.LoadSongTrack(1, gatherer.Settings);
    gatherer.SetTrack(&track);
    line = std::make_unique<TStaffLine>(win->fonts(), win.get(), &gatherer, &bars);
    canvas.Clear();
    line->Draw(canvas, nullptr, r);
    return canvas;
  }
  // The left edges of the heads of the upper staff, left to right.
  std::vector<int> UpperHeads(const TLineRequest& r) const {
    std::vector<int> xs;
    for (const TDrawOp& op : canvas.Tagged("head"))
      if (op.y0 < r.lowerTop - win->metrics().staffHeight) xs.push_back(op.x0);
    std::sort(xs.begin(), xs.end());
    return xs;
  }
  std::vector<TDrawOp> Texts(const char* tag) const { return canvas.Tagged(tag); }

  TStaffHost host;
  std::unique_ptr<StaffWinObj2> win;
  TTrackView track;
  TStaffGatherer gatherer;
  TBarMap bars;
  std::unique_ptr<TStaffLine> line;
  TRecordingCanvas canvas;
};

}  // namespace

// Eight sixteenths, the sixth a C sharp, in a bar a quarter of the line wide
// at a large staff: the fixed table's sixteenths are closer than a head is
// wide, and its sign ran into the head before it. Every column now keeps
// its heads and its sign clear of the one before; the spacing pass gives the
// sign's column more room than the others, taken from the empty half of the
// bar.
TEST_F(StaffLineTest, ASignKeepsClearOfTheHeadBeforeItWithOrWithoutTheSpacingPass) {
  const int pitches[8] = {72, 74, 76, 77, 79, 73, 76, 74};
  for (int i = 0; i < 8; ++i) Note(i * 120, pitches[i], 110);
  Note(1920, 72, 1900);

  const auto sharps = [this] {
    std::vector<TDrawOp> signs = canvas.Tagged("accidental");
    std::sort(signs.begin(), signs.end(), [](const TDrawOp& a, const TDrawOp& b) { return a.x0 < b.x0; });
    return signs;
  };
  const int head = win->metrics().headWidth;
  for (const bool spacing : {false, true}) {
    const TLineRequest r = Request(spacing);
    Draw(r);
    const std::vector<int> heads = UpperHeads(r);
    ASSERT_EQ(heads.size(), 9u);
    const std::vector<TDrawOp> signs = sharps();
    ASSERT_EQ(signs.size(), 2u);  // the C of the next bar gets its natural back
    EXPECT_GT(signs[0].x0, heads[4] + head) << spacing;
    EXPECT_LT(signs[0].x0, heads[5]) << spacing;
    // Heads side by side, not over each other; still in the bar, in order,
    // and the next bar's note in its bar.
    for (size_t i = 1; i < 8; ++i) EXPECT_GE(heads[i] - heads[i - 1], head) << spacing << i;
    EXPECT_LT(heads[7] + head, line->TickX(1920)) << spacing;
    EXPECT_GT(heads[8], line->TickX(1920)) << spacing;
    EXPECT_LT(heads[8], line->TickX(2 * 1920)) << spacing;
    if (spacing) {
      EXPECT_GT(heads[5] - heads[4], heads[2] - heads[1]);
    }
  }
}

// Measuring spells each bar once more: what is drawn must be one spelling,
// with the held notes carried once (the tie into the next bar and within a
// bar drawn once each, from the note it holds).
TEST_F(StaffLineTest, MeasuringLeavesOneSpellingBehind) {
  Note(0, 72, 470);
  Note(480, 76, 470);
  Note(960, 79, 1440);  // into the next bar: tied over the bar line
  Note(2400, 77, 110);
  Note(2520, 78, 110);  // F sharp after F: a sign
  Note(2640, 74, 470);
  Note(3840, 60, 1920);  // the lower staff

  TRecordingCanvas fixed;
  Draw(Request(false));
  fixed = canvas;
  const TLineRequest r = Request(true);
  Draw(r);
  for (const char* tag : {"head", "tie", "accidental", "rest", "stem", "beam", "barline"})
    EXPECT_EQ(canvas.Tagged(tag).size(), fixed.Tagged(tag).size()) << tag;
  EXPECT_EQ(line->BarsDrawn(), 4);
  // The tie runs from the held note's head to the next bar's.
  const std::vector<int> heads = UpperHeads(r);
  const std::vector<TDrawOp> ties = canvas.Tagged("tie");
  ASSERT_FALSE(ties.empty());
  // The held G over the bar line (the second tie holds the D across beat 3).
  ASSERT_EQ(heads.size(), 9u);
  ASSERT_EQ(ties.size(), 2u);
  EXPECT_GT(ties[0].rect.left(), heads[2]);
  EXPECT_LT(ties[0].rect.right(), heads[3] + win->metrics().headWidth);
  EXPECT_GT(ties[1].rect.left(), heads[6]);
  EXPECT_LT(ties[1].rect.right(), heads[7] + win->metrics().headWidth);
  // A second line drawn after it starts afresh: the same again.
  line->ResetSpelling();
  TRecordingCanvas first = canvas;
  canvas.Clear();
  line->Draw(canvas, nullptr, r);
  EXPECT_EQ(canvas.Tagged("head").size(), first.Tagged("head").size());
  EXPECT_EQ(canvas.Tagged("tie").size(), first.Tagged("tie").size());
}

// A note held past the screen line's last bar leaves it with a tie that
// reaches the staff's end, and the next line brings it in to the note it
// holds; a line ending inside a bar draws no tie out of it.
TEST_F(StaffLineTest, ATieLeavesTheScreenLineAndComesIntoTheNext) {
  Note(3 * 1920 + 960, 72, 1900);  // from bar 4's third beat into bar 5
  Note(4 * 1920 + 960, 74, 470);
  TLineRequest r = Request(false);
  Draw(r);
  std::vector<TDrawOp> ties = canvas.Tagged("tie");
  std::vector<int> heads = UpperHeads(r);
  ASSERT_EQ(heads.size(), 1u);
  ASSERT_EQ(ties.size(), 1u) << "the tie out of the line";
  EXPECT_GT(ties[0].rect.left(), heads[0]);
  EXPECT_GE(ties[0].rect.right(), r.staffRight);

  r.firstTick = 4 * 1920;
  Draw(r);
  ties = canvas.Tagged("tie");
  heads = UpperHeads(r);
  ASSERT_EQ(heads.size(), 2u);
  ASSERT_EQ(ties.size(), 1u) << "the tie into the next line";
  EXPECT_LT(ties[0].rect.right(), heads[0] + win->metrics().headWidth);

  // The line ends in the middle of bar 4: nothing leaves it.
  r.firstTick = 0;
  r.stopTick = 3 * 1920 + 1440;
  Draw(r);
  EXPECT_TRUE(canvas.Tagged("tie").empty());
}

// The time signature at the start of the song's first line and after the
// bar line where the meter changes (both staves), nowhere else.
TEST_F(StaffLineTest, TimeSignaturesAtTheStartAndWhereTheMeterChanges) {
  bars.Set({TBarMap::Segment{0, 1, 4, 4}, TBarMap::Segment{1920, 2, 3, 4}}, 480);
  Note(0, 72, 1900);
  Note(1920, 74, 1400);
  Note(3360, 76, 1400);
  TLineRequest r = Request(false);
  r.lineTicks = 1920 + 2 * 1440;
  r.timeSignature = true;
  Draw(r);
  std::vector<TDrawOp> digits = Texts("time");
  ASSERT_EQ(digits.size(), 8u);  // 4/4 at the start, 3/4 at bar 2, on two staves
  const int bar2 = line->BarX(1920);
  int atChange = 0;
  for (const TDrawOp& d : digits) {
    if (d.x0 < r.noteAreaLeft) {
      EXPECT_EQ(d.text, QStringLiteral("4"));
    } else {
      ++atChange;
      EXPECT_GE(d.x0, bar2 - win->metrics().halfHeadWidth);
      EXPECT_LT(d.x0, bar2 + win->metrics().headWidth);
    }
  }
  EXPECT_EQ(atChange, 4);
  EXPECT_EQ(std::count_if(digits.begin(), digits.end(), [](const TDrawOp& d) { return d.text == "3"; }), 2);

  r.meterChanges = false;
  r.timeSignature = false;
  Draw(r);
  EXPECT_TRUE(Texts("time").empty());
}

// A key or meter change inside the line: naturals for the signs dropped and
// the new key's signs after the bar line, the time signature after them, and
// the bar's first note right of it all, inside the bar (not under the signs).
TEST_F(StaffLineTest, AKeyOrMeterChangeStandsInsideTheLineWithRoom) {
  struct Case {
    int8_t from, to;
    int naturals, signs;
    GlyphRole role;
  } cases[] = {{0, -3, 0, 3, GlyphRole::Flat}, {-3, 0, 3, 0, GlyphRole::Flat}, {2, -1, 2, 1, GlyphRole::Flat},
               {4, 2, 2, 2, GlyphRole::Sharp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    ResetSongModel();
    bars.Set({TBarMap::Segment{0, 1, 4, 4}, TBarMap::Segment{2 * 1920, 3, 3, 4}}, 480);
    KeyChanges = {{0, c.from}, {1920, c.to}};
    for (const int32_t t : {0, 1920, 2 * 1920}) Note(t, 72, 470);
    TLineRequest r = Request(false);
    r.key = c.from;
    r.lineTicks = 2 * 1920 + 1440;
    Draw(r);
    const int bar2 = line->BarX(1920) - win->metrics().halfHeadWidth, bar3 = line->BarX(2 * 1920) - win->metrics().halfHeadWidth;
    int naturals = 0, signs = 0, signsRight = 0;
    // By staff: the line's own signature and the naturals of the change.
    std::vector<int> ownY[2], naturalY[2];
    for (const TDrawOp& k : canvas.Tagged("key")) {
      const int staff = k.y0 < r.lowerTop ? 0 : 1;
      if (k.x0 < bar2) {  // the line's own signature
        ownY[staff].push_back(k.y0);
        continue;
      }
      if (k.role == GlyphRole::Natural) naturalY[staff].push_back(k.y0);
      EXPECT_LT(k.x0, bar3);
      (k.role == GlyphRole::Natural ? naturals : signs) += 1;
      if (k.role != GlyphRole::Natural) EXPECT_EQ(k.role, c.role);
      signsRight = std::max(signsRight, k.x0 + int(win->fonts().glyphs->width(k.role)));
    }
    EXPECT_EQ(naturals, 2 * c.naturals) << "on both staves";
    EXPECT_EQ(signs, 2 * c.signs);
    // Each natural stands on the step of a sign dropped: the old key's last ones.
    const size_t kept = size_t(std::abs(c.from) - c.naturals);
    for (int staff = 0; staff < 2; ++staff) {
      ASSERT_EQ(ownY[staff].size(), size_t(std::abs(c.from)));
      ASSERT_EQ(naturalY[staff].size(), size_t(c.naturals));
      for (size_t i = 0; i < naturalY[staff].size(); ++i)
        EXPECT_EQ(naturalY[staff][i], ownY[staff][kept + i]) << "staff " << staff << " natural " << i;
    }
    const std::vector<TDrawOp> time = canvas.Tagged("time");
    ASSERT_EQ(time.size(), 4u);
    int timeRight = 0;
    for (const TDrawOp& t : time) {
      EXPECT_GT(t.x0, bar3);
      timeRight = std::max(timeRight, t.x0 + QFontMetrics(FaceFont(win->fonts(), TTextFace::Digits)).horizontalAdvance(t.text));
    }
    const std::vector<int> heads = UpperHeads(r);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_GT(heads[1], signsRight) << "the first note of the new key's bar";
    EXPECT_GT(heads[2], timeRight) << "the first note of the new meter's bar";
    EXPECT_LT(heads[1], bar3);
  }
  KeyChanges.clear();
}

// A key change inside the line starts the line's sign memory afresh: the
// F natural of the bar before does not make the new key's F sharp need a sign.
TEST_F(StaffLineTest, AKeyChangeInsideTheLineForgetsTheSignsBeforeIt) {
  ResetSongModel();
  bars.Set({TBarMap::Segment{0, 1, 4, 4}}, 480);
  KeyChanges = {{0, 0}, {1920, 1}};
  Note(0, 77, 470);     // F in C major: no sign
  Note(1920, 78, 470);  // F sharp in G major: the key's own
  TLineRequest r = Request(false);
  r.key = 0;
  r.lineTicks = 2 * 1920;
  Draw(r);
  EXPECT_TRUE(canvas.Tagged("accidental").empty()) << "no sign on either F";
  KeyChanges.clear();
}

// A key change of many signs in a bar an eighth of the line wide: the signs
// once took three quarters of the bar and still ran over its first notes and
// its bar line. The line now gives the bar the signs' width from its other
// bars: the signs stand clear of the bar's heads, stems, signs and rests and
// of the next bar line, the line keeps its bars and its end, and the chord
// symbol over the bar's first beat stands over its first head.
TEST_F(StaffLineTest, AKeyChangeOfManySignsTakesItsRoomFromTheLine) {
  struct Case {
    int8_t from, to;
    bool printing;
  } cases[] = {{7, -7, false}, {-6, 5, true}, {0, 7, false}};
  const TNotationMetrics& m = win->metrics();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    ResetSongModel();
    KeyChanges = {{0, c.from}, {2 * 1920, c.to}};
    for (int bar = 0; bar < 8; ++bar)
      for (const int32_t t : {0, 240, 960, 1440}) Note(bar * 1920 + t, bar == 2 ? 72 : 74, 230);
    BeatChords[8] = MakeChordCode(1, 1, 0);  // C over bar 3
    TLineRequest r = Request(false);
    r.key = c.from;
    r.lineTicks = 8 * 1920;
    r.printing = c.printing;
    r.chordSymbols = true;
    Draw(r);
    EXPECT_EQ(line->BarsDrawn(), 8);
    const int hw = m.halfHeadWidth;
    const int bar3 = line->BarX(2 * 1920) - hw, bar4 = line->BarX(3 * 1920) - hw;
    std::vector<int> barLines;
    for (const TDrawOp& b : canvas.Tagged("barline")) barLines.push_back(b.x0);
    std::sort(barLines.begin(), barLines.end());
    ASSERT_EQ(barLines.size(), 8u);
    EXPECT_EQ(barLines[1], bar3);
    EXPECT_EQ(barLines[2], bar4);
    EXPECT_EQ(barLines.back(), r.noteAreaLeft + r.noteAreaWidth - hw) << "the line ends where it did";
    int signsRight = 0, signs = 0;
    for (const TDrawOp& k : canvas.Tagged("key")) {
      if (k.x0 < bar3) continue;  // the line's own signature
      ++signs;
      signsRight = std::max(signsRight, k.x0 + int(std::ceil(win->fonts().glyphs->width(k.role))));
    }
    ASSERT_GE(signs, 2 * 7);
    EXPECT_LT(signsRight, bar4);
    // What the bar's notes drew starts right of the signs.
    int notesLeft = INT32_MAX, heads = 0;
    for (const char* tag : {"head", "stem", "accidental", "rest", "dot"})
      for (const TDrawOp& op : canvas.Tagged(tag)) {
        const int left = std::min(op.x0, op.kind == TDrawOp::Line ? op.x1 : op.x0);
        if (left < bar3 || left >= bar4) continue;
        notesLeft = std::min(notesLeft, left);
        heads += op.tag == "head";
      }
    EXPECT_GE(heads, 4);
    EXPECT_GT(notesLeft, signsRight) << "signs over the bar's first notes";
    // The other bars gave the room: the notes of bar 3 are no more squeezed than theirs.
    const std::vector<int> upper = UpperHeads(r);
    ASSERT_EQ(upper.size(), 32u);
    EXPECT_GE(upper[11] - upper[8], (upper[3] - upper[0]) - 2);
    const std::vector<TDrawOp> chords = Texts("chord");
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0].x0, line->TickX(2 * 1920));
    EXPECT_GE(chords[0].x0, upper[8]);
    EXPECT_LE(chords[0].x0, upper[8] + m.headWidth);
  }
  KeyChanges.clear();
}

// Chord symbols over the upper staff at their beats, above the highest note
// near them; every other one raised when they crowd.
TEST_F(StaffLineTest, ChordSymbolsStandOverTheirBeats) {
  Note(0, 72, 470);
  Note(960, 96, 470);  // C7, high over the staff
  BeatChords[0] = MakeChordCode(1, 1, 0);   // C
  BeatChords[2] = MakeChordCode(1, 8, 0);   // G
  BeatChords[4] = MakeChordCode(1, 6, 0);   // F
  TLineRequest r = Request(false);
  r.chordSymbols = true;
  Draw(r);
  const std::vector<TDrawOp> chords = Texts("chord");
  ASSERT_EQ(chords.size(), 3u);
  EXPECT_EQ(chords[0].text.left(1), QStringLiteral("C"));
  EXPECT_EQ(chords[1].text.left(1), QStringLiteral("G"));
  EXPECT_EQ(chords[0].x0, line->TickX(0));
  EXPECT_EQ(chords[1].x0, line->TickX(960));
  EXPECT_EQ(chords[2].x0, line->TickX(1920));
  for (const TDrawOp& c : chords) EXPECT_LT(c.y0, r.upperTop);
  // The G stands over the C7 head; more than two bars on the line raise every other symbol.
  int highHead = INT32_MAX;
  for (const TDrawOp& h : canvas.Tagged("head")) highHead = std::min(highHead, h.y0);
  EXPECT_LT(chords[1].y0, highHead - win->metrics().stepHeight);
  EXPECT_EQ(chords[0].y0, chords[2].y0);  // both raised

  r.chordSymbols = false;
  Draw(r);
  EXPECT_TRUE(Texts("chord").empty());
}

// A beamed group with stems up reaching high over the staff stops at the
// chord symbols' line where a symbol stands at its beat or the beat next to
// it in the bar, still clear of its heads; elsewhere it reaches as high as
// its heads ask.
TEST_F(StaffLineTest, StemsGoingUpStopAtTheChordLine) {
  // Every beat of two bars: two eighths, C4 and F5, stems up, the beam high
  // over the staff.
  for (int beat = 0; beat < 8; ++beat) {
    Note(beat * 480, 60, 230);
    Note(beat * 480 + 240, 77, 230);
  }
  BeatChords[0] = MakeChordCode(1, 1, 0);  // bar 1, beat 1: beats 1 and 2 stop
  BeatChords[7] = MakeChordCode(1, 8, 0);  // bar 2, beat 4: beats 3 and 4 stop
  const bool limited[8] = {true, true, false, false, false, false, true, true};
  TLineRequest r = Request(false);
  r.lineTicks = 2 * 1920;
  r.chordSymbols = true;
  r.chordVerticalPosition = 1;  // the lowest row
  // The highest stem end and beam edge over a beat.
  struct Tops {
    int stem = INT32_MAX, beam = INT32_MAX, stems = 0;
  };
  const auto tops = [&](int beat) {
    Tops t;
    const int left = line->TickX(beat * 480), right = line->TickX(beat * 480 + 480) - win->metrics().halfHeadWidth;
    for (const TDrawOp& s : canvas.Tagged("stem"))
      if (s.x0 > left && s.x0 < right) {
        t.stem = std::min({t.stem, s.y0, s.y1});
        ++t.stems;
      }
    for (const TDrawOp& b : canvas.Tagged("beam")) {
      const bool rect = b.kind == TDrawOp::FillRect;
      const int x0 = rect ? b.rect.left() : b.corners[0].x(), x1 = rect ? b.rect.right() : b.corners[1].x();
      const int y0 = rect ? b.rect.top() : b.corners[0].y(), y1 = rect ? b.rect.top() : b.corners[1].y();
      if (x0 > left && x0 < right) t.beam = std::min(t.beam, y0);
      if (x1 > left && x1 < right) t.beam = std::min(t.beam, y1);
    }
    return t;
  };
  Draw(r);
  const std::vector<TDrawOp> chords = Texts("chord");
  ASSERT_EQ(chords.size(), 2u);
  ASSERT_EQ(chords[0].y0, chords[1].y0);
  const int chordLine = chords[0].y0;
  const int step = int(win->metrics().stepHeight + 0.5);
  int f5 = INT32_MAX;
  for (const TDrawOp& h : canvas.Tagged("head")) f5 = std::min(f5, h.y0);
  for (int beat = 0; beat < 8; ++beat) {
    SCOPED_TRACE(beat);
    const Tops t = tops(beat);
    ASSERT_EQ(t.stems, 2);
    ASSERT_NE(t.beam, INT32_MAX);
    EXPECT_LE(t.stem, f5 - step);  // clear of the high head either way
    if (limited[beat]) {
      EXPECT_GE(t.stem, chordLine);
      EXPECT_GE(t.beam, chordLine - 1);
    } else {
      EXPECT_LT(t.stem, chordLine - step);
    }
  }

  // Without chord symbols every beat reaches as high.
  r.chordSymbols = false;
  Draw(r);
  for (int beat = 0; beat < 8; ++beat) EXPECT_LT(tops(beat).stem, chordLine - step) << beat;
}

// Lyric events of the track under the upper staff, each under the nearest
// head, the syllables never overlapping; underscores are not written.
TEST_F(StaffLineTest, LyricsGoUnderTheirNotesWithoutOverlapping) {
  const char* words[] = {"Twin-", "kle_", "twin-", "kle", "little", "star"};
  for (int i = 0; i < 6; ++i) {
    Note(i * 240, 72 + i, 230);
    std::string w = words[i];
    const NodeIndex n = InsertEvent(1, kLyricStatus, 0, 0, i * 240, 0, false);
    Node(n).word = AddLyric(w);
  }
  TLineRequest r = Request(false);
  r.lineTicks = 1920;  // one bar: eighths 125 pixels apart
  r.lyrics = &track;
  Draw(r);
  const std::vector<TDrawOp> lyrics = Texts("lyric");
  ASSERT_EQ(lyrics.size(), 6u);
  const std::vector<int> heads = UpperHeads(r);
  ASSERT_EQ(heads.size(), 6u);
  const QFontMetrics fm(FaceFont(win->fonts(), TTextFace::Lyric));
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(lyrics[i].x0, heads[i]) << i;
    EXPECT_GT(lyrics[i].y0, r.upperTop + win->metrics().staffHeight);
    EXPECT_LT(lyrics[i].y0, r.lowerTop);
    EXPECT_FALSE(lyrics[i].text.contains('_'));
  }
  // Crowded: a quarter of the room, the syllables pushed right of each other.
  r.lineTicks = 4 * 1920;
  Draw(r);
  const std::vector<TDrawOp> tight = Texts("lyric");
  ASSERT_EQ(tight.size(), 6u);
  for (size_t i = 1; i < 6; ++i) {
    if (tight[i].y0 == tight[i - 1].y0) {
      EXPECT_GE(tight[i].x0, tight[i - 1].x0 + fm.horizontalAdvance(tight[i - 1].text));
    }
  }
}

// A note tied over a bar line, or into a line from the one before, does not
// write its sign again; the next F sharp of the bar needs none either, and
// the F after it gets its natural.
TEST_F(StaffLineTest, ATiedOverNoteDoesNotRepeatItsSign) {
  Note(960, 78, 1440);   // F#5 from bar 1's third beat to bar 2's second
  Note(1920 + 960, 78, 470);
  Note(1920 + 1440, 77, 470);
  struct Line {
    int32_t first;
    int32_t carryFromBar;
    size_t signs;  // sharps and naturals drawn
  };
  for (const Line l : {Line{0, 0, 2}, Line{1920, 1, 1}}) {
    SCOPED_TRACE(l.first);
    TLineRequest r = Request(false);
    r.firstTick = l.first;
    r.lineTicks = 2 * 1920 - l.first;
    r.carryFromBar = l.carryFromBar;
    Draw(r);
    std::vector<TDrawOp> signs = canvas.Tagged("accidental");
    std::sort(signs.begin(), signs.end(), [](const TDrawOp& a, const TDrawOp& b) { return a.x0 < b.x0; });
    ASSERT_EQ(signs.size(), l.signs);
    if (l.first == 0) EXPECT_EQ(signs.front().role, GlyphRole::Sharp);
    EXPECT_EQ(signs.back().role, GlyphRole::Natural);
    EXPECT_GT(signs.back().x0, line->TickX(1920 + 1440) - 3 * win->metrics().headWidth) << "the F's natural";
  }
}

// A bar that opens with a sign keeps it right of its bar line: the bar's
// notes move over by the sign's room; a bar opening without one is left as
// it was.
TEST_F(StaffLineTest, ASignAtABarsStartStaysRightOfTheBarLine) {
  int plain = 0;                          // the head's x without a sign
  for (const int pitch : {79, 78, 70}) {  // G5 (no sign), F#5, Bb4
    SCOPED_TRACE(pitch);
    ResetSongModel();
    Note(0, 72, 1900);
    Note(1920, pitch, 470);
    Note(1920 + 480, 72, 470);
    TLineRequest r = Request(false);
    r.lineTicks = 2 * 1920;
    Draw(r);
    const int barLine = line->BarX(1920) - win->metrics().halfHeadWidth;
    const std::vector<TDrawOp> barLines = canvas.Tagged("barline");
    ASSERT_TRUE(std::any_of(barLines.begin(), barLines.end(), [&](const TDrawOp& b) { return b.x0 == barLine; }));
    const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
    const std::vector<int> heads = UpperHeads(r);
    ASSERT_EQ(heads.size(), 3u);
    if (pitch == 79) {
      EXPECT_TRUE(signs.empty());
      plain = heads[1];
      continue;
    }
    ASSERT_EQ(signs.size(), 1u);
    EXPECT_GT(signs[0].x0, barLine + 1);
    EXPECT_LT(signs[0].x0, heads[1]);
    EXPECT_GT(heads[1], plain);
    EXPECT_LT(heads[2], line->TickX(2 * 1920)) << "the bar keeps its notes";
  }
}

// A bar of eighth chords, each of two signs (sharps, then naturals), in a
// line of four bars: at its length's share of the line its sign columns
// were squeezed into the heads before them. The line now measures
// each bar's notes first and gives the bar at least that; the others share
// what is left, and the line keeps its bars and its end.
TEST_F(StaffLineTest, ACrowdedBarGetsTheRoomItsSignsNeed) {
  for (const bool printing : {false, true}) {
    SCOPED_TRACE(printing);
    ResetSongModel();
    for (int i = 0; i < 8; ++i)
      for (const int pitch : i % 2 ? std::array{72, 77} : std::array{73, 78}) Note(i * 240, pitch, 230);
    for (int bar = 1; bar < 4; ++bar) Note(bar * 1920, 72, 1900);
    TLineRequest r = Request(false);
    r.printing = printing;
    Draw(r);
    EXPECT_EQ(line->BarsDrawn(), 4);
    const TNotationFonts& f = win->fonts();
    std::vector<TBox> heads;
    for (const TDrawOp& op : canvas.Tagged("head")) heads.push_back(NoteHeadInk(f, op.role, op.x0, op.y0, op.scale));
    const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
    ASSERT_EQ(signs.size(), 16u);
    int touching = 0;
    for (const TDrawOp& sign : signs) {
      const TBox box = GlyphInk(f, sign.role, sign.x0, sign.y0, sign.scale);
      touching += std::any_of(heads.begin(), heads.end(), [&](const TBox& h) { return h.Overlaps(box); });
    }
    EXPECT_EQ(touching, 0) << "signs over heads";
    const int hw = win->metrics().halfHeadWidth;
    EXPECT_GT(line->BarX(1920) - line->BarX(0), 2 * (line->BarX(2 * 1920) - line->BarX(1920)));
    EXPECT_EQ(line->BarX(4 * 1920) - hw, r.noteAreaLeft + r.noteAreaWidth - hw) << "the line ends where it did";
    // The mouse maps through the same layout.
    TLineState state;
    state.ScreenFirstTick = r.firstTick;
    state.LineTicks = r.lineTicks;
    TLineGeometry g;
    g.NoteAreaLeft = r.noteAreaLeft;
    g.NoteAreaWidth = r.noteAreaWidth;
    g.Warp = line->Warp();
    ASSERT_FALSE(g.Warp.ticks.empty());
    for (const int32_t tick : {600, 1920 + 960}) EXPECT_NEAR(TickAtLineX(state, g, line->TickX(tick)), tick, 30);
  }
}

// A triplet's last note held past the line's end: its tie left from the
// slot the engine rounds the triplet's position to, behind the note. It
// leaves the note's own head.
TEST_F(StaffLineTest, ATieOutOfTheLineLeavesATripletsNote) {
  for (const bool spacing : {false, true}) {
    SCOPED_TRACE(spacing);
    ResetSongModel();
    for (int bar = 0; bar < 3; ++bar) Note(bar * 1920, 72, 1900);
    const int32_t beat = 3 * 1920 + 1440;
    Note(beat, 76, 150);
    Note(beat + 160, 77, 150);
    Note(beat + 320, 79, 160 + 960);  // into bar 5
    TLineRequest r = Request(spacing);
    Draw(r);
    ASSERT_FALSE(Texts("tuplet").empty());
    const std::vector<int> heads = UpperHeads(r);
    ASSERT_EQ(heads.size(), 6u);
    const std::vector<TDrawOp> ties = canvas.Tagged("tie");
    ASSERT_EQ(ties.size(), 1u);
    const int hw = win->metrics().headWidth;
    EXPECT_GE(ties[0].rect.left(), heads[5] + hw);
    EXPECT_LE(ties[0].rect.left(), heads[5] + 3 * hw / 2);
    EXPECT_GE(ties[0].rect.right(), r.staffRight);
  }
}

// A crowded bar gets more room than the sparse one after it: a tie from its
// last note over the bar line was reckoned back from the next bar's start in
// that bar's narrower scale, and was drawn as a short arc right of the bar
// line, far from its note. It runs from the note it holds to the next head.
TEST_F(StaffLineTest, ATieOverTheBarLineLeavesItsNoteInABarOfAnotherScale) {
  for (const bool printing : {false, true}) {
    SCOPED_TRACE(printing);
    ResetSongModel();
    for (int i = 0; i < 15; ++i) Note(i * 120, i % 2 ? 78 : 73, 110);
    Note(15 * 120, 76, 120 + 470);  // held into bar 2
    Note(1920 + 480, 74, 1400);
    for (int bar = 2; bar < 4; ++bar) Note(bar * 1920, 72, 1900);
    TLineRequest r = Request(false);
    r.printing = printing;
    Draw(r);
    const std::vector<int> heads = UpperHeads(r);
    ASSERT_EQ(heads.size(), 20u);
    const int hw = win->metrics().headWidth;
    ASSERT_GT(line->BarX(1920) - line->BarX(0), line->BarX(2 * 1920) - line->BarX(1920) + 2 * hw);
    std::vector<TDrawOp> into;  // the tie into bar 2's first head
    for (const TDrawOp& op : canvas.Tagged("tie"))
      if (op.rect.right() > heads[15] + hw && op.rect.right() < heads[16] + hw) into.push_back(op);
    ASSERT_EQ(into.size(), 1u);
    // From past its note's head, over the bar line, to short of the next.
    EXPECT_GE(into[0].rect.left(), heads[15] + hw);
    EXPECT_LE(into[0].rect.left(), heads[15] + 3 * hw / 2);
    EXPECT_LE(into[0].rect.right(), heads[16]);
    EXPECT_GE(into[0].rect.right(), heads[16] - hw / 2);
  }
}

// A chord held over the bar line: its ties all curved the way its stem
// points away from, and met between the heads. Now the outer ties curve away
// from the chord (the top one up, the bottom one down) and the inner ones
// by their side of the middle line, on either staff.
TEST_F(StaffLineTest, AChordsTiesCurveAwayFromEachOther) {
  struct Case {
    const char* name;
    std::vector<int> pitches;
    std::vector<bool> over;  // each tie from the top: curved over its head
  } cases[] = {
      {"a fifth above the middle line", {72, 79}, {true, false}},
      {"a triad above it", {72, 76, 79}, {true, true, false}},
      {"four notes across it", {64, 67, 74, 77}, {true, true, false, false}},
      {"a triad on the lower staff", {43, 47, 50}, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSongModel();
    for (const int pitch : c.pitches) Note(960, pitch, 1920);
    TLineRequest r = Request(false);
    r.lineTicks = 2 * 1920;
    Draw(r);
    std::vector<TDrawOp> ties = canvas.Tagged("tie");
    ASSERT_EQ(ties.size(), c.pitches.size());
    std::sort(ties.begin(), ties.end(),
              [](const TDrawOp& a, const TDrawOp& b) { return a.rect.center().y() < b.rect.center().y(); });
    for (size_t i = 0; i < ties.size(); ++i) EXPECT_EQ(ties[i].startDegrees == 0, bool(c.over[i])) << i;
    // The outer ones part: the top tie above the bottom one, clear of it.
    EXPECT_LT(ties.front().rect.bottom(), ties.back().rect.top());
  }
}

// A chord with a second held over the bar line: the head on the other side
// of the stem took its tie a second's width past the others' (stems up) or
// short of them (stems down), into the arcs of its neighbours in a cluster.
// Every tie into the chord ends short of its leftmost head, at one x.
TEST_F(StaffLineTest, TheTiesIntoAChordWithASecondEndTogether) {
  const std::vector<int> chords[] = {{64, 65}, {72, 74}, {67, 69, 71, 72}};
  for (const std::vector<int>& pitches : chords) {
    SCOPED_TRACE(pitches.front());
    ResetSongModel();
    for (const int pitch : pitches) Note(960, pitch, 1920);
    TLineRequest r = Request(false);
    r.lineTicks = 2 * 1920;
    Draw(r);
    const std::vector<TDrawOp> ties = canvas.Tagged("tie");
    ASSERT_EQ(ties.size(), pitches.size());
    int firstHead = INT32_MAX;
    for (const TDrawOp& op : canvas.Tagged("head"))
      if (op.x0 > line->BarX(1920)) firstHead = std::min(firstHead, op.x0);
    for (const TDrawOp& t : ties) {
      EXPECT_EQ(t.rect.right(), ties.front().rect.right());
      EXPECT_LT(t.rect.right(), firstHead);
    }
  }
  // In a run of sixteenths the columns make room for them: from the
  // leftmost head, an arc of most of a head's width, not a raised stub.
  ResetSongModel();
  for (int i = 0; i < 8; ++i)
    for (const int pitch : i == 3 ? std::vector<int>{72, 74} : std::vector<int>{76})
      if (i != 4) Note(i * 120, pitch, i == 3 ? 230 : 110);  // the chord held over the beat
  TLineRequest r = Request(true);
  r.lineTicks = 2 * 1920;
  Draw(r);
  const std::vector<TDrawOp> ties = canvas.Tagged("tie");
  ASSERT_EQ(ties.size(), 2u);
  for (const TDrawOp& t : ties) EXPECT_GE(t.rect.width(), win->metrics().headWidth * 4 / 5) << t.rect.left();
}

// A rolled chord in a bar the engine cannot spell (5/4): its heads stand at
// their heard ticks, a few pixels apart, and only the signs of heads at the
// very same x were packed, so a later head's sign lay over the heads before
// it. The signs of heads that overlap are packed together now.
TEST_F(StaffLineTest, TheSignsOfARolledChordKeepClearOfItsHeads) {
  bars.Set({TBarMap::Segment{0, 1, 5, 4}}, 480);
  const int pitches[] = {66, 70, 73, 78};  // F#4, A#4, C#5, F#5
  for (int i = 0; i < 4; ++i) Note(i * 12, pitches[i], 1800);
  TLineRequest r = Request(false);
  r.lineTicks = 2400;
  Draw(r);
  const TNotationFonts& f = win->fonts();
  std::vector<TBox> heads;
  for (const TDrawOp& op : canvas.Tagged("head")) heads.push_back(NoteHeadInk(f, op.role, op.x0, op.y0, op.scale));
  ASSERT_EQ(heads.size(), 4u);
  ASSERT_GT(heads.back().left, heads.front().left) << "heads at their ticks";
  const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
  ASSERT_EQ(signs.size(), 4u);
  std::vector<TBox> placed;
  for (const TDrawOp& sign : signs) {
    const TBox box = GlyphInk(f, sign.role, sign.x0, sign.y0, sign.scale);
    for (const TBox& h : heads) EXPECT_FALSE(h.Overlaps(box)) << sign.x0 << "," << sign.y0;
    for (const TBox& p : placed) EXPECT_FALSE(p.Overlaps(box)) << sign.x0 << "," << sign.y0;
    placed.push_back(box);
  }
}

// A rolled chord of five signs opening a 5/4 bar after a 4/4 one: its
// signs pack in columns, more than the bar's opening room (one sign) holds,
// and the outer ones reached over the bar line. Its heads move right instead.
TEST_F(StaffLineTest, ARolledChordsSignsKeepRightOfTheBarLine) {
  bars.Set({TBarMap::Segment{0, 1, 4, 4}, TBarMap::Segment{1920, 2, 5, 4}}, 480);
  const int pitches[] = {63, 66, 68, 70, 73};  // D#4, F#4, G#4, A#4, C#5
  for (int i = 0; i < 5; ++i) Note(1920 + i * 12, pitches[i], 1800);
  TLineRequest r = Request(false);
  r.lineTicks = 1920 + 2400;
  Draw(r);
  const TNotationFonts& f = win->fonts();
  int barLine = INT32_MIN;
  for (const TDrawOp& op : canvas.Tagged("barline"))
    if (op.x0 < 600) barLine = std::max(barLine, op.x0 + op.width / 2);
  ASSERT_GT(barLine, INT32_MIN);
  const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
  ASSERT_EQ(signs.size(), 5u);
  for (const TDrawOp& sign : signs) EXPECT_GT(GlyphInk(f, sign.role, sign.x0, sign.y0, sign.scale).left, barLine);
}

// A 9/8 bar between two 4/4 bars, shown as grid heads: eighths rising by
// sharps. The bar had no measured width, so its heads stood at the
// line's even scale, less apart than a head and a sign: heads ran into each
// other and their signs were packed as a rolled chord's, far from their
// heads. The bar gets the width its heads and signs need now (the whole
// notes of the other bars give it up): each sign between its head and the
// head before.
TEST_F(StaffLineTest, ABarOfGridHeadsGetsTheWidthItsSignsNeed) {
  bars.Set({TBarMap::Segment{0, 1, 4, 4}, TBarMap::Segment{1920, 2, 9, 8}, TBarMap::Segment{1920 + 2160, 3, 4, 4}}, 480);
  Note(0, 72, 1900);
  const int sharps[] = {61, 63, 66, 68, 70, 73, 75, 78, 80};  // C#4 D#4 F#4 ... G#5
  for (int i = 0; i < 9; ++i) Note(1920 + i * 240, sharps[i], 230);
  Note(1920 + 2160, 72, 1900);
  TLineRequest r = Request(false);
  r.lineTicks = 1920 + 2160 + 1920;
  Draw(r);
  const TNotationFonts& f = win->fonts();
  const int half = win->metrics().halfHeadWidth;
  const int left = line->BarX(1920) - half, right = line->BarX(1920 + 2160) - half;
  const auto inBar = [&](std::vector<TBox> boxes) {
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [&](const TBox& b) { return b.left <= left || b.right >= right; }),
                boxes.end());
    std::sort(boxes.begin(), boxes.end(), [](const TBox& a, const TBox& b) { return a.left < b.left; });
    return boxes;
  };
  std::vector<TBox> heads, signs;
  for (const TDrawOp& op : canvas.Tagged("head")) heads.push_back(NoteHeadInk(f, op.role, op.x0, op.y0, op.scale));
  for (const TDrawOp& op : canvas.Tagged("accidental")) signs.push_back(GlyphInk(f, op.role, op.x0, op.y0, op.scale));
  heads = inBar(heads);
  signs = inBar(signs);
  ASSERT_EQ(heads.size(), 9u) << "inside its bar lines";
  ASSERT_EQ(signs.size(), 9u);
  for (size_t i = 0; i < heads.size(); ++i) {
    EXPECT_LT(signs[i].right, heads[i].left) << i;
    if (i > 0) {
      EXPECT_GT(signs[i].left, heads[i - 1].right) << i;
    }
  }
}

// A bar shown as grid heads, alone on its line: a quick run of sharpened
// notes at its start stands closer than a sign and a head need, whatever
// width the bar gets. Each note's sign packs with the heads it would reach,
// as a chord's do, and no sign lies on a head.
TEST_F(StaffLineTest, GridHeadsTooCloseForTheirSignsPackThemAsAChords) {
  // One case a bar, one bar a line.
  const int gaps[] = {30, 45, 60, 90};
  bars.Set({TBarMap::Segment{0, 1, 9, 8}}, 480);
  const int sharps[] = {61, 63, 66, 68};  // C#4 D#4 F#4 G#4
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) Note(k * 2160 + i * gaps[k], sharps[i], 2100 - i * gaps[k]);
  for (int k = 0; k < 4; ++k) {
    TLineRequest r = Request(false);
    r.firstTick = k * 2160;
    r.lineTicks = 2160;
    Draw(r);
    const TNotationFonts& f = win->fonts();
    std::vector<TBox> heads, signs;
    for (const TDrawOp& op : canvas.Tagged("head")) heads.push_back(NoteHeadInk(f, op.role, op.x0, op.y0, op.scale));
    for (const TDrawOp& op : canvas.Tagged("accidental")) signs.push_back(GlyphInk(f, op.role, op.x0, op.y0, op.scale));
    ASSERT_EQ(heads.size(), 4u) << gaps[k];
    ASSERT_EQ(signs.size(), 4u) << gaps[k];
    for (const TBox& s : signs)
      for (const TBox& h : heads) EXPECT_FALSE(s.Overlaps(h)) << "ticks apart " << gaps[k];
  }
}

// An eighth alone in its beat, its flag reaching right of its stem, and on
// the next beat a note with a sign at the flag's height: the column's ink
// counted its head and not its flag, so the sign stood on the flag.
TEST_F(StaffLineTest, ASignKeepsClearOfTheFlagBeforeIt) {
  Note(0, 67, 720);    // G4, a dotted quarter
  Note(720, 67, 240);  // G4, an eighth with its flag
  Note(960, 78, 960);  // F#5
  Draw(Request(false));
  const TNotationFonts& f = win->fonts();
  int flagRight = INT32_MIN;
  for (const TDrawOp& op : canvas.Tagged("head"))
    if (op.role == GlyphRole::NoteUpEighth) flagRight = GlyphInk(f, op.role, op.x0, op.y0, op.scale).right;
  ASSERT_GT(flagRight, INT32_MIN) << "the eighth has its flag";
  const std::vector<TDrawOp> signs = canvas.Tagged("accidental");
  ASSERT_EQ(signs.size(), 1u);
  EXPECT_GT(GlyphInk(f, signs[0].role, signs[0].x0, signs[0].y0, signs[0].scale).left, flagRight);
}

// A karaoke track: its headers are not sung, and a word it splits into
// syllables is written with its hyphen.
TEST_F(StaffLineTest, KaraokeLyricsLeaveOutHeadersAndHyphenateWords) {
  const struct {
    int32_t tick;
    const char* text;
  } texts[] = {{0, "@KMIDI KARAOKE FILE"}, {0, "@TSouth Wind"}, {0, "/So"}, {480, "uth"}, {960, " wind"}, {1440, " blows"}};
  for (int i = 0; i < 4; ++i) Note(i * 480, 72 + i, 470);
  for (const auto& t : texts) {
    std::string w = t.text;
    const NodeIndex n = InsertEvent(1, kLyricStatus, 0, 0, t.tick, 0, false);
    Node(n).word = AddLyric(w);
  }
  TLineRequest r = Request(false);
  r.lineTicks = 1920;
  r.lyrics = &track;
  Draw(r);
  std::vector<QString> shown;
  for (const TDrawOp& op : Texts("lyric")) shown.push_back(op.text);
  EXPECT_EQ(shown, (std::vector<QString>{"So-", "uth", "wind", "blows"}));
}

// Staff-roll mode: nothing spelled; each note a head at its tick on its
// staff with the sign the line's memory gives, beat and subdivision lines
// between the bar lines, a duration line as long as the note when asked.
TEST_F(StaffLineTest, StaffRollDrawsEveryNoteAtItsTick) {
  Note(0, 73, 950);    // C#5: a sharp, a half note long
  Note(480, 73, 230);  // the same again: no sign
  Note(1200, 72, 230); // C: a natural
  Note(1440, 48, 470); // the lower staff
  TLineRequest r = Request(false);
  r.lineTicks = 1920;
  r.staffRoll = true;
  r.rollTrack = &track;
  r.durationLines = true;
  r.subdivisions = 4;
  Draw(r);
  const std::vector<TDrawOp> heads = canvas.Tagged("head");
  ASSERT_EQ(heads.size(), 4u);
  const int half = win->metrics().halfHeadWidth;
  const int32_t ticks[4] = {0, 480, 1200, 1440};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(heads[i].x0, line->TickX(ticks[i]) - half) << i;
  EXPECT_GT(heads[3].y0, r.lowerTop);
  EXPECT_LT(heads[0].y0, r.lowerTop);
  EXPECT_EQ(canvas.Tagged("accidental").size(), 2u);
  EXPECT_TRUE(canvas.Tagged("stem").empty());
  EXPECT_TRUE(canvas.Tagged("beam").empty());
  // Three beat lines and 4 x 3 subdivision lines (drawn dotted) in the bar.
  std::set<int> beatX, subX;
  for (const TDrawOp& op : canvas.Tagged("grid-beat")) beatX.insert(op.x0);
  for (const TDrawOp& op : canvas.Tagged("grid-subdivision")) subX.insert(op.x0);
  EXPECT_EQ(beatX.size(), 3u);
  EXPECT_EQ(subX.size(), 12u);
  // The half note's line reaches the tick it ends at.
  const std::vector<TDrawOp> lines = canvas.Tagged("duration");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NEAR(lines[0].x1, line->TickX(950), 1);
  // The cells for highlighting are the heads.
  EXPECT_EQ(win->PageNoteCount(), 4);
}

// A triplet starting a bar high on the staff: its "3" and bracket stand where
// the bar's number goes. The number is raised clear of them; the others stay
// on their row.
TEST_F(StaffLineTest, BarNumbersKeepClearOfTuplets) {
  for (int bar = 0; bar < 4; ++bar) {
    const int32_t t = bar * 1920;
    if (bar == 2) {
      for (int i = 0; i < 3; ++i) Note(t + i * 160, 81 + 2 * i, 150);  // A5 B5 C#6
      Note(t + 480, 79, 1400);
    } else {
      Note(t, 72, 1900);
    }
  }
  const TLineRequest r = Request(false);
  Draw(r);
  const std::vector<TDrawOp> numbers = Texts("bar-number");
  ASSERT_EQ(numbers.size(), 4u);
  ASSERT_FALSE(Texts("tuplet").empty());
  const QFontMetrics nf(FaceFont(win->fonts(), TTextFace::BarNumber));
  const QFontMetrics tf(FaceFont(win->fonts(), TTextFace::TupletNumber));
  std::vector<QRect> tuplets;
  for (const TDrawOp& t : Texts("tuplet"))
    tuplets.push_back(QRect(t.x0, t.y0 - tf.ascent(), tf.horizontalAdvance(t.text), tf.height()));
  for (const TDrawOp& b : Texts("bracket"))
    tuplets.push_back(QRect(QPoint(std::min(b.x0, b.x1), std::min(b.y0, b.y1)), QPoint(std::max(b.x0, b.x1), std::max(b.y0, b.y1))));
  for (const TDrawOp& n : numbers) {
    const QRect box(n.x0, n.y0 - nf.ascent(), nf.horizontalAdvance(n.text), nf.height());
    for (const QRect& t : tuplets) EXPECT_FALSE(box.intersects(t)) << n.text.toStdString();
  }
  EXPECT_EQ(numbers[0].y0, numbers[1].y0);
  EXPECT_EQ(numbers[0].y0, numbers[3].y0);
  EXPECT_LT(numbers[2].y0, numbers[0].y0);
  EXPECT_EQ(numbers[2].x0, line->TickX(2 * 1920));
}

// Lyrics in the band between the staves: in its middle when nothing reaches
// into it; clear of a middle C on its ledger line and of the B under it
// (over the lower staff) when they do.
TEST_F(StaffLineTest, LyricsKeepClearOfLedgeredHeads) {
  const int pitches[4] = {67, 60, 59, 64};  // G4, C4 on its ledger, B3 over the lower staff, E4
  for (int i = 0; i < 4; ++i) {
    Note(i * 480, pitches[i], 470);
    const NodeIndex n = InsertEvent(1, kLyricStatus, 0, 0, i * 480, 0, false);
    std::string w = "la";
    Node(n).word = AddLyric(w);
  }
  TLineRequest r = Request(false);
  r.lineTicks = 1920;
  const int sh = win->metrics().staffHeight;  // the staves three staff heights apart
  r.lyrics = &track;
  const QFontMetrics fm(FaceFont(win->fonts(), TTextFace::Lyric));
  const auto texts = [&] {
    Draw(r);
    std::vector<TDrawOp> lyrics = Texts("lyric");
    EXPECT_EQ(lyrics.size(), 4u);
    return lyrics;
  };
  // Where the syllables' ink lies, from their baseline.
  const QRect ink = fm.tightBoundingRect(QStringLiteral("la"));
  // A wide band: the line in its middle, whatever the ledgered heads.
  const std::vector<TDrawOp> wide = texts();
  const int bandMiddle = (r.upperTop + sh + r.lowerTop) / 2;
  for (const TDrawOp& t : wide) EXPECT_NEAR(t.y0 + (ink.top() + ink.bottom()) / 2, bandMiddle, 2);
  // Narrow bands: clear of every head and ledger line, and never across the
  // lower staff's top line; the window's own band for a track with lyrics
  // (a lyric line wider) with a middle C only: with the B under it too there
  // is no room for a line of text.
  const int windowBand = win->metrics().lowerStaffTop - win->metrics().upperStaffTop + fm.lineSpacing();
  for (const int lowerTop : {r.upperTop + sh + int(win->metrics().stepHeight * 7 + 0.5), r.upperTop + windowBand}) {
    SCOPED_TRACE(lowerTop - r.upperTop);
    r.lowerTop = lowerTop;
    if (lowerTop == r.upperTop + windowBand) {
      ResetSongModel();
      for (int i = 0; i < 4; ++i) {
        Note(i * 480, i % 2 ? 60 : 67, 470);
        const NodeIndex n = InsertEvent(1, kLyricStatus, 0, 0, i * 480, 0, false);
        std::string w = "la";
        Node(n).word = AddLyric(w);
      }
    }
    const std::vector<TDrawOp> narrow = texts();
    int lowestUpper = INT32_MIN, highestLower = INT32_MAX;
    for (const TDrawOp& h : canvas.Tagged("head")) {
      if (h.y0 < (r.upperTop + sh + r.lowerTop) / 2) lowestUpper = std::max(lowestUpper, h.y0);
      else highestLower = std::min(highestLower, h.y0);
    }
    ASSERT_GT(lowestUpper, r.upperTop + sh);  // the middle C below the upper staff
    for (const TDrawOp& t : narrow) {
      EXPECT_GT(t.y0 + ink.top(), lowestUpper + win->metrics().stepHeight) << "under the middle C";
      EXPECT_LT(t.y0 + ink.bottom(), r.lowerTop) << "over the lower staff";
      EXPECT_GT(highestLower, lowestUpper);
      EXPECT_EQ(t.y0, narrow[0].y0);
    }
  }
}

// The spacing pass's sizes follow the staff drawn: a short window's smaller
// staff on a line as much narrower puts every head of a bar with room to
// share (a sharp, a quintuplet, a dotted note) at the same place in its bar,
// as the same picture at a smaller size (a bar of about 100 pixels).
TEST_F(StaffLineTest, SpacingFollowsTheStaffSize) {
  Note(0, 73, 470);  // C#
  Note(480, 74, 350);  // dotted eighth and sixteenth
  Note(840, 76, 110);
  for (int i = 0; i < 5; ++i) Note(960 + i * 96, 72 + i, 90);
  Note(1440, 74, 470);
  Note(1920, 72, 1900);
  // Where each head of the first bar stands, in thousandths of the bar.
  const auto places = [&](StaffWinObj2& w, int areaWidth) {
    // The bar alone on its line: at both sizes it has the line's width
    // (in a line of other bars, the large staff's crowded bar would take
    // more than its share from them).
    TLineRequest r = Request(true);
    r.lineTicks = 1920;
    r.noteAreaWidth = areaWidth;
    r.staffRight = r.noteAreaLeft + areaWidth + 10;
    r.lowerTop = r.upperTop + 4 * w.metrics().staffHeight;
    track.LoadSongTrack(1, gatherer.Settings);
    gatherer.SetTrack(&track);
    line = std::make_unique<TStaffLine>(w.fonts(), &w, &gatherer, &bars);
    canvas.Clear();
    line->Draw(canvas, nullptr, r);
    std::vector<double> at;
    const int bar = line->TickX(1920) - line->TickX(0);
    for (const TDrawOp& op : canvas.Tagged("head"))
      if (op.x0 < line->TickX(1920) - w.metrics().halfHeadWidth)
        at.push_back(1000.0 * (op.x0 + w.metrics().halfHeadWidth - line->TickX(0)) / bar);
    std::sort(at.begin(), at.end());
    return at;
  };
  const std::vector<double> tall = places(*win, 250);
  TStaffHost shortHost;
  shortHost.fonts = host.fonts;
  shortHost.fonts.windowHeight = 300;
  StaffWinObj2 small(shortHost);
  ASSERT_TRUE(small.CreateNotationFonts());
  const double scale = small.fonts().metrics.musicPixelSize / win->fonts().metrics.musicPixelSize;
  ASSERT_LT(scale, 0.6);
  const std::vector<double> shrunk = places(small, int(250 * scale + 0.5));
  ASSERT_EQ(tall.size(), 9u);
  ASSERT_EQ(shrunk.size(), tall.size());
  // Within the pixels' rounding at a tenth of the size; the sizes that
  // stayed as large as the tall staff's ran the smaller bar's heads together.
  for (size_t i = 0; i < tall.size(); ++i) EXPECT_NEAR(shrunk[i], tall[i], 35) << i;
  for (size_t i = 1; i < tall.size(); ++i) EXPECT_GE(shrunk[i] - shrunk[i - 1], (tall[i] - tall[i - 1]) / 2) << i;
}

// A bar with nothing on a staff is one whole rest in every meter the engine
// spells, hanging from the fourth line in the middle of the bar, on both
// staves (an empty two-beat bar was drawn as a half rest at its start).
TEST_F(StaffLineTest, AnEmptyBarIsAWholeRestInEveryMeter) {
  for (int beats = 1; beats <= 4; ++beats) {
    SCOPED_TRACE(beats);
    ResetSongModel();
    const int32_t bar = beats * 480;
    bars.Set({TBarMap::Segment{0, 1, uint8_t(beats), 4}}, 480);
    Note(0, 72, bar - 10);  // bar 1: a note above, nothing below; bar 2 empty
    Note(2 * bar, 74, bar - 10);
    TLineRequest r = Request(false);
    r.lineTicks = 3 * bar;
    Draw(r);
    std::vector<TDrawOp> rests = canvas.Tagged("rest");
    ASSERT_EQ(rests.size(), 4u);  // below in bars 1..3, above in bar 2
    const int half = win->metrics().halfHeadWidth;
    const int sh = win->metrics().staffHeight;
    int upper = 0;
    for (const TDrawOp& op : rests) {
      EXPECT_EQ(op.role, GlyphRole::RestWhole);
      const bool above = op.y0 < r.lowerTop;
      upper += above;
      EXPECT_EQ(op.y0, (above ? r.upperTop : r.lowerTop) + sh - 1);
      const int centre = op.x0 + int(win->fonts().glyphs->width(GlyphRole::RestWhole) / 2);
      const int b = (centre - r.noteAreaLeft) * r.lineTicks / r.noteAreaWidth / bar;
      const int left = line->TickX(b * bar) - half, right = line->TickX((b + 1) * bar) - half;
      EXPECT_NEAR(centre, (left + right) / 2, 2) << "bar " << b + 1;
      if (above) EXPECT_EQ(b, 1);
    }
    EXPECT_EQ(upper, 1);
  }
}

// G# minor: the raised seventh is F double sharp, on F's step with its own
// sign; the F# after it in the bar gets its sharp back; in B major the same
// pitch is a G with a natural, and the G# after it its sharp.
TEST_F(StaffLineTest, TheRaisedSeventhOfAMinorKeyIsADoubleSharp) {
  Note(0, 68, 470);    // G#
  Note(480, 67, 470);  // F double sharp
  Note(960, 66, 470);  // F#
  Note(1440, 68, 470);
  TLineRequest r = Request(false);
  r.lineTicks = 1920;
  r.key = 5;
  r.minor = true;
  Draw(r);
  std::vector<TDrawOp> heads = canvas.Tagged("head");
  std::vector<TDrawOp> signs = canvas.Tagged("accidental");
  ASSERT_EQ(heads.size(), 4u);
  ASSERT_EQ(signs.size(), 2u);
  EXPECT_EQ(signs[0].role, GlyphRole::DoubleSharp);
  EXPECT_EQ(signs[0].y0, heads[1].y0);
  EXPECT_EQ(signs[1].role, GlyphRole::Sharp);
  EXPECT_EQ(heads[1].y0, heads[2].y0);  // both on F's step
  EXPECT_LT(heads[0].y0, heads[1].y0);
  r.minor = false;
  Draw(r);
  heads = canvas.Tagged("head");
  signs = canvas.Tagged("accidental");
  ASSERT_EQ(signs.size(), 2u);
  EXPECT_EQ(signs[0].role, GlyphRole::Natural);
  EXPECT_EQ(signs[1].role, GlyphRole::Sharp);  // the G# after it
  EXPECT_EQ(heads[1].y0, heads[0].y0);  // G, on G#'s step
}

// A bar between two 4/4 bars. One of 1 to 4 whole quarters (2/2, 6/8, 3/4,
// 12/16) is spelled like any other: the note held into
// it arrives tied, and its time signature is the file's. One that is not
// (3/8, 9/8, 5/4) shows its notes as heads with duration lines inside its bar
// lines, nothing of the engine's there, and a note held into it does not come
// back tied in the next spelled bar: not on a line drawn from the start, nor
// on a line starting after it that spells from an earlier bar.
TEST_F(StaffLineTest, ABarInAnotherMeterIsSpelledOrShownAsAGrid) {
  struct Meter {
    uint8_t numerator, denominator;
    bool spelled;
  };
  for (const Meter m : {Meter{2, 2, true}, Meter{6, 8, true}, Meter{12, 16, true}, Meter{3, 8, false},
                        Meter{9, 8, false}, Meter{5, 4, false}}) {
    SCOPED_TRACE(std::to_string(m.numerator) + "/" + std::to_string(m.denominator));
    ResetSongModel();
    const int32_t odd = 1920, oddTicks = m.numerator * 1920 / m.denominator, third = odd + oddTicks;
    bars.Set({TBarMap::Segment{0, 1, 4, 4}, TBarMap::Segment{odd, 2, m.numerator, m.denominator},
              TBarMap::Segment{third, 3, 4, 4}},
             480);
    Note(960, 72, 960 + oddTicks + 480);  // from bar 1's third beat well into bar 3
    Note(odd + 240, 76, 400);             // inside the odd bar
    Note(third + 960, 74, 470);           // bar 3's own note, on its third beat
    struct Line {
      int32_t first;
      int32_t carryFromBar;
    };
    for (const Line l : {Line{0, 0}, Line{third, 1}}) {
      SCOPED_TRACE(l.first);
      TLineRequest r = Request(false);
      r.firstTick = l.first;
      r.lineTicks = third + 1920 - l.first;
      r.carryFromBar = l.carryFromBar;
      Draw(r);
      const int oddLeft = line->TickX(odd) - win->metrics().halfHeadWidth,
                oddRight = line->TickX(third) - win->metrics().halfHeadWidth;
      const auto inOdd = [&](const TDrawOp& op) {
        const int x = op.kind == TDrawOp::Arc ? op.rect.left() : op.x0;
        return x > oddLeft && x < oddRight;
      };
      const auto countIn = [&](const char* tag) {
        const std::vector<TDrawOp> ops = canvas.Tagged(tag);
        return std::count_if(ops.begin(), ops.end(), inOdd);
      };
      if (l.first == 0) {
        if (m.spelled) {
          // The held C tied in, and the E, as the engine writes them.
          EXPECT_GE(countIn("head"), 2);
          EXPECT_GE(canvas.Tagged("tie").size(), 1u);
          EXPECT_EQ(countIn("duration"), 0);
          const std::vector<TDrawOp> time = canvas.Tagged("time");
          ASSERT_EQ(time.size(), 8u) << "the signatures of bars 2 and 3 on both staves";
          EXPECT_EQ(time[0].text, QString::number(m.numerator));
          EXPECT_EQ(time[1].text, QString::number(m.denominator));
        } else {
          // The E as a head with its duration line; the held C starts
          // before the bar and is not drawn again in it.
          const std::vector<TDrawOp> heads = canvas.Tagged("head");
          const auto e = std::find_if(heads.begin(), heads.end(), inOdd);
          ASSERT_NE(e, heads.end());
          EXPECT_EQ(countIn("head"), 1);
          EXPECT_GT(e->x0, oddLeft);
          EXPECT_GT(line->TickX(odd + 240 + 480), e->x0) << "at its place in the bar";
          const std::vector<TDrawOp> lines = canvas.Tagged("duration");
          ASSERT_EQ(lines.size(), 1u);
          EXPECT_NEAR(lines[0].y0, e->y0, 1);
          EXPECT_LT(lines[0].x1, oddRight);
          for (const char* tag : {"rest", "stem", "beam", "tie", "accidental"})
            EXPECT_EQ(countIn(tag), 0) << tag << " inside the odd bar";
        }
      }
      if (!m.spelled) {
        // Bar 3 holds its D and the rests before it; no tie reaches into it.
        for (const TDrawOp& t : canvas.Tagged("tie")) EXPECT_LT(t.rect.right(), oddRight) << "a tie into bar 3";
        const std::vector<int> heads = UpperHeads(r);
        ASSERT_FALSE(heads.empty());
        EXPECT_GT(heads.back(), line->TickX(third + 960) - win->metrics().headWidth);
        EXPECT_EQ(std::count_if(heads.begin(), heads.end(), [&](int x) { return x > oddRight; }), 1);
      }
    }
  }
}

// A chord held from the first beat into the second, whose notes then come
// as a dotted sixteenth and a thirty-second (an irregular beat), first drawn
// after a line that ends in an irregular beat, then again: each tie runs
// from the chord on the first beat. It was drawn from where that last
// irregular beat had stood: a short lifted arc by the second beat's chord.
TEST_F(StaffLineTest, ATieIntoAnIrregularBeatComesFromTheBeatBefore) {
  for (int p : {64, 67, 72}) Note(0, p, 480 + 180 - 10);
  for (int p : {64, 67, 72}) Note(660, p, 50);
  Note(720, 74, 230);
  for (int i = 0; i < 5; ++i) Note(4 * 1920 + 960 + i * 96, 72 + i, 90);  // five in a beat, next line
  TLineRequest r = Request(false);
  Draw(r);
  TLineRequest next = r;
  next.firstTick = 4 * 1920;
  for (const TLineRequest& q : {next, r}) {
    canvas.Clear();
    line->Draw(canvas, nullptr, q);
  }
  const std::vector<TDrawOp> ties = canvas.Tagged("tie");
  const std::vector<int> heads = UpperHeads(r);
  ASSERT_EQ(ties.size(), 3u);
  ASSERT_FALSE(heads.empty());
  for (const TDrawOp& t : ties) {
    EXPECT_LT(t.rect.left(), heads[0] + 2 * win->metrics().headWidth) << "from the first chord";
    EXPECT_GT(t.rect.width(), win->metrics().headWidth);
  }
}

// A bar crowded with signs is laid out wider than the sparse bar after it:
// a tie from its last beat into the next bar leaves its own head, whether
// that beat is regular or a triplet, not a point placed by the next bar's
// narrower scale.
TEST_F(StaffLineTest, ATieOutOfAWiderBarLeavesItsOwnHead) {
  // Each case on a line of its own: the quarter's on the first, the triplet's on the second.
  for (const int32_t at : {0, 4 * 1920}) {
    for (int i = 0; i < 12; ++i) Note(at + i * 120, i % 2 ? 73 : 75, 110);  // sixteenths, every one with its sign
    if (at) {
      Note(at + 1440, 72, 150);
      Note(at + 1600, 74, 150);
      Note(at + 1760, 76, 160 + 960);  // tied into the next bar's half
    } else {
      Note(at + 1440, 76, 480 + 960);
    }
  }
  for (const int32_t at : {0, 4 * 1920}) {
    const char* name = at ? "triplet" : "quarter";
    TLineRequest r = Request(false);
    r.firstTick = at;
    Draw(r);
    const TLineWarp& w = line->Warp();
    ASSERT_GE(w.scales.size(), 2u) << name;
    ASSERT_GT(w.scales[0], w.scales[1] * 1.2L) << name << ": the first bar is laid out wider";
    const std::vector<int> heads = UpperHeads(r);
    const int barLine = line->TickX(at + 1920);
    const auto from = std::find_if(heads.rbegin(), heads.rend(), [&](int x) { return x < barLine; });
    const auto to = std::find_if(heads.begin(), heads.end(), [&](int x) { return x > barLine; });
    ASSERT_TRUE(from != heads.rend() && to != heads.end()) << name;
    const std::vector<TDrawOp> ties = canvas.Tagged("tie");
    ASSERT_EQ(ties.size(), 1u) << name;
    const int head = win->metrics().headWidth;
    EXPECT_GE(ties[0].rect.left(), *from) << name;
    EXPECT_LE(ties[0].rect.left(), *from + 2 * head) << name;
    EXPECT_LE(ties[0].rect.right(), *to + head) << name;
  }
}
