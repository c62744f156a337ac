// Recorded takes: appending ring entries, pairing notes, keeping, merging,
// punching in, deleting a range, and a take recorded through the engine's
// input path coming back as the notes that were played.
#include <gtest/gtest.h>

#include <cmath>

#include "SongTestSupport.h"
#include "TransportTestSupport.h"

namespace {
struct Rec {
  int32_t tick;
  uint8_t status, data1, data2;
};
// The comparable form of an event node. For a note, word is its length in ticks. The defaulted ==
// compares all five fields, so two chains are equal only if every event matches in the same order.
struct Ev {
  int32_t tick;
  uint8_t status, data1, data2;
  uint16_t word;
  bool operator==(const Ev&) const = default;
};

std::string Show(const std::vector<Ev>& v) {
  std::string s;
  for (const Ev& e : v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d:%02X %d %d /%d\n", e.tick, e.status, e.data1, e.data2, e.word);
    s += buf;
  }
  return s;
}

// Packs an event the way the append step reads it back. The low 16 bits of the tick go in word,
// the next 8 in the top byte of value, above status, data1 and data2. Tick 0x12345 becomes word
// 0x2345 and top byte 0x01. The default generation is read at each call, so the entry belongs to
// the song loaded at that moment.
TCircBufEntry Entry(const Rec& r, uint32_t generation = CurrentLoadGeneration()) {
  TCircBufEntry e;
  e.kind = kRingRecorded;
  e.word = uint16_t(r.tick & 0xFFFF);
  e.value = r.status | uint32_t(r.data1) << 8 | uint32_t(r.data2) << 16 | uint32_t((r.tick >> 16) & 0xFF) << 24;
  e.loadGeneration = generation;
  return e;
}

// Walks next from first up to and including last. It stops at last even if that node is linked
// onwards, and a nil first gives an empty list.
std::vector<Ev> Chain(NodeIndex first, NodeIndex last) {
  std::vector<Ev> v;
  for (NodeIndex n = first; n != kNilNode; n = n == last ? kNilNode : Node(n).next) {
    const TEventNode& e = Node(n);
    v.push_back({e.Tick(), e.status, e.Data1, e.Data2, e.word});
  }
  return v;
}
std::vector<Ev> Take() { return Chain(PendingFirst, PendingLast); }
// The count decides whether the track is empty; the first and last nodes are read only when it is
// above zero.
std::vector<Ev> Track(int t) {
  return TrackVars->TrackEventCount[t] > 0 ? Chain(TrackFirst[t], TrackLast[t]) : std::vector<Ev>{};
}

class TransportTakeTest : public TransportTest {
protected:
  void SetUp() override {
    TransportTest::SetUp();
    // Appending ignores entries while Recording is 0, so without this the tests that append
    // entries directly would have an empty take.
    Switches->Recording = 1;
  }
  void TearDown() override {
    // The pending take is dropped while the base fixture's state still stands, so no events are
    // left over for the next test.
    DiscardRecordedTake();
    TransportTest::TearDown();
  }
  static void Record(std::initializer_list<Rec> recs) {
    for (const Rec& r : recs) AppendRecordedInputEvents(Entry(r));
  }
};

// One recording and what pairing must leave of it. The last number of a kept note is its off tick
// minus its on tick, and 0 for a message that is not a note.
struct PairCase {
  const char* name;
  std::vector<Rec> recorded;
  std::vector<Ev> kept;
};

// The longest note kept is 65,534 ticks; one tick more and it is dropped with its off. When a key
// is struck again before its off, the first note-on has nothing to end it and goes, and the second
// gets 300 - 100 = 200. An off at tick 40 after an on at 50 counts as tick 50, which gives a note
// of length 0 instead of a negative one.
TEST_F(TransportTakeTest, PairingMakesNotesOfOnsAndOffsAndDropsWhatCannotBePaired) {
  const PairCase cases[] = {
      {"note-off ends a note", {{100, 0x90, 60, 100}, {580, 0x80, 60, 64}}, {{100, 0x90, 60, 100, 480}}},
      {"velocity 0 ends it", {{0, 0x91, 64, 80}, {240, 0x91, 64, 0}}, {{0, 0x91, 64, 80, 240}}},
      {"another channel's off does not",
       {{0, 0x90, 60, 100}, {100, 0x81, 60, 0}, {200, 0x80, 60, 0}},
       {{0, 0x90, 60, 100, 200}}},
      {"no note-off: dropped", {{0, 0x90, 60, 100}, {10, 0xB0, 64, 127}}, {{10, 0xB0, 64, 127, 0}}},
      {"held 70,000 ticks: dropped", {{0, 0x90, 60, 100}, {70000, 0x80, 60, 0}}, {}},
      {"held 65,534 ticks: kept", {{0, 0x90, 60, 100}, {65534, 0x80, 60, 0}}, {{0, 0x90, 60, 100, 65534}}},
      {"held 65,535 ticks: dropped", {{0, 0x90, 60, 100}, {65535, 0x80, 60, 0}}, {}},
      {"struck again before its off",
       {{0, 0x90, 60, 100}, {100, 0x90, 60, 90}, {300, 0x80, 60, 0}},
       {{100, 0x90, 60, 90, 200}}},
      {"interleaved chord",
       {{0, 0x90, 60, 100}, {5, 0x90, 64, 101}, {400, 0x80, 64, 0}, {480, 0x80, 60, 0}},
       {{0, 0x90, 60, 100, 480}, {5, 0x90, 64, 101, 395}}},
      {"a tick going back is raised", {{50, 0x90, 60, 100}, {40, 0x80, 60, 0}}, {{50, 0x90, 60, 100, 0}}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    DiscardRecordedTake();
    // Taken after the last case's take is discarded, so the difference below counts this case's
    // nodes alone.
    uint32_t nodesBefore = Events().LiveCount();
    for (const Rec& r : c.recorded) AppendRecordedInputEvents(Entry(r));
    // Before pairing, each entry counts as one event, note-offs and unpaired note-ons included.
    EXPECT_EQ(TakeEventCount, int32_t(c.recorded.size()));
    PairRecordedNotes();
    EXPECT_EQ(Take(), c.kept) << Show(Take());
    EXPECT_EQ(TakeEventCount, int32_t(c.kept.size()));
    EXPECT_EQ(Events().LiveCount() - nodesBefore, c.kept.size()) << "dropped nodes are freed";
  }
}

TEST_F(TransportTakeTest, AppendKeepsOnlyWhatBelongsToTheTake) {
  Record({{10, 0x90, 60, 100}});
  AppendRecordedInputEvents(Entry({20, 0x90, 61, 100}, CurrentLoadGeneration() - 1));  // a song no longer loaded
  AppendRecordedInputEvents(Entry({30, 0x3C, 61, 100}));                              // not a status
  AppendRecordedInputEvents(Entry({40, 0xF8, 0, 0}));                                 // not a channel message
  // The note at tick 50 arrives with recording off and must leave no trace in the take.
  Switches->Recording = 0;
  Record({{50, 0x90, 62, 100}});
  Switches->Recording = 1;
  Record({{0x12345, 0x80, 60, 0}});  // a tick past 16 bits
  EXPECT_EQ(Take(), (std::vector<Ev>{{10, 0x90, 60, 100, 0}, {0x12345, 0x80, 60, 0, 0}}));
  EXPECT_EQ(TakeEventCount, 2);

  // Punch recording keeps the punch range only.
  DiscardRecordedTake();
  // Both ends of the range belong to it: ticks 100 and 200 are kept, 99 and 201 are not. The
  // filter works while appending, so the range has to be set before the entries come in.
  Switches->PunchRecord = 1;
  TimeVars->PunchInTick = 100;
  TimeVars->PunchOutTick = 200;
  Record({{99, 0x90, 1, 1}, {100, 0x90, 2, 1}, {200, 0x90, 3, 1}, {201, 0x90, 4, 1}});
  EXPECT_EQ(Take(), (std::vector<Ev>{{100, 0x90, 2, 1, 0}, {200, 0x90, 3, 1, 0}}));
  // A new take starts a new chain.
  EXPECT_EQ(TakeStarting, 0);
  // The flag makes the next append begin the chain afresh, so the notes at 100 and 200 are gone
  // from the take afterwards. Appending clears the flag, otherwise each entry would start a take
  // of its own.
  TakeStarting = 1;
  Record({{150, 0x90, 5, 1}});
  EXPECT_EQ(Take(), (std::vector<Ev>{{150, 0x90, 5, 1, 0}}));
}

struct KeepCase {
  const char* name;
  std::vector<int32_t> oldClicks;  // on the record track before
  int answer;
  std::vector<Ev> after;
};

// Old events from the record start on are removed, then a click at 1920 and the paired take go in.
// The 32nd of grace, back to 1920 - 60 = 1860, concerns only the last event of the track. An event
// at 1870 that is the last one goes, while the one at 1900 stays because 3840 follows it.
TEST_F(TransportTakeTest, KeptTakeReplacesTheRecordTrackFromTheRecordStart) {
  // Record start 1920; a 32nd at 480 ticks per quarter is 60 ticks.
  const Ev click = {1920, 0x90, 60, 100, 18};
  // The length comes from the entries recorded below: 2100 - 2000 = 100. For the next note it is
  // 3900 - 3850 = 50, ended by a note-on with velocity 0.
  const Ev taken1 = {2000, 0x90, 62, 70, 100};
  const Ev taken2 = {3850, 0x90, 64, 71, 50};
  auto oldClick = [](int32_t t) { return Ev{t, 0x90, 60, 100, 18}; };
  const KeepCase cases[] = {
      {"later clicks go", {0, 1900, 1920, 3840}, IDYES, {oldClick(0), oldClick(1900), click, taken1, taken2}},
      {"all earlier: nothing goes", {0, 1000}, IDYES, {oldClick(0), oldClick(1000), click, taken1, taken2}},
      {"last within a 32nd before: it goes", {0, 1870}, IDYES, {oldClick(0), click, taken1, taken2}},
      {"empty track", {}, IDYES, {click, taken1, taken2}},
      {"answered no", {0, 1920}, IDNO, {oldClick(0), oldClick(1920)}},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one song, so events, take and song end are put back before each.
    FreeAllTrackEvents();
    DiscardRecordedTake();
    TimeVars->SongEnd = 0;
    for (int32_t t : c.oldClicks) InsertEvent(11, 0x90, 60, 100, t, 18, false);
    InsertEvent(2, 0x90, 40, 100, 9000, 10, false);  // another track stays as it is
    TrackVars->RecordTrack = 11;
    RecordStartTick = 1920;
    // Any position other than the record start will do; it shows that keeping a take leaves the
    // position where it was.
    TimeVars->PlayPosition = 5000;
    Record({{2000, 0x90, 62, 70}, {2100, 0x80, 62, 0}, {3850, 0x90, 64, 71}, {3900, 0x90, 64, 0}});
    boxes_.SetAnswer(c.answer);
    // Boxes and posted messages of the case before are dropped, since the checks below expect
    // exactly one box and at most one message.
    boxes_.Clear();
    posted_.clear();
    uint32_t changes = SongChangeCount;
    KeepRecordedTake(true);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(208));
    EXPECT_EQ(Track(11), c.after) << Show(Track(11));
    EXPECT_EQ(Track(2), (std::vector<Ev>{{9000, 0x90, 40, 100, 10}}));
    // The take is used up with either answer; a no throws it away.
    EXPECT_EQ(TakeEventCount, 0);
    EXPECT_EQ(PendingFirst, kNilNode);
    EXPECT_EQ(TimeVars->PlayPosition, 5000) << "the position is restored";
    // Only a yes changes the song: it posts one notification, sets the track's mode to 2 and
    // raises the change count.
    if (c.answer == IDYES) {
      EXPECT_EQ(posted_, (std::vector<PostedMessage>{{kMsgNotifyViews, 1, 0}}));
      EXPECT_EQ(TrackVars->TrackMode[11], 2);
      EXPECT_GT(SongChangeCount, changes);
    } else {
      EXPECT_TRUE(posted_.empty());
      EXPECT_EQ(SongChangeCount, changes);
    }
    ExpectModelConsistent();
  }
}

// With no recorded events there is neither a question nor a click on the track. Passing false
// keeps a take without a question, and the click at the record start, here tick 0, is still added.
TEST_F(TransportTakeTest, KeepWithoutAskingKeepsAndAnEmptyTakeIsNotOffered) {
  TrackVars->RecordTrack = 11;
  RecordStartTick = 0;
  KeepRecordedTake(true);  // nothing recorded: no question
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(TrackVars->TrackEventCount[11], 0);
  Record({{100, 0x90, 62, 70}, {200, 0x80, 62, 0}});
  KeepRecordedTake(false);
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(Track(11), (std::vector<Ev>{{0, 0x90, 60, 100, 18}, {100, 0x90, 62, 70, 100}}));
  ExpectModelConsistent();
}

TEST_F(TransportTakeTest, PunchInTakeReplacesOnlyThePunchRange) {
  for (int32_t t : {0, 480, 960, 1440, 1920}) InsertEvent(5, 0x90, 50, 90, t, 100, false);
  // The range must be set before Record, because entries outside it, here 300 and 1600, are turned
  // away as they are appended.
  Switches->PunchRecord = 1;
  TimeVars->PunchInTick = 400;
  TimeVars->PunchOutTick = 1500;
  Record({{300, 0x90, 70, 1}, {500, 0x90, 70, 99}, {600, 0x80, 70, 0}, {1000, 0x90, 71, 98}, {1100, 0x80, 71, 0},
          {1600, 0x90, 72, 1}});
  // Merging pairs the notes itself, so 500 to 600 arrives as one note of 100 ticks. The old notes
  // at 480, 960 and 1440 lie within 400 to 1500 and go; those at 0 and 1920 stay. No click is
  // added here.
  MergeRecordedTake(5, true);
  EXPECT_EQ(Track(5), (std::vector<Ev>{{0, 0x90, 50, 90, 100},
                                       {500, 0x90, 70, 99, 100},
                                       {1000, 0x90, 71, 98, 100},
                                       {1920, 0x90, 50, 90, 100}}))
      << Show(Track(5));
  ExpectModelConsistent();
}

// Both ends of the range are deleted: 100..200 leaves 0 and 300, and 0..0 removes the event at 0.
TEST_F(TransportTakeTest, DeleteTrackRangeKeepsListsAndCountsRight) {
  struct Case {
    int32_t from, to;
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {100, 200, {0, 300}},      {0, 300, {}},  {150, 160, {0, 100, 200, 300}},
      {250, 1000, {0, 100, 200}}, {0, 0, {100, 200, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    FreeAllTrackEvents();
    TimeVars->SongEnd = 0;
    for (int32_t t : {0, 100, 200, 300}) InsertEvent(9, 0x90, 60, 1, t, 0, false);
    // A second track with one event at 50 gives the highest track and the song end something to
    // fall back to once track 9 is empty.
    InsertEvent(3, 0x90, 60, 1, 50, 0, false);
    DeleteTrackRange(c.from, c.to, 9);
    std::vector<int32_t> left;
    for (const Ev& e : Track(9)) left.push_back(e.tick);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(TrackVars->HighestTrack, c.left.empty() ? 3 : 9);
    EXPECT_EQ(TimeVars->SongEnd, c.left.empty() ? 50 : std::max(c.left.back(), 50));
    ExpectModelConsistent();
  }
}

// The engine's input path: a scripted keyboard plays while the song records
// into track 11; the take comes back as the same notes at the same ticks,
// the last one included although the pump never saw it before the stop.
TEST_F(TransportTakeTest, TakeRecordedThroughTheEngineComesBackAsThePlayedNotes) {
  OpenRecordingPort();
  LoadFixture("loop_song.mid");
  FixtureParts();
  int dev = -1;
  auto keys = MidiDevices().AddVirtualInput("Scripted Keyboard", &dev);
  PortVars->InputDevice[1] = dev;
  ASSERT_TRUE(OpenMidiIn(nullptr, 1, 0));
  PortVars->OpenInputs = 1;

  // As the click-track recording starts it.
  Switches->Recording = 0;
  DiscardRecordedTake();
  TrackVars->CurrentTrack = 11;
  TrackVars->TrackMode[11] = 2;
  TrackVars->RecordTrack = 11;
  for (auto& c : Switches->RecordChannels) c = 1;
  for (auto& k : Switches->RecordKinds) k = 1;
  Switches->Recording = 1;
  TakeStarting = 1;
  RecordStartTick = GetHeardPositionTick();
  ASSERT_TRUE(StartPlayback());

  // Ticks at 120 bpm to 1920, then 90 bpm: each played at the first
  // microsecond of its tick.
  auto timeOf = [](int32_t tick) {
    // At 480 ticks a quarter, 120 bpm is 960 ticks a second and 90 bpm is 720. Tick 1920 falls at
    // 2 s, and tick 2400 at 2,000,000 + 480 * 1e6 / 720 = 2,666,666.7 microseconds. Rounding down
    // would land just before the tick, so it is rounded up to 2,666,667.
    double us = tick <= 1920 ? tick * 1e6 / 960 : 2e6 + (tick - 1920) * 1e6 / 720;
    return kStartUs + int64_t(std::ceil(us));
  };
  struct Played {
    int32_t on, off;
    uint8_t note, velocity;
  };
  const Played played[] = {{480, 960, 60, 100}, {1200, 1500, 64, 90}, {2400, 3000, 67, 80}, {3360, 3600, 72, 70}};
  for (const Played& p : played) {
    RunUntil(timeOf(p.on), 1000);
    keys->Push(0x90, p.note, p.velocity, timeOf(p.on));
    RunUntil(timeOf(p.off), 1000);
    keys->Push(0x80, p.note, 0, timeOf(p.off));
    // The loop runs by reference, so the address tells the last note from the others. It is not
    // pumped, which leaves its two messages for StopPlayback to collect.
    if (&p != &played[3]) {
      Step(10'000);  // the 10 ms pump takes what is due
      PumpRecordedInput();
    }
  }
  Step(1000);  // the last note-off reached the ring, not the take
  // Three pumped notes give an on and an off each.
  EXPECT_EQ(TakeEventCount, 6);
  StopPlayback();
  EXPECT_EQ(Switches->Recording, 0);

  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, LoadStringById(208));
  std::vector<Ev> expected = {{0, 0x90, 60, 100, 18}};  // the click at the record start
  for (const Played& p : played) expected.push_back({p.on, 0x90, p.note, p.velocity, uint16_t(p.off - p.on)});
  EXPECT_EQ(Track(11), expected) << Show(Track(11));
  // The click and the four played notes.
  EXPECT_EQ(TrackVars->TrackEventCount[11], 5);
  ExpectModelConsistent();
}
}  // namespace
