// The notation's gathering of a track into what the engine spells: columns,
// micro-chords, markers, the grid of each beat, and the bars the engine
// writes from them, exact and as a human plays them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "notation/Engraver.h"
#include "notation/NotationGather.h"
#include "notation/NotationLayout.h"
#include "song/SongModel.h"

namespace {

constexpr int32_t kPpq = 480;

// The window's part for the engine: gathering through TStaffGatherer, and
// the spelled groups written down as text (slot:code.dots pitches).
class SpellingWindow : public IEngraverWindow {
public:
  explicit SpellingWindow(TStaffGatherer& g) : g_(g) {}
  void GatherBar(TEngraver& e) override { g_.GatherBar(e); }
  void GatherBeat(TEngraver& e) override { g_.GatherBeat(e); }
  void DrawGroup(TEngraver& e) override {
    const TBeatGroup& grp = e.CurrentGroup;
    if (grp.tuplet) text += "t" + std::to_string(grp.tuplet) + "{";
    for (int i = 0; i < grp.count; ++i) {
      text += std::to_string(grp.slot[size_t(i)]) + ":" + std::to_string(grp.code[size_t(i)]) +
              std::string(grp.dots[size_t(i)], '.');
      if (grp.code[size_t(i)] < kRestCode) text += Pitches(e.SlotEvents[grp.slot[size_t(i)] & 15]);
      text += ' ';
    }
    if (grp.tuplet) text += "} ";
  }
  void DrawColumns(TEngraver& e) override {
    const TIrregularResult& r = e.IrregularResult;
    text += "n" + std::to_string(r.n) + "{";
    for (int k = 0; k < r.itemCount; ++k) {
      const int p = r.position[size_t(k)] & 31;
      text += std::to_string(p) + ":" + std::to_string(r.code[size_t(k)]) + std::string(r.dots[size_t(k)], '.');
      if (r.code[size_t(k)] < kRestCode) text += Pitches(e.IrregularGroup.events[size_t(p)]);
      text += ' ';
    }
    text += "} ";
  }
  static std::string Pitches(const TPitchNotes& n) {
    std::string s;
    for (int p = 0; p < kShownPitches; ++p)
      if (n[size_t(p)].IsNote()) s += "/" + std::to_string(p);
    return s;
  }
  std::string text;

private:
  TStaffGatherer& g_;
};

struct Played {
  int32_t tick;
  int pitch;
  int32_t duration;
};

// Spells 4/4 bars of a track on one staff, as the window does bar by bar.
std::string Spell(const TTrackView& track, int bars, TNotationSettings s = {}) {
  s.TwoStaves = false;
  TStaffGatherer g;
  g.Settings = s;
  g.SetTrack(&track);
  SpellingWindow w(g);
  auto engine = std::make_unique<TEngraver>();
  engine->Settings.PPQ = s.PPQ;
  engine->Settings.MinimizeRests = false;
  for (int b = 0; b < bars; ++b) {
    g.SetBar(b * 4 * s.PPQ, 4);
    engine->FirstStaffOfBar = 1;
    engine->SpellBar(w, true, 4, s.MaxColumnsPerBeat);
    engine->PrevSlots = engine->Slots;
    w.text += "| ";
  }
  return w.text;
}

TTrackView Track(const std::vector<Played>& notes, int jitter = 0) {
  TTrackView t;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(2 * jitter + 1)) - jitter;
  };
  for (const Played& p : notes) {
    const int32_t start = p.tick + (jitter ? next() : 0);
    const int32_t end = p.tick + p.duration + (jitter ? next() : 0);
    t.AddNote(start, p.pitch, 80, std::max<int32_t>(1, end - start));
  }
  t.Finish(TNotationSettings{});
  return t;
}

// Two bars: eighths, a dotted eighth and sixteenth, sixteenths, quarters,
// a held half, and three-note chords.
std::vector<Played> Melody() {
  std::vector<Played> m;
  auto chord = [&](int32_t t, int32_t d, std::initializer_list<int> pitches) {
    for (int p : pitches) m.push_back({t, p, d});
  };
  int32_t t = 0;
  for (int p : {60, 62, 64, 65}) m.push_back({t, p, 240}), t += 240;
  m.push_back({t, 67, 360}), t += 360;
  m.push_back({t, 65, 120}), t += 120;
  for (int p : {64, 62, 60, 62}) m.push_back({t, p, 120}), t += 120;
  chord(t, 960, {60, 64, 67});
  t += 960;
  chord(t, 480, {62, 65, 69});
  t += 480;
  m.push_back({t, 71, 480});
  return m;
}

}  // namespace

TEST(NotationGathering, HumanTimingGivesTheBarsOfTheExactTiming) {
  const std::string exact = Spell(Track(Melody()), 2);
  ASSERT_NE(exact.find("0:8/60"), std::string::npos) << exact;  // written as played
  EXPECT_EQ(exact.find('n'), std::string::npos) << exact;       // no irregular beat
  for (int jitter : {10, 20}) {
    SCOPED_TRACE(jitter);
    EXPECT_EQ(Spell(Track(Melody(), jitter), 2), exact);
  }
}

TEST(NotationGathering, TripletsAndTupletsBecomeIrregularBeatsExactOrPlayed) {
  std::vector<Played> notes;
  for (int i = 0; i < 3; ++i) notes.push_back({i * 160, 60 + i, 160});            // beat 1: triplet
  for (int i = 0; i < 5; ++i) notes.push_back({480 + i * 96, 65 + i, 96});        // beat 2: five
  for (int i = 0; i < 2; ++i) notes.push_back({960 + i * 240, 72 + i, 240});      // beat 3: eighths
  notes.push_back({1440, 74, 480});
  const std::string exact = Spell(Track(notes), 1);
  EXPECT_NE(exact.find("n3{"), std::string::npos) << exact;
  EXPECT_NE(exact.find("n5{"), std::string::npos) << exact;
  for (int jitter : {10, 20}) {
    // The triplet survives ±20; a fivefold beat's spacing (96) is too fine
    // for it, so only ±10 is asked of it.
    const std::string played = Spell(Track(notes, jitter), 1);
    EXPECT_NE(played.find("n3{"), std::string::npos) << jitter << " " << played;
    if (jitter == 10) {
      EXPECT_EQ(played, exact);
    }
  }
}

TEST(NotationGathering, ChordsAreNotesWithinASmallPartOfTheShortestValue) {
  TNotationSettings s;
  TStaffGatherer g;
  g.Settings = s;
  auto columnsOf = [&](const TTrackView& t) {
    g.SetTrack(&t);
    g.SetBar(0, 4);
    TBeatColumns b;
    g.GatherBeatColumns(0, 0, b);
    return b;
  };
  // Two successive 32nds (60 ticks) are two columns at any separation.
  s.ChordNoteSeparationMS = s.ChordTotalSeparationMS = 200;
  g.Settings = s;
  TTrackView thirtySeconds = Track({{0, 72, 60}, {60, 74, 60}});
  EXPECT_EQ(columnsOf(thirtySeconds).count, 2);
  // A chord rolled 20 ms a note (19 ticks at 120 bpm) is one column.
  g.Settings = TNotationSettings{};
  TTrackView rolled = Track({{0, 60, 480}, {19, 64, 461}, {38, 67, 442}});
  TBeatColumns c = columnsOf(rolled);
  ASSERT_EQ(c.count, 1);
  EXPECT_EQ(c.columns[0].count, 3);
  EXPECT_EQ(c.columns[0].lowPitch, 60);
  EXPECT_EQ(c.columns[0].highPitch, 67);
  // The same roll within a whole tone is gathered again with halved windows:
  // the third note, 38 ticks after the first, is a column of its own.
  TTrackView cluster = Track({{0, 60, 480}, {19, 61, 461}, {38, 62, 442}});
  c = columnsOf(cluster);
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(c.columns[0].count, 2);
  EXPECT_EQ(c.columns[1].lowPitch, 62);
  // A note a little early still starts its beat.
  TTrackView early = Track({{470, 60, 480}});
  g.SetTrack(&early);
  TBeatColumns second;
  g.GatherBeatColumns(0, 1, second);
  EXPECT_EQ(second.count, 1);
}

// "Detect fine resolution notation" off: a chord is what lies within 15/120
// of a quarter of its first note, and each chord goes straight onto the
// nearest slot of the beat, so no finer grid or tuplet comes of the timing.
TEST(NotationGathering, WithoutFineResolutionNotesGoStraightOntoTheSlots) {
  TNotationSettings s;
  TStaffGatherer g;
  auto beat = [&](const TTrackView& t, bool fine) {
    g.Settings = s;
    g.Settings.AutoDetectMicroChords = fine;
    g.SetTrack(&t);
    g.SetBar(0, 4);
    TBeatColumns b;
    g.GatherBeatColumns(0, 0, b);
    return b;
  };
  // Two notes 60 ticks (15/120 of 480) apart: two 32nds, or one chord.
  TTrackView close = Track({{0, 72, 60}, {60, 76, 60}});
  EXPECT_EQ(beat(close, true).count, 2);
  TBeatColumns b = beat(close, false);
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(b.columns[0].count, 2);
  // Five even notes in a beat: a finer grid or a group of five with it,
  // the nearest sixteenths without it (96 ticks apart: slots 0, 1, 2, 2, 3).
  TTrackView five = Track({{0, 72, 90}, {96, 74, 90}, {192, 76, 90}, {288, 77, 90}, {384, 79, 90}});
  b = beat(five, true);
  EXPECT_EQ(b.count, 5);
  EXPECT_NE(b.irregular, 0);
  b = beat(five, false);
  EXPECT_EQ(b.irregular, 0);
  std::vector<int> slots;
  for (int c = 0; c < b.count; ++c) slots.push_back(b.columns[size_t(c)].position);
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 2, 3}));
  // A marked beat keeps its marker either way.
  TTrackView marked = five;
  marked.AddController(0, kIrregularUpperController, 5);
  marked.Finish(s);
  EXPECT_EQ(beat(marked, false).irregular, 5);
}

TEST(NotationGathering, MarkersGlitchesAndHiddenNotes) {
  TNotationSettings s;
  s.TwoStaves = false;
  TTrackView t;
  t.AddNote(0, 60, 80, 240);
  t.AddNote(240, 62, 80, 240);
  t.AddController(0, kIrregularUpperController, 5);  // beat 1 is a five
  t.AddNote(480, 64, 80, 480);
  t.AddController(480, kIrregularLowerController, kHiddenNoteValue);  // hides the note before it
  t.AddNote(960, 65, 10, 60);   // soft and short (62 ms at 120 bpm)
  t.AddNote(1440, 67, 80, 480);
  t.Finish(s);
  TStaffGatherer g;
  g.Settings = s;
  g.SetTrack(&t);
  g.SetBar(0, 4);
  TBeatColumns b;
  g.GatherBeatColumns(0, 0, b);
  EXPECT_EQ(b.irregular, 5);
  EXPECT_TRUE(b.marked);
  EXPECT_EQ(b.columns[1].position, 2);  // 240 ticks into a five of 96
  g.GatherBeatColumns(0, 1, b);
  EXPECT_EQ(b.count, 0);
  g.GatherBeatColumns(0, 2, b);
  EXPECT_EQ(b.count, 1);  // the glitch filter is off
  g.Settings.CleanMode = true;
  g.GatherBeatColumns(0, 2, b);
  EXPECT_EQ(b.count, 0);
  // Without irregular detection the marker is not read and the beat stays on its slots.
  g.Settings = s;
  g.Settings.DetectIrregularRhythms = false;
  g.GatherBeatColumns(0, 0, b);
  EXPECT_EQ(b.irregular, 0);
  EXPECT_EQ(b.columns[1].position, 2);
}

TEST(NotationGathering, TickOffsetsAndStaves) {
  // 0 moves nothing; -120 moves a note at a quarter's start to 9/120 before
  // it, never before 0; a positive offset is taken as it is.
  EXPECT_EQ(TickOffsetAt(960, 0, kPpq), 0);
  EXPECT_EQ(TickOffsetAt(960, -120, kPpq), -36);
  EXPECT_EQ(TickOffsetAt(10, -120, kPpq), -10);
  EXPECT_EQ(TickOffsetAt(960 + 460, -120, kPpq), 444 - 460);
  EXPECT_EQ(TickOffsetAt(100, 60, kPpq), 240);
  TNotationSettings s;
  EXPECT_EQ(StaffOfNote(s, 59, 0), 1);
  EXPECT_EQ(StaffOfNote(s, 60, 0), 0);
  s.HandSplitting = true;
  EXPECT_EQ(StaffOfNote(s, 50, 9), 0);  // right hand: upper unless below 48
  EXPECT_EQ(StaffOfNote(s, 70, 8), 1);  // left hand: lower unless 72 or higher
  s.TwoStaves = false;
  EXPECT_EQ(StaffOfNote(s, 20, 0), 0);
}

TEST(NotationGathering, MetersTheEngineSpells) {
  struct Case {
    int num, den, window, tool;
  } cases[] = {{4, 4, 4, 4}, {3, 4, 3, 3}, {1, 4, 1, 1}, {6, 8, 0, 3}, {2, 2, 0, 4}, {9, 8, 0, 0},
               {12, 8, 0, 0}, {5, 4, 0, 0}, {3, 8, 0, 0}, {7, 8, 0, 0}};
  for (const Case& c : cases) {
    TMeterBar b;
    b.numerator = uint8_t(c.num);
    b.denominator = uint8_t(c.den);
    b.ticks = TicksPerBeatFor(c.den, kPpq) * c.num;
    EXPECT_EQ(SpelledBeats(b, kPpq, TMeterRule::QuarterBeats), c.window) << c.num << "/" << c.den;
    EXPECT_EQ(SpelledBeats(b, kPpq, TMeterRule::WholeQuarters), c.tool) << c.num << "/" << c.den;
  }
  EXPECT_EQ(PreviousBarPercent(0), 100);  // before the first bar: never 0
  EXPECT_EQ(PreviousBarPercent(12), 75);
}

// A bar the engine leaves out carries nothing: a note held into it does not
// come back tied in the next spelled bar.
TEST(NotationGathering, ALeftOutBarEndsTheCarries) {
  TTrackView t;
  t.AddNote(1440, 60, 80, 960);  // beat 4 of bar 1, held into bar 2
  t.AddNote(3840, 62, 80, 480);  // bar 3
  t.Finish(TNotationSettings{});
  TStaffGatherer g;
  g.Settings.TwoStaves = false;
  g.SetTrack(&t);
  SpellingWindow w(g);
  auto engine = std::make_unique<TEngraver>();
  g.SetBar(0, 4);
  engine->SpellBar(w, true, 4, 4);
  engine->SkipBar();  // bar 2: 9/8
  g.SetBar(3840, 4);
  w.text.clear();
  engine->SpellBar(w, true, 4, 4);
  EXPECT_EQ(engine->SlotTiedFrom[0], kNotTied);
  EXPECT_NE(w.text.find("0:4/62"), std::string::npos) << w.text;
}

// Music as a player plays it is written as the typed music: onsets a little
// early or late go to the nearest sixteenth, and no tuplet comes of it.
TEST(NotationGathering, PlayedOnsetsAreWrittenOnTheNearestSixteenth) {
  struct Case {
    const char* what;
    int32_t ppq;
    std::vector<Played> typed, played;
  };
  std::vector<Case> cases;
  {
    // A whole-note chord played 20 ticks late and let go on time.
    Case c{"whole chord 20 late", 192, {}, {}};
    for (int bar = 0; bar < 2; ++bar)
      for (int p : {48, 55, 64}) {
        c.typed.push_back({bar * 768, p, 768});
        c.played.push_back({bar * 768 + 20, p, 748 - p % 3});
      }
    cases.push_back(c);
  }
  {
    // Sixteenths 17 to 22 ticks late, held short.
    Case c{"sixteenths 17-22 late", 192, {}, {}};
    for (int k = 0; k < 32; ++k) {
      c.typed.push_back({k * 48, 60 + k % 8, 48});
      c.played.push_back({k * 48 + 17 + k % 6, 60 + k % 8, 40});
    }
    cases.push_back(c);
  }
  {
    // Quarter and eighth chords up to 9 ticks early, the notes of each a
    // little apart.
    Case c{"chords 9 early", 120, {}, {}};
    const int32_t onsets[] = {0, 120, 240, 300, 360, 480, 600, 660, 720, 840, 900};
    const int32_t ends[] = {120, 240, 300, 360, 480, 600, 660, 720, 840, 900, 960};
    for (size_t i = 0; i < std::size(onsets); ++i)
      for (int k = 0; k < 3; ++k) {
        const int p = 60 + 4 * k - int(i % 3);
        const int32_t early = i == 0 ? 0 : 9 - int32_t(i % 4);
        c.typed.push_back({onsets[i], p, ends[i] - onsets[i]});
        c.played.push_back({onsets[i] - early + k, p, ends[i] - onsets[i] - 4});
      }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TNotationSettings s;
    s.PPQ = c.ppq;
    const std::string typed = Spell(Track(c.typed), 2, s);
    EXPECT_EQ(typed.find('n'), std::string::npos) << typed;
    EXPECT_EQ(typed.find('t'), std::string::npos) << typed;
    EXPECT_EQ(Spell(Track(c.played), 2, s), typed);
  }
}

// Triplets and a swung 2:1 played a fifth of a sixteenth off stay triplets;
// sixteenths and dotted rhythms played as much off stay on the sixteenths.
TEST(NotationGathering, PlayedTripletsStayTripletsAndSixteenthsStaySixteenths) {
  struct Beat {
    const char* what;
    std::vector<int32_t> onsets;  // ticks into the beat
    int irregular;
  } beats[] = {{"triplet", {0, 160, 320}, 3},      {"swung", {0, 320}, 3},       {"triplet rest", {160, 320}, 3},
               {"sixteenths", {0, 120, 240, 360}, 0}, {"dotted", {0, 360}, 0},     {"snap", {0, 120}, 0},
               {"eighths", {0, 240}, 0},           {"sixteenth eighth", {0, 120, 360}, 0}};
  TNotationSettings s;
  s.TwoStaves = false;
  uint32_t seed = 7;
  auto jitter = [&] {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 16) % 49) - 24;  // up to a fifth of a sixteenth at 480
  };
  for (const Beat& b : beats) {
    SCOPED_TRACE(b.what);
    int kept = 0;
    const int tries = 40;
    for (int t = 0; t < tries; ++t) {
      TTrackView track;
      for (size_t i = 0; i < b.onsets.size(); ++i) {
        const int32_t start = 480 + b.onsets[i] + jitter();
        const int32_t end = i + 1 < b.onsets.size() ? 480 + b.onsets[i + 1] : 960;
        track.AddNote(start, 60 + int(i), 80, end - start - 20);
      }
      track.AddNote(960 + jitter(), 72, 80, 400);
      track.Finish(s);
      TStaffGatherer g;
      g.Settings = s;
      g.SetTrack(&track);
      g.SetBar(0, 4);
      TBeatColumns beat;
      g.GatherBeatColumns(0, 1, beat);
      kept += beat.irregular == b.irregular && beat.count == int(b.onsets.size());
    }
    // Played triplets lie as near the sixteenths as played sixteenths lie
    // near the triplets now and then; most are read as played.
    EXPECT_GE(kept, b.irregular ? tries * 8 / 10 : tries * 19 / 20);
  }
}
