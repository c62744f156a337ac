// Line layout and follow playback as decisions: bars of a line, page turns,
// the draw-ahead, markers, printed lines, staff facts and bounded tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/NotationLayout.h"
#include "notation/NotationSettings.h"
#include "shared/SettingsKeys.h"
#include "song/SongModel.h"

namespace {

constexpr int32_t kPpq = 480;

TBarMap FourFour() {
  TBarMap m;
  m.Set({TBarMap::Segment{0, 1, 4, 4}}, kPpq);
  return m;
}

TLineGeometry Area800() {
  TLineGeometry g;
  g.NoteAreaLeft = 100;
  g.NoteAreaWidth = 800;
  g.EndMargin = 0;
  g.VisibleNoteWidth = 800;
  return g;
}

}  // namespace

TEST(NotationLayout, BarsOfMixedMeters) {
  TBarMap m;
  m.Set({{0, 1, 4, 4}, {3840, 3, 9, 8}, {3840 + 2160, 4, 3, 4}}, kPpq);
  EXPECT_EQ(m.BarAt(0).bar, 1);
  EXPECT_EQ(m.BarAt(1919).bar, 1);
  EXPECT_EQ(m.BarAt(1920).tick, 1920);
  const TMeterBar nine = m.BarAt(4000);
  EXPECT_EQ(nine.bar, 3);
  EXPECT_EQ(nine.numerator, 9);
  EXPECT_EQ(nine.ticks, 2160);
  EXPECT_EQ(SpelledBeats(nine, kPpq, TMeterRule::QuarterBeats), 0);
  EXPECT_EQ(m.Bar(4).tick, 6000);
  EXPECT_EQ(m.Bar(5).tick, 6000 + 1440);
  EXPECT_EQ(m.BarAt(-50).bar, 1);
}

// A meter change off a bar line cuts the bar before it short; the new
// meter's first bar is the next number.
TEST(NotationLayout, AMeterChangeInsideABarEndsThatBar) {
  TBarMap m;
  m.Set({{0, 1, 4, 4}, {2880, 2, 3, 4}}, kPpq);  // half way through bar 2
  const TMeterBar cut = m.Bar(2);
  EXPECT_EQ(cut.tick, 1920);
  EXPECT_EQ(cut.ticks, 960);
  EXPECT_EQ(m.BarAt(2879).bar, 2);
  const TMeterBar three = m.BarAt(2880);
  EXPECT_EQ(three.bar, 3);
  EXPECT_EQ(three.tick, 2880);
  EXPECT_EQ(three.numerator, 3);
  EXPECT_EQ(m.Bar(4).tick, 2880 + 1440);
}

TEST(NotationLayout, LinesFromBarsPerLineMarkersAndQuarters) {
  const TBarMap m = FourFour();
  TLayoutSettings s;
  s.OptionsBarsPerLine = 2;
  TLineState l = LayoutLineAt(2500, m, nullptr, s, Area800(), {});
  EXPECT_EQ(l.ScreenFirstTick, 1920);  // the line starts at the bar holding the tick
  EXPECT_EQ(l.LineTicks, 2 * 1920);
  EXPECT_EQ(l.FirstBar, 2);
  EXPECT_EQ(l.LineBeatsShown, 8);
  // A controller 88 of value 36 at the line's first bar: 4 bars; 50 is not a marker.
  TTrackView t;
  t.AddController(1920, kLineMarkerController, 36);
  t.AddController(0, kLineMarkerController, 50);
  t.Finish(TNotationSettings{});
  l = LayoutLineAt(1920, m, &t, s, Area800(), {});
  EXPECT_EQ(l.BarCount, 4);
  l = LayoutLineAt(0, m, &t, s, Area800(), {});
  EXPECT_EQ(l.BarCount, 1);  // the next bar's marker starts a new line
  // A controller 88 right before a note of its channel is the note's velocity prefix.
  TTrackView prefix;
  prefix.AddController(1920, kLineMarkerController, 36);
  prefix.AddNote(1920, 60, 80, 100);
  prefix.Finish(TNotationSettings{});
  EXPECT_EQ(LayoutLineAt(1920, m, &prefix, s, Area800(), {}).BarCount, 2);
  // Bars per line 0: the quarters of the setting, 4 while playing.
  s.OptionsBarsPerLine = 0;
  s.QuarterNotesPerScreen = 6;
  l = LayoutLineAt(1000, m, nullptr, s, Area800(), {});
  EXPECT_EQ(l.LineTicks, 6 * kPpq);
  EXPECT_EQ(l.ScreenFirstTick, 960);
  s.Playing = true;
  EXPECT_EQ(LayoutLineAt(1000, m, nullptr, s, Area800(), {}).LineBeatsShown, 4);
  // The scroll range stays within 32766 quarters.
  EXPECT_EQ(HorizontalScrollRange(kMaxTick, m, l), 32766u);
  EXPECT_EQ(HorizontalScrollRange(0, m, l), uint32_t(l.MinScrollQuarters));
}

// A key or meter change stands inside the line (its signature gets room
// there): the line keeps its bars per line, playing or not.
TEST(NotationLayout, ALineKeepsItsBarsAcrossAKeyOrMeterChange) {
  TBarMap m;
  m.Set({{0, 1, 4, 4}, {3840, 3, 3, 4}, {3840 + 3 * 1440, 6, 4, 4}}, kPpq);
  TLayoutSettings s;
  s.OptionsBarsPerLine = 4;
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    s.Playing = playing;
    TLineState l = LayoutLineAt(0, m, nullptr, s, Area800(), {});
    EXPECT_EQ(l.BarCount, 4);
    EXPECT_EQ(l.LineTicks, 3840 + 2 * 1440);
    l = LayoutLineAt(3840 + 2 * 1440, m, nullptr, s, Area800(), {});
    EXPECT_EQ(l.FirstBar, 5);
    EXPECT_EQ(l.BarCount, 4);
    EXPECT_EQ(l.LineTicks, 1440 + 3 * 1920);
  }
  // A tune that changes key every bar keeps four bars a line.
  const TBarMap four = FourFour();
  KeyChanges = {{0, 2}, {1920, -3}, {2 * 1920, 4}, {3 * 1920, 0}, {4 * 1920, 1}};
  for (int32_t at : {0, 4 * 1920}) EXPECT_EQ(LayoutLineAt(at, four, nullptr, s, Area800(), {}).BarCount, 4);
  KeyChanges.clear();
}

TEST(NotationLayout, FollowPlaybackTurnsPagesAndDrawsAhead) {
  const TBarMap m = FourFour();
  const TLineGeometry g = Area800();
  TLayoutSettings s;
  s.OptionsBarsPerLine = 2;
  TFollowSettings f;
  f.Playing = true;
  f.ScrollAheadTriggerAt = 70;
  f.ScrollAheadAmount = 50;
  TFollowModel model;
  model.Line = LayoutLineAt(0, m, nullptr, s, g, {});
  // The cursor moves along the line: x of a tick.
  TFollowStep step = model.Follow(960, m, nullptr, s, g, f);
  EXPECT_EQ(step.action, TFollowAction::MoveCursor);
  EXPECT_EQ(step.cursorX, 100 + 200);
  // Past 70 % of the note area (560 px = 2688 ticks): the next line's left half is drawn ahead.
  step = model.Follow(2687, m, nullptr, s, g, f);
  EXPECT_EQ(step.action, TFollowAction::MoveCursor);
  step = model.Follow(2688, m, nullptr, s, g, f);
  ASSERT_EQ(step.action, TFollowAction::DrawAhead);
  EXPECT_EQ(step.screenTick, 3840);
  EXPECT_EQ(step.aheadRight, 100 + 400);
  // The draw-ahead lays out the next line and puts the whole state back.
  const TLineState before = model.Line;
  const TLineState next = model.BeginDrawAhead(step.screenTick, m, nullptr, s, g);
  EXPECT_EQ(next.ScreenFirstTick, 3840);
  model.EndDrawAhead();
  EXPECT_EQ(model.Line, before);
  EXPECT_EQ(model.Follow(3000, m, nullptr, s, g, f).action, TFollowAction::MoveCursor);  // once only
  // The page turn keeps the part drawn ahead.
  step = model.Follow(3840, m, nullptr, s, g, f);
  EXPECT_EQ(step.action, TFollowAction::PageTurn);
  EXPECT_TRUE(step.keepAhead);
  EXPECT_EQ(model.Line.ScreenFirstTick, 3840);
  // A position before the screen turns back to the bar that holds it.
  step = model.Follow(2000, m, nullptr, s, g, f);
  EXPECT_EQ(step.action, TFollowAction::PageTurn);
  EXPECT_EQ(model.Line.ScreenFirstTick, 1920);
  EXPECT_FALSE(step.keepAhead);
  // While looping nothing is drawn ahead.
  f.Looping = true;
  model.Line = LayoutLineAt(0, m, nullptr, s, g, {});
  model.AheadDrawn = false;
  EXPECT_EQ(model.Follow(3500, m, nullptr, s, g, f).action, TFollowAction::MoveCursor);
  // Nothing before the first layout.
  TFollowModel empty;
  EXPECT_EQ(empty.Follow(100, m, nullptr, s, g, f).action, TFollowAction::None);
}

TEST(NotationLayout, PrintedLinesEndAtTheLastBar) {
  const TBarMap m = FourFour();
  TPrintSettings p;
  p.BarsPerLine = 4;
  p.SystemsPerPage = 3;
  p.FirstBarIsLeadIn = true;
  std::vector<TPrintLine> lines = LayoutPrintLines(p, 30, m, nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].barCount, 5);
  EXPECT_EQ(lines.back().firstBar + lines.back().barCount - 1, 30);
  EXPECT_EQ(lines.back().page, int32_t((lines.size() - 1) / 3 + 1));
  EXPECT_EQ(lines[1].startTick, 5 * 1920);
  // From beyond the last bar: nothing to print.
  p.FromBar = 31;
  EXPECT_TRUE(LayoutPrintLines(p, 30, m, nullptr).empty());
  // A line too full for its bars' ink ends early; the next starts with the
  // bars left over, and the line markers and the lead-in still count.
  p.FromBar = 1;
  std::vector<std::pair<int32_t, int>> asked;
  lines = LayoutPrintLines(p, 30, m, nullptr, [&](int32_t first, int count) {
    asked.push_back({first, count});
    return first == 6 ? 2 : count;
  });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(asked.front(), (std::pair<int32_t, int>{1, 5}));
  EXPECT_EQ(lines[1].firstBar, 6);
  EXPECT_EQ(lines[1].barCount, 2);
  EXPECT_EQ(lines[1].ticks, 2 * 1920);
  EXPECT_EQ(lines[2].firstBar, 8);
  EXPECT_EQ(lines[2].barCount, 4);
  EXPECT_EQ(lines.back().firstBar + lines.back().barCount - 1, 30);
  // Bars fit while their leads and tight widths (else their least) add up
  // to the note area; one bar always does.
  const std::vector<TBarRoom> rooms = {{0, 1920, 30, 200, 150}, {1920, 1920, 0, 300, 0}, {3840, 1920, 0, 100, 80}};
  struct Case {
    int32_t width;
    int fit;
  };
  for (const Case& c : {Case{100, 1}, Case{179, 1}, Case{180, 1}, Case{479, 1}, Case{480, 2}, Case{560, 3}, Case{5000, 3}})
    EXPECT_EQ(BarsThatFit(rooms, c.width), c.fit) << c.width;
  // A title block that leaves no room still gives one system a page.
  EXPECT_EQ(SystemsThatFit(1000, 900, 300, 3), 1);
  EXPECT_EQ(SystemsThatFit(1000, 100, 300, 5), 3);
  EXPECT_EQ(SystemGap(1000, 100, 3, 200), 75);
  EXPECT_EQ(SystemGap(100, 100, 3, 200), 0);
}

TEST(NotationLayout, StaffFacts) {
  EXPECT_EQ(StaffMiddlePitch(false), 71);
  EXPECT_EQ(StaffMiddlePitch(true), 50);  // D3
  const TRestPlace whole = RestPlace(101), half = RestPlace(102);
  EXPECT_TRUE(whole.whole && whole.hangs);
  EXPECT_FALSE(half.whole || half.hangs);
  EXPECT_NE(whole.step, half.step);
  const TKeySignatureSigns sharps = KeySignatureSigns(7, false), flats = KeySignatureSigns(-3, true);
  EXPECT_EQ(sharps.count, 7);
  EXPECT_TRUE(sharps.sharps);
  EXPECT_EQ(sharps.height[0], 8);
  EXPECT_EQ(sharps.height[6], 4);
  EXPECT_EQ(flats.count, 3);
  EXPECT_EQ(flats.height[0], 2);  // 4 on the upper staff, 2 less on the lower
  const std::array<uint8_t, 6> guitar{40, 45, 50, 55, 59, 64};
  EXPECT_EQ(TabFretOf(40, guitar).string, 0);
  EXPECT_EQ(TabFretOf(67, guitar).fret, 3);
  EXPECT_EQ(TabFretOf(39, guitar).string, -1);
}

TEST(NotationLayout, TablesAreBounded) {
  const TBarMap m = FourFour();
  TLayoutSettings s;
  s.OptionsBarsPerLine = 16;
  const TLineState l = LayoutLineAt(0, m, nullptr, s, Area800(), {});
  TLineGrid grid;
  LayoutLineGrid(l, Area800(), m, 128, 0, 5, grid);
  EXPECT_EQ(grid.count, kMaxGridLines);
  EXPECT_EQ(grid.marks[0].kind, 0);
  EXPECT_EQ(grid.numbers[0].x, 105);
  TTrackView t;
  for (int i = 0; i < 500; ++i) t.AddLyric(i * 10, uint16_t(i + 1));
  t.Finish(TNotationSettings{});
  TLineLyrics lyrics;
  CollectLyricCells(l, Area800(), t, lyrics);
  EXPECT_EQ(lyrics.count, kMaxLyricCells);
  // Syllables: no overlap, none past the right edge.
  const auto places = PlaceSyllables({0, 5, 10, 990}, {30, 30, 30, 30}, {false, true, false, false}, 4, 1000);
  EXPECT_EQ(places[1].x, 34);
  EXPECT_EQ(places[2].x, 64);  // no space after a hyphen
  EXPECT_EQ(places[3].row, 1);
  EXPECT_EQ(places[3].x, 970);
}

// Two verses under the same heads: the second on its own row, each row in
// reading order. Words carried past the right edge go on below in their
// order, none over another.
TEST(NotationLayout, ASecondVerseHasItsOwnRowAndCarriedWordsKeepTheirOrder) {
  const auto places = PlaceSyllables({0, 0, 100, 100, 200, 200}, {60, 40, 60, 40, 60, 40},
                                     std::vector<bool>(6, false), 4, 1000);
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i].row, int(i % 2)) << i;
  EXPECT_EQ(places[2].x, 100);
  EXPECT_EQ(places[3].x, 100);

  // Long words under close heads near the line's end.
  const std::vector<int32_t> wanted{700, 720, 740, 760, 780}, widths(5, 150);
  const auto carried = PlaceSyllables(wanted, widths, std::vector<bool>(5, false), 4, 1000);
  for (size_t i = 0; i < carried.size(); ++i) {
    if (i < size_t(kLyricRows)) EXPECT_LE(carried[i].x + widths[i], 1000) << i;  // then every row is full
    for (size_t j = 0; j < i; ++j) {
      if (carried[j].row != carried[i].row) continue;
      EXPECT_GE(carried[i].x, carried[j].x + widths[j] + 4) << j << " and " << i << " overlap";
    }
  }
}

TEST(NotationLayout, TheChordOfANoteIsTheOneItStartsIn) {
  TChordRun run{};
  for (int i = 0; i < kChordRunBeats; ++i) run[size_t(i)] = int16_t(100 + i);
  // Beat 0 of the line is entry 4; a note held over the next beat keeps its first beat's chord.
  EXPECT_EQ(ChordForNote(run, 1920, 1920, kPpq, 0, 0), 104);
  EXPECT_EQ(ChordForNote(run, 1920 + 479, 1920, kPpq, 0, 0), 104);
  EXPECT_EQ(ChordForNote(run, 1919, 1920, kPpq, 0, 0), 103);  // just before the line: the beat before
  EXPECT_EQ(ChordForNote(run, 1920 + 101 * kPpq, 1920, kPpq, 0, 0), 0);
  EXPECT_EQ(ChordForNote(run, 0, 1920 * 3, kPpq, 0, 0), 0);
}

TEST(NotationLayout, SettingsFromTheUsersSettings) {
  const TUserSettings saved = UserSettings;
  UserSettings.NotationResolution = 8;  // LINESPERBEAT= allows 8; the engine spells 4
  UserSettings.ScrollAheadTriggerAt = 60;
  UserSettings.ScrollAheadAmount = 90;
  UserSettings.NotationTickOffset = -500;
  EXPECT_EQ(NotationSettingsFromUser(480, 100).MaxColumnsPerBeat, 4);
  EXPECT_EQ(NotationSettingsFromUser(480, 100).NotationTickOffset, -120);
  EXPECT_EQ(NotationSettingsFromUser(0, 0).PPQ, 1);
  EXPECT_EQ(LayoutSettingsFromUser(false, false).NotationResolution, 4);
  EXPECT_EQ(FollowSettingsFromUser(true, false, true).ScrollAheadAmount, 60);
  UserSettings = saved;
}

TEST(NotationLayout, AccidentalsFollowTheBarsMemory) {
  const TBarMap m = FourFour();
  TLayoutSettings ls;
  const TLineState l = LayoutLineAt(0, m, nullptr, ls, Area800(), {});
  TNotationSettings s;
  TTrackView t;
  // In C: C#, C# (no sign), C (a natural), F#.
  static constexpr int kPitches[4] = {61, 61, 60, 66};
  for (int i = 0; i < 4; ++i) t.AddNote(i * 240, kPitches[i], 80, 240);
  t.Finish(s);
  TChordRun chords{};
  TLineNotes notes;
  LayoutStaffRollNotes(l, Area800(), t, s, chords, 0, notes);
  ASSERT_EQ(notes.count, 4);
  EXPECT_EQ(notes.notes[0].accidental, 1);
  EXPECT_EQ(notes.notes[1].accidental, kAccidentalNone);
  EXPECT_EQ(notes.notes[2].accidental, kAccidentalNatural);
  EXPECT_EQ(notes.notes[3].accidental, 1);
  EXPECT_EQ(notes.notes[1].x, 100 + 50);
  TAccidentalMemory memory;
  memory.Clear();
  EXPECT_EQ(memory.Decide(SpellPitch(65, 0, 6), 6), kAccidentalNone);  // E# is in the signature
  EXPECT_EQ(memory.Decide(SpellPitch(64, 0, 6), 6), kAccidentalNatural);
  EXPECT_EQ(memory.Decide(SpellPitch(65, 0, 6), 6), 1);  // E# again after the natural
  // 2000 notes on one line: the table keeps 1000, the rest are counted, nothing overruns.
  TTrackView crowd;
  for (int i = 0; i < 2000; ++i) crowd.AddNote(i, 60 + i % 24, 80, 10);
  crowd.Finish(s);
  LayoutStaffRollNotes(l, Area800(), crowd, s, chords, 0, notes);
  EXPECT_EQ(notes.count, kMaxPageNotes);
  EXPECT_EQ(notes.dropped, 1000);
  // Pitches 0 and 127 are cells like any other.
  TTrackView edges;
  edges.AddNote(0, 0, 80, 100);
  edges.AddNote(0, 127, 80, 100);
  edges.Finish(s);
  LayoutStaffRollNotes(l, Area800(), edges, s, chords, 0, notes);
  ASSERT_EQ(notes.count, 2);
  EXPECT_EQ(notes.notes[0].upper + notes.notes[1].upper, 1);
}

// What the lyrics line shows of a track's texts: karaoke headers are not
// lyrics; a karaoke word split into syllables is hyphenated where the file
// splits it (a syllable without a blank, "/" or "\" before it goes on with
// the word); lyric events that end their syllables with "-" keep them.
TEST(NotationLayout, LyricsShowSyllablesHyphenatedAndNoHeaders) {
  struct Case {
    const char* name;
    std::vector<std::string> raw;
    bool marked;
    std::vector<std::string> shown;
  } cases[] = {
      {"karaoke", {"@KMIDI KARAOKE FILE", "@TSouth Wind", "/So", "uth", " wind", "\\Blow", "ing", " ", "free"}, true,
       {"So-", "uth", "wind", "Blow-", "ing", "free"}},
      {"lyric events", {"Hap-", "py ", "birth-", "day ", "to ", "you"}, false, {"Hap-", "py", "birth-", "day", "to", "you"}},
      {"a word ending in a blank", {"/Twin", "kle, ", "twin", "kle"}, true, {"Twin-", "kle,", "twin-", "kle"}},
      {"extenders and blanks", {"@", "", "  ", "ah_", "\r\n"}, false, {"ah"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (const TShownSyllable& s : ShownSyllables(c.raw, c.marked)) {
      got.push_back(s.text);
      EXPECT_EQ(s.hyphen, s.text.back() == '-') << s.text;
      EXPECT_LT(s.index, c.raw.size());
    }
    EXPECT_EQ(got, c.shown);
  }
}

// A line of four bars on 800 pixels: a bar whose notes need more than its
// length gives gets its minimum, the others share the rest alike; leads
// come on top. A line too full for the minimums narrows them towards the
// tight widths (the others keeping half their share, else a quarter); one too full
// for those gives as many bars as it can theirs, the least crowded first.
// The ticks map to x and back through it.
TEST(NotationLayout, CrowdedBarsGetTheirMinimumWidth) {
  const TLineGeometry area = Area800();
  TLineState line;
  line.ScreenFirstTick = 0;
  line.LineTicks = 4 * 1920;
  line.ScreenTickSpan = line.LineTicks;
  struct Case {
    const char* name;
    std::vector<int32_t> leads, minimums, tight;
    std::vector<int32_t> barLines;  // the bar lines' x then, and the line's end
  } cases[] = {
      {"even", {0, 0, 0, 0}, {150, 0, 200, 0}, {0, 0, 0, 0}, {}},
      {"one crowded", {0, 0, 0, 0}, {0, 350, 0, 0}, {0, 0, 0, 0}, {100, 250, 600, 750, 900}},
      {"two crowded", {0, 0, 0, 0}, {260, 0, 300, 0}, {0, 0, 0, 0}, {100, 360, 480, 780, 900}},
      {"crowded after a lead", {0, 40, 0, 0}, {0, 300, 0, 0}, {0, 0, 0, 0}, {100, 253, 593, 747, 900}},
      {"tight", {0, 0, 0, 0}, {500, 500, 0, 0}, {300, 300, 0, 0}, {100, 400, 700, 800, 900}},
      {"tighter", {0, 0, 0, 0}, {500, 500, 0, 0}, {350, 350, 0, 0}, {100, 450, 800, 850, 900}},
      {"too crowded", {0, 0, 0, 0}, {600, 600, 200, 200}, {0, 0, 0, 0}, {100, 300, 500, 700, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TBarRoom> rooms;
    for (int b = 0; b < 4; ++b)
      rooms.push_back({b * 1920, 1920, c.leads[size_t(b)], c.minimums[size_t(b)], c.tight[size_t(b)]});
    TLineGeometry g = area;
    g.Warp = WarpLineBars(0, line.LineTicks, g.NoteAreaLeft, g.NoteAreaWidth, rooms);
    if (c.barLines.empty()) {
      EXPECT_TRUE(g.Warp.ticks.empty()) << "bars as wide as their length";
      continue;
    }
    for (int b = 0; b <= 4; ++b) EXPECT_NEAR(BarLineX(line, g, b * 1920), c.barLines[size_t(b)], 1) << b;
    for (int b = 0; b < 4; ++b) {
      const int32_t start = TickX(line, g, b * 1920);
      EXPECT_EQ(start - BarLineX(line, g, b * 1920), c.leads[size_t(b)]);
      // The middle of each bar and back; inside the lead, the bar's first tick.
      const int32_t middle = b * 1920 + 960;
      EXPECT_NEAR(TickAtLineX(line, g, TickX(line, g, middle)), middle, 10) << b;
      if (c.leads[size_t(b)] > 0) EXPECT_EQ(TickAtLineX(line, g, start - 1), b * 1920);
    }
  }
}
