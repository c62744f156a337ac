// The rhythm-notation engine on small bars: the spelled groups as text (see
// EngraverFixture.h for the notation of the expected strings).
#include <gtest/gtest.h>

#include <memory>

#include "EngraverFixture.h"

namespace {
std::unique_ptr<TEngraver> Engine(bool minimizeRests = false) {
  auto e = std::make_unique<TEngraver>();
  e->Settings.MinimizeRests = minimizeRests;
  return e;
}

FixtureNote N(int at, int length) { return FixtureNote{at, length}; }

struct Case {
  const char* name;
  BarFixture bar;
  int beats;
  bool minimizeRests;
  const char* expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SpellingCase : public testing::TestWithParam<Case> {};

TEST_P(SpellingCase, SpellsTheBarAsExpected) {
  const Case& c = GetParam();
  auto engine = Engine(c.minimizeRests);
  std::vector<Spelled> spelled = SpellFixture(*engine, c.bar, c.beats);
  EXPECT_EQ(Text(spelled), c.expected);
  InvariantOptions o;
  o.beats = c.beats;
  o.subdivision = c.bar.subdivision;
  o.checkTiedLengths = !c.minimizeRests && c.bar.irregular.empty();
  EXPECT_TRUE(CheckInvariants(*engine, c.bar, spelled, o));
}

BarFixture Bar(std::vector<FixtureNote> notes, std::vector<int> restMarkers = {}) {
  BarFixture b;
  b.notes = std::move(notes);
  b.restMarkers = std::move(restMarkers);
  return b;
}

BarFixture Sub3(std::vector<FixtureNote> notes) {
  BarFixture b;
  b.subdivision = 3;
  b.notes = std::move(notes);
  return b;
}

BarFixture Irregular(int beat, int n, std::vector<FixtureNote> notes, std::vector<FixtureNote> slots = {}) {
  BarFixture b;
  b.notes = std::move(slots);
  b.irregular.push_back(FixtureBeat{beat, n, std::move(notes), {}});
  return b;
}

const Case kCases[] = {
    // Empty bars: one whole rest for four and three beats, a half rest for two.
    {"Empty4", {}, 4, true, "[101]"},
    {"Empty3", {}, 3, true, "[101]"},
    {"Empty2", {}, 2, true, "[102]"},
    {"WholeNote", Bar({N(0, 16)}), 4, true, "[1]"},
    {"DottedHalfBar", Bar({N(0, 12)}), 3, true, "[2.]"},
    // A dotted quarter and an eighth in one half; the same rhythm from beat 2
    // is spelled beat by beat with a tie.
    {"Runs62", Bar({N(0, 6), N(6, 2)}), 4, false, "[4. 8][102]"},
    {"Runs62FromBeat2", Bar({N(4, 6), N(10, 2)}), 4, false, "[104][4][^8b 8b][104]"},
    // The half row "0 0 6" is kept: a 6-slot note from slot 2 is an eighth
    // rest and a dotted quarter. From slot 6 it has no half row and is tied
    // at the beat.
    {"SixFromSlot2", Bar({N(2, 6)}), 4, false, "[108 4.][102]"},
    {"SixFromSlot6", Bar({N(6, 6)}), 4, false, "[104][108 8][^4][104]"},
    // Triplets: three beamed eighths under a 3; "1 0 2" gets its 3 too; a
    // note on the third triplet eighth is never written on the second eighth.
    {"TripletEighths", Sub3({N(0, 1), N(1, 1), N(2, 1)}), 4, false, "[3: 8b 8b 8b][104][102]"},
    {"Triplet102", Sub3({N(0, 1), N(2, 1)}), 4, false, "[3: 8 108 8][104][102]"},
    {"Triplet002", Sub3({N(2, 1)}), 4, false, "[3: 104 8][104][102]"},
    {"Triplet22", Sub3({N(0, 2), N(2, 1)}), 4, false, "[3: 4 8][104][102]"},
    {"TripletHalfNotes", Sub3({N(0, 5), N(5, 5), N(10, 6)}), 4, false, "[3: 2 2 2]"},
    {"TripletOffGridHalfRow", Sub3({N(0, 2), N(2, 2), N(4, 2), N(6, 2)}), 4, false,
     "[3: 4 8][3: 4 8][102]"},
    // All-empty rows are windows without notes, not byte patterns: a note at
    // the end of a window that starts with six empty slots stays a note.
    {"LateNoteInHalf", Bar({N(14, 2)}), 4, false, "[102][104][108 8]"},
    {"LateNoteIn24", Bar({N(6, 2)}), 2, false, "[104][108 8]"},
    // A note held past the bar line is left for the bar carry.
    {"HeldIntoNextBar", Bar({N(12, 8)}), 4, false, "[102][104][4]"},
    {"MinimizedRests", Bar({N(0, 1), N(6, 1)}), 4, true, "[4. 8][102]"},
    {"RestMarkerStopsTheNote", Bar({N(0, 16)}, {8}), 4, false, "[2][102]"},
    // Irregular beats: n = 5 with lengths 1 and 4 is two items under a 5 (the
    // quarter is not beamed); n = 32 with one position writes a 128th.
    {"Five14", Irregular(0, 5, {N(0, 1), N(1, 4)}), 4, false, "{5: 16 4}[104][102]"},
    {"ThirtyTwoOne", Irregular(0, 32, {N(0, 1)}), 4, false, "{32: 65 108.. 164.}[104][102]"},
    // Rests count for the tuplet: a rest over positions 0-1 and a note of 3.
    {"FiveWithRest", Irregular(0, 5, {N(2, 3)}), 4, false, "{5: 108 8.}[104][102]"},
    // Lengths 5..7 are exact whatever n: 6 of 7 is a dotted quarter, 5 of 6 a
    // quarter tied to a sixteenth.
    {"SixOfSeven", Irregular(0, 7, {N(0, 6), N(6, 1)}), 4, false, "{7: 4. 16}[104][102]"},
    {"FiveOfSix", Irregular(0, 6, {N(0, 5), N(5, 1)}), 4, false, "{6: 4~ 16b 16b}[104][102]"},
    {"SevenOfEight", Irregular(0, 8, {N(0, 7), N(7, 1)}), 4, false, "{8: 8..b 32b}[104][102]"},
    {"WholeIrregularBeat", Irregular(1, 3, {N(0, 3)}), 4, false, "[104]{4}[102]"},
    // A note that reaches past an irregular beat continues, tied, in the next
    // regular beat.
    {"IrregularIntoRegular", Irregular(0, 3, {N(2, 3)}), 4, false, "{3: 104 8}[^8. 116][102]"},
    // A regular note tied into an irregular beat arrives at its position 0.
    {"RegularIntoIrregular", Irregular(1, 3, {}, {N(0, 6)}), 4, false, "[4]{3: ^4 108}[102]"},
};

INSTANTIATE_TEST_SUITE_P(Engraver, SpellingCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(EngraverCarry, AHeldNoteContinuesTiedInTheNextBar) {
  auto engine = Engine();
  SpellFixture(*engine, Bar({N(12, 8)}));
  EXPECT_EQ(engine->BarCarry[0].length, 4);
  EXPECT_EQ(engine->BarCarry[0].origin, 12);
  EXPECT_EQ(Text(SpellFixture(*engine, {})), "[^4][104][102]");
  EXPECT_EQ(engine->SlotTiedFrom[0], 12);
  EXPECT_EQ(engine->BarCarry[0].length, 0);
}

TEST(EngraverCarry, ABarThatIsNotSpelledEndsEveryCarry) {
  for (int skippedBeats : {0, 5}) {
    SCOPED_TRACE(skippedBeats);
    auto engine = Engine();
    SpellFixture(*engine, Bar({N(12, 8)}));
    RecordingWindow window;
    engine->SpellBar(window, true, skippedBeats, 4);
    EXPECT_EQ(window.gatherBarCalls, 0);
    EXPECT_TRUE(window.spelled.empty());
    EXPECT_EQ(Text(SpellFixture(*engine, {})), "[101]");
  }
}

TEST(EngraverCarry, ResetsClearTheCarries) {
  auto engine = Engine();
  SpellFixture(*engine, Irregular(3, 3, {N(2, 3)}));
  EXPECT_GT(engine->BarCarry[0].length, 0);
  EXPECT_EQ(engine->LastBeatIrregularNotes[0], 3);
  engine->LastBarSlotPercent.fill(0);
  engine->ResetTieCarry();
  engine->ResetGroupState();
  EXPECT_EQ(engine->BarCarry[0].length, 0);
  EXPECT_EQ(engine->IrregularCarry[0].length, 0);
  EXPECT_EQ(engine->LastBeatIrregularNotes[0], 0);
  EXPECT_EQ(engine->LastBarSlotPercent, TEngraver::DefaultSlotPercent);
  EXPECT_EQ(Text(SpellFixture(*engine, {})), "[101]");
}

// The last beat's irregular carry goes into the next bar with an origin that
// is a slot of the bar (a tie is drawn from it), never the slot count.
TEST(EngraverCarry, AnIrregularLastBeatCarriesWithAnOriginInsideTheBar) {
  auto engine = Engine();
  EXPECT_EQ(Text(SpellFixture(*engine, Irregular(3, 3, {N(2, 3)}))), "[102][104]{3: 104 8}");
  EXPECT_EQ(engine->BarCarry[0].length, 3);  // 2 of 3 positions = 2.67 slots
  EXPECT_EQ(engine->BarCarry[0].origin, 14);
  EXPECT_EQ(Text(SpellFixture(*engine, {})), "[^8. 116][104][102]");
  EXPECT_EQ(engine->SlotTiedFrom[0], 14);
  EXPECT_EQ(engine->IrregularGroup.tiedFrom[0], 2);  // the position the tie leaves from
}

TEST(EngraverCarry, ACarryIntoAnIrregularFirstBeatIsScaledToItsGrid) {
  auto engine = Engine();
  SpellFixture(*engine, Bar({N(12, 8)}));
  EXPECT_EQ(Text(SpellFixture(*engine, Irregular(0, 6, {N(3, 1)}))), "{6: ^8.b 16b 108}[104][102]");
}

TEST(EngraverRuns, EveryCallStartsWithoutOverhang) {
  auto engine = Engine();
  engine->SlotLength[2] = 6;
  engine->ComputeRuns(4);
  EXPECT_EQ(engine->Overhang, 4);
  EXPECT_EQ(engine->OverhangSlot, 2);
  EXPECT_EQ(engine->RunCount, 3);
  engine->SlotLength[2] = 1;
  engine->ComputeRuns(4);
  EXPECT_EQ(engine->Overhang, 0);
  EXPECT_EQ(engine->OverhangSlot, 0);
  EXPECT_EQ(engine->RunTotal, 4);
}

TEST(EngraverRuns, BeatsBeforeIrregularCountsFromTheCurrentBeat) {
  auto engine = Engine();
  engine->IrregularBeatFlag[0][2] = 1;
  engine->BarPos = 0;
  EXPECT_EQ(engine->BeatsBeforeIrregular(), 2);
  engine->BarPos = 8;
  EXPECT_EQ(engine->BeatsBeforeIrregular(), 0);
  engine->BarPos = 12;
  EXPECT_EQ(engine->BeatsBeforeIrregular(), 4);
  engine->Settings.DetectIrregularRhythms = false;
  engine->BarPos = 8;
  EXPECT_EQ(engine->BeatsBeforeIrregular(), 4);
}

TEST(EngraverRuns, IrregularBeatsAreRegularWhenDetectionIsOff) {
  auto engine = Engine();
  engine->Settings.DetectIrregularRhythms = false;
  EXPECT_EQ(Text(SpellFixture(*engine, Irregular(0, 5, {N(0, 1)}, {N(0, 2)}))), "[8 108][104][102]");
}

// The resolution the window passes is kept to at most 4 slots per beat; the
// window's own value on gathering wins.
TEST(EngraverSettings, SubdivisionIsTheSmallerOfFourAndTheResolution) {
  for (auto [resolution, expected] : {std::pair{128, 4}, {3, 3}, {0, 1}}) {
    SCOPED_TRACE(resolution);
    auto engine = Engine();
    RecordingWindow window;
    window.bar.subdivision = 4;
    engine->SpellBar(window, true, 4, resolution);
    EXPECT_EQ(window.subdivisionSeen, expected);
  }
}

// Two notes gathered into one slot: the lower, 30/120 of a quarter long and
// 10/120 of a quarter before the other one semitone higher, is an ornament.
TEST(EngraverCleanMode, DropsOnlyTheOrnamentNote) {
  constexpr int ppq = 480;
  struct Ornament {
    bool cleanMode;
    int upperPitch;
    int gapTicks;
    bool lowerKept;
  };
  for (const Ornament& o : {Ornament{true, 61, 40, false}, Ornament{false, 61, 40, true},
                            Ornament{true, 63, 40, true}, Ornament{true, 61, 12, true}}) {
    SCOPED_TRACE(testing::Message() << o.cleanMode << " " << o.upperPitch << " " << o.gapTicks);
    auto engine = Engine();
    engine->Settings.CleanMode = o.cleanMode;
    engine->Settings.PPQ = ppq;
    BarFixture bar;
    bar.notes.push_back(FixtureNote{0, 4, {60}, 0, 120});
    bar.notes.push_back(FixtureNote{0, 4, {o.upperPitch}, o.gapTicks, 480});
    SpellFixture(*engine, bar);
    EXPECT_EQ(engine->SlotEvents[0][60].IsNote(), o.lowerKept);
    EXPECT_TRUE(engine->SlotEvents[0][o.upperPitch].IsNote());
    EXPECT_EQ(engine->SlotLowPitch[0], o.lowerKept ? 60 : o.upperPitch);
  }
}

TEST(EngraverCleanMode, DropsOrnamentsInIrregularBeatsToo) {
  auto engine = Engine();
  engine->Settings.CleanMode = true;
  BarFixture bar = Irregular(0, 3, {FixtureNote{1, 1, {72}, 0, 100}, FixtureNote{1, 1, {74}, 60, 480}});
  SpellFixture(*engine, bar);
  EXPECT_FALSE(engine->IrregularGroup.events[1][72].IsNote());
  EXPECT_TRUE(engine->IrregularGroup.events[1][74].IsNote());
}

TEST(EngraverTuplets, BracketsOnlyWhereTheBeatIsNotDividedEvenly) {
  for (int t : {0, 1, 2, 4, 8, 16, 32}) EXPECT_FALSE(TupletNeedsBracket(t)) << t;
  for (int t : {3, 5, 6, 7, 9, 12, 31}) EXPECT_TRUE(TupletNeedsBracket(t)) << t;
}

TEST(EngraverSpelling, CallsTheWindowInOrderAndAllocatesTheGroupsOfTheStaff) {
  auto engine = Engine();
  RecordingWindow window;
  window.bar.notes = {N(0, 4)};
  engine->FirstStaffOfBar = 1;
  engine->BeatWidthPercent = {9, 9, 9, 9};
  engine->SpellBar(window, false, 4, 4);
  EXPECT_EQ(engine->StaffIndex, 1);
  EXPECT_EQ(engine->BeatWidthPercent, (std::array<uint8_t, 4>{}));
  EXPECT_EQ(window.gatherBarCalls, 1);
  EXPECT_EQ(Text(window.spelled), "[4][104][102]");
}
}  // namespace
