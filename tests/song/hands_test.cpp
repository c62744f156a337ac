// Hand assignment of a piano track's chord notes: the hand each note goes
// to, chord grouping, the range and the cases that leave a track alone.
#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "song/HandAssignment.h"
#include "song/Transport.h"

namespace {
constexpr uint8_t L = 0x97, R = 0x98, Keep = 0x90;

struct Note {
  int32_t tick;
  uint8_t note;
};
struct HandCase {
  const char* name;
  std::vector<Note> notes;    // note-ons on channel 1, 480 ticks long
  std::vector<uint8_t> status;  // expected status per note, in the order given
  int32_t from = 0, to = kMaxTick;
};

class HandsTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    ResetHandAssignmentState();
    TrackVars->TrackMode[1] = 2;
  }
  // Inserts the notes on track 1 and returns their nodes in the given order.
  static std::vector<NodeIndex> Put(const std::vector<Note>& notes, uint8_t status = 0x90) {
    std::vector<NodeIndex> nodes;
    for (const Note& n : notes) nodes.push_back(InsertEvent(1, status, n.note, 100, n.tick, 480, false));
    return nodes;
  }
};

TEST_F(HandsTest, NotesGoToTheHandThatCanReachThem) {
  const HandCase cases[] = {
      {"C2 alone goes left", {{0, 36}}, {L}},
      {"C5 alone goes right", {{0, 72}}, {R}},
      {"a low triad goes left whole", {{0, 48}, {0, 52}, {0, 55}}, {L, L, L}},
      {"a high triad goes right whole", {{0, 67}, {0, 71}, {0, 74}}, {R, R, R}},
      {"ten notes over three octaves are split note by note",
       {{0, 36}, {0, 40}, {0, 43}, {0, 48}, {0, 52}, {0, 55}, {0, 60}, {0, 64}, {0, 67}, {0, 72}},
       {L, L, L, L, L, L, R, R, R, R}},
      // Notes a 32nd (60 ticks) apart form one chord, which goes right whole;
      // one tick more and Bb3 stands alone below a context that reaches up
      // to F4, and goes left.
      {"a 32nd apart: one chord", {{0, 58}, {60, 62}, {90, 65}}, {R, R, R}},
      {"a tick more: two chords", {{0, 58}, {61, 62}, {91, 65}}, {L, R, R}},
      // Only notes inside the range are rewritten, but the others still
      // belong to their chord: Bb3 goes right as a member of the chord.
      {"notes outside the range keep their status", {{990, 58}, {1050, 62}, {1080, 65}}, {R, Keep, Keep}, 0, 1000},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreeAllTrackEvents();
    std::vector<NodeIndex> nodes = Put(c.notes);
    uint32_t changes = SongChangeCount;
    SplitTrackIntoHands(c.from, c.to, 1);
    std::vector<uint8_t> status;
    for (NodeIndex n : nodes) status.push_back(Node(n).status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(SongChangeCount, changes + 1);
    ExpectModelConsistent();
  }
}

TEST_F(HandsTest, HandsFollowTheChordAfterASplitThatNeededTheWideSpan) {
  THandChord chord;
  for (int n : {36, 40, 43, 48, 52, 55, 60, 64, 67, 72}) {
    chord.Durations[n] = 120;
    chord.Lowest = std::min<uint8_t>(chord.Lowest, uint8_t(n));
    chord.Highest = std::max<uint8_t>(chord.Highest, uint8_t(n));
  }
  chord.start = 0;
  chord.end = 120;
  ResetHands();
  AssignHands(chord);
  EXPECT_EQ(chord.NoteCount, 10);
  EXPECT_EQ(HandSpanFor(10), 11);
  // E3 and G3 are out of reach at 11 semitones; the second pass at 16 gives
  // G3 to neither hand, so it goes by pitch and the hands start over here.
  EXPECT_EQ(LeftHand.low, 36);
  EXPECT_EQ(LeftHand.high, 55);
  EXPECT_EQ(RightHand.low, 60);
  EXPECT_EQ(RightHand.high, 72);
  EXPECT_EQ(LeftHand.lastEnd, 120);
  EXPECT_EQ(RightHand.lastStart, 0);
  EXPECT_EQ(LeftHand.active, 1);
  EXPECT_EQ(RightHand.active, 1);
}

TEST_F(HandsTest, TracksAlreadyOnHandChannelsOrPlayingAreLeftAlone) {
  // A hand channel among the first ten events: untouched.
  std::vector<Note> notes;
  for (int i = 0; i < 12; ++i) notes.push_back({i * 480, uint8_t(60 + i)});
  std::vector<NodeIndex> nodes = Put(notes);
  Node(nodes[9]).status = 0x98;
  EXPECT_TRUE(HasHandChannels(1));
  uint32_t changes = SongChangeCount;
  SplitTrackIntoHands(0, kMaxTick, 1);
  EXPECT_EQ(Node(nodes[0]).status, 0x90);
  EXPECT_EQ(SongChangeCount, changes);

  // The eleventh event does not count.
  Node(nodes[9]).status = 0x90;
  Node(nodes[10]).status = 0x97;
  EXPECT_FALSE(HasHandChannels(1));

  // While the engine plays nothing is rewritten.
  Switches->Playing = 1;
  SplitTrackIntoHands(0, kMaxTick, 1);
  EXPECT_EQ(Node(nodes[0]).status, 0x90);
  Switches->Playing = 0;
  SplitTrackIntoHands(0, kMaxTick, 1);
  EXPECT_NE(Node(nodes[0]).status, 0x90);

  // An empty track has no hand channels and nothing to split.
  EXPECT_FALSE(HasHandChannels(2));
  SplitTrackIntoHands(0, kMaxTick, 2);
  EXPECT_EQ(TrackVars->TrackEventCount[2], 0);
}

TEST_F(HandsTest, AVeryShortNoteStillBelongsToItsChord) {
  // One tick at 480 per quarter rounds to 0 in 1/120 quarter; it must still
  // count as a chord note (and get a hand), not fall out of the chord.
  InsertEvent(1, 0x90, 67, 100, 0, 480, false);
  NodeIndex shortNote = InsertEvent(1, 0x90, 71, 100, 0, 1, false);
  InsertEvent(1, 0x90, 74, 100, 0, 480, false);
  SplitTrackIntoHands(0, kMaxTick, 1);
  EXPECT_EQ(Node(shortNote).status, R) << "with the rest of the high triad";
}
}  // namespace

namespace {
THandChord Chord(std::initializer_list<std::pair<int, int32_t>> notes, int32_t start, int32_t length,
                 uint8_t lowContext = 0, uint8_t highContext = 0) {
  THandChord c;
  for (auto [note, duration] : notes) {
    c.Durations[size_t(note)] = duration;
    c.Lowest = std::min<uint8_t>(c.Lowest, uint8_t(note));
    c.Highest = std::max<uint8_t>(c.Highest, uint8_t(note));
  }
  c.start = start;
  c.end = start + length;
  c.LowContext = lowContext;
  c.HighContext = highContext;
  return c;
}
std::vector<int> HandsOf(const THandChord& c, std::initializer_list<int> notes) {
  std::vector<int> v;
  for (int n : notes) v.push_back(c.Hands[size_t(n)]);
  return v;
}
}  // namespace

// A hand still holding a note of an earlier chord (busy) measures its reach
// from where it is: a left hand down at 30 cannot take G2 (47) 17 semitones
// up, a right hand up at 80 cannot take D4 (62); idle, each takes its own side.
TEST_F(HandsTest, ABusyHandReachesFromTheNoteItHolds) {
  const int kL = 0, kR = 1;
  const struct {
    const char* what;
    THandState left, right;
    std::vector<int> hands;  // of 47 and 62
  } cases[] = {
      {"both idle", {-1, -1, 48, 48, 0}, {-1, -1, 60, 60, 0}, {kL, kR}},
      {"left busy at 30..34", {0, 1000, 30, 34, 1}, {-1, -1, 60, 60, 0}, {kR, kR}},
      {"left held at 30 but ended before the chord", {0, 90, 30, 34, 1}, {-1, -1, 60, 60, 0}, {kL, kR}},
      {"right busy at 76..80", {-1, -1, 48, 48, 0}, {0, 1000, 76, 80, 1}, {kL, kL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LeftHand = c.left;
    RightHand = c.right;
    THandChord chord = Chord({{47, 120}, {62, 120}}, 100, 120);
    AssignHands(chord);
    EXPECT_EQ(HandsOf(chord, {47, 62}), c.hands);
  }
}

// A long note (twice its duration longer than the chord) is measured from
// the context, the notes of the neighbouring chords still sounding: with a
// held E2 (40) below, the long G3 is too far from it to join the left hand's
// reach comfortably and goes right; without that neighbour it stays left.
TEST_F(HandsTest, ALongNoteIsMeasuredFromTheNeighbouringNotes) {
  const int kL = 0, kR = 1;
  ResetHands();
  THandChord alone = Chord({{55, 480}, {58, 60}}, 0, 480);
  AssignHands(alone);
  EXPECT_EQ(HandsOf(alone, {55, 58}), (std::vector<int>{kL, kR}));

  ResetHands();
  THandChord held = Chord({{55, 480}, {58, 60}}, 0, 480, 40, 58);
  AssignHands(held);
  EXPECT_EQ(HandsOf(held, {55, 58}), (std::vector<int>{kR, kR}));

  // A short note ignores the context: the same neighbour does not move it.
  ResetHands();
  THandChord shortNotes = Chord({{55, 60}, {58, 60}}, 0, 480, 40, 58);
  THandChord shortAlone = Chord({{55, 60}, {58, 60}}, 0, 480);
  AssignHands(shortNotes);
  ResetHands();
  AssignHands(shortAlone);
  EXPECT_EQ(HandsOf(shortNotes, {55, 58}), HandsOf(shortAlone, {55, 58}));
}
