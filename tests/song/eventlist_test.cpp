#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "song/EventList.h"
#include "song/Transport.h"
#include "tests/song/SongTestSupport.h"

namespace {

class EventListTest : public SongModelTest {
protected:
  void SetUp() override {
    SongModelTest::SetUp();
    TrackVars->CurrentTrack = 0;
  }
  static void Hear(std::initializer_list<int> tracks) {
    for (int t : tracks) TrackVars->TrackPlays[t] = 1;
  }
  static NodeIndex Add(int track, int32_t tick, uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0, uint16_t word = 0) {
    NodeIndex n = InsertEvent(track, status, d1, d2, tick, word, false);
    EXPECT_NE(n, kNilNode);
    return n;
  }
  static std::vector<std::string> Texts(const EventListModel& m) {
    std::vector<std::string> v;
    for (int i = 0; i < m.RowCount() && m.Row(i).ordinal != 0; ++i) v.push_back(m.Row(i).text);
    return v;
  }
  EventListModel MakeModel(int rows = EventListModel::kMaxRows) {
    EventListModel m({[this](uint32_t msg, uintptr_t w, intptr_t) { posted.emplace_back(msg, w); }, [](int) {}});
    m.Open(rows);
    return m;
  }
  std::vector<std::pair<uint32_t, uintptr_t>> posted;
};

TEST_F(EventListTest, LineFormatOfEveryKind) {
  const std::string p = "  1      1:01:000  1  ";  // marker, track 1, bar 1 beat 1 tick 0, channel 1
  std::string lyric = "Hello";
  uint16_t slot = AddLyric(lyric);
  struct Case {
    TEventNode e;
    std::string line;
  };
  auto ev = [](uint8_t s, uint8_t d1, uint8_t d2, uint16_t w = 0) {
    TEventNode e{};
    e.status = s;
    e.Data1 = d1;
    e.Data2 = d2;
    e.word = w;
    return e;
  };
  const std::vector<Case> cases = {
      {ev(0x90, 60, 100, 480), p + "Note         C 5  100   480"},
      {ev(0xA0, 61, 50), p + "KeyAfter     C#5   50"},
      {ev(0xB0, 7, 100), p + "VolCtrl        7  100"},
      {ev(0xB0, 10, 64), p + "PanCtrl       10   64"},
      {ev(0xB0, 64, 127), p + "PedalCtrl     64  127"},
      {ev(0xB0, 84, 1), p + "GuitCtrl      84    1"},
      {ev(0xB0, 85, 33), p + "StaffCtrl     85   33"},
      {ev(0xB0, 86, 2), p + "StaffCtrl     86    2"},
      {ev(0xB0, 88, 3), p + "StaffCtrl     88    3"},
      {ev(0xB0, 91, 40), p + "ReverbCtrl    91   40"},
      {ev(0xB0, 93, 0), p + "ChorusCtrl    93    0"},
      {ev(0xB0, 1, 9), p + "Control        1    9"},
      {ev(0xC0, 5, 0), p + "Program        5"},
      {ev(0xD0, 77, 0), p + "ChnAfter      77"},
      {ev(0xE0, 0, 0), p + "Pitch Bend -8192"},
      {ev(0xE0, 127, 127), p + "Pitch Bend  8191"},
      {ev(0xEF, 0, 64), "  1      1:01:000 16  Pitch Bend     0"},
      {ev(kLyricStatus, 0, 0, slot), "  1      1:01:000     Lyric      Hello"},
      {ev(0xF1, 3, 4), "  1      1:01:000  2      241     3    4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(EventListModel::LineText(1, c.e), c.line);
  }
  EXPECT_EQ(EventListModel::LineText(1, cases[0].e).size(), 49u);

  // Bar, beat and tick by the meter in force: 3/4 from bar 2 (tick 1920);
  // bar 3 starts at 3360, its beat 2 tick 5 is 3845.
  MeterLast = MeterFirst->next = new TMeterNode{nullptr, MeterFirst, 2, 1920, 3, 4};
  TEventNode late = ev(0x93, 72, 1, 65535);
  late.SetTick(3845);
  EXPECT_EQ(EventListModel::LineText(12, late), " 12      3:02:005  4  Note         C 6    1 65535");
  // A long text is cut to the line length; control bytes show as blanks.
  std::string longText = std::string(60, 'x') + "\n";
  TEventNode text = ev(kLyricStatus, 0, 0, AddLyric(longText));
  EXPECT_EQ(EventListModel::LineText(1, text).size(), EventListModel::kLineLength);
}

TEST_F(EventListTest, MergedOrderOrdinalsAndCaption) {
  Hear({2, 5});
  Add(5, 0, 0x94, 60, 90, 10);
  Add(5, 100, 0xC4, 7);
  Add(2, 100, 0xC1, 8);
  Add(2, 50, 0xB1, 7, 100);
  EventListModel m = MakeModel(10);
  EXPECT_EQ(m.Caption(), "Event List - Multiple Tracks");
  EXPECT_EQ(m.TotalEvents(), 4);
  EXPECT_EQ(m.LastTick(), 100);
  std::vector<std::tuple<int, int32_t, int>> got;
  for (int i = 0; i < 4; ++i) got.emplace_back(m.Row(i).track, Node(m.Row(i).event).Tick(), m.Row(i).ordinal);
  EXPECT_EQ(got, (std::vector<std::tuple<int, int32_t, int>>{{5, 0, 1}, {2, 50, 2}, {2, 100, 3}, {5, 100, 4}}));
  EXPECT_TRUE(m.Row(4).endLine);
  EXPECT_EQ(m.Row(4).text, "  End of List.");
  EXPECT_EQ(m.Row(4).ordinal, 5);
  EXPECT_EQ(m.Row(5).ordinal, 0);  // empty rows after the end line

  ResetSongModel();
  for (int t = 1; t <= kTrackCount; ++t) TrackVars->TrackPlays[t] = 0;
  Hear({3});
  Add(2, 0, 0x90, 60, 1, 1);  // not heard: not listed
  EventListModel only3 = MakeModel();
  EXPECT_EQ(only3.Caption(), "Event List - Track 3");
  EXPECT_EQ(only3.TotalEvents(), 0);
  EXPECT_TRUE(only3.Row(0).endLine);
}

// A song of three tracks with many events at shared ticks: every way of
// moving agrees with the merged order worked out by sorting.
class EventListMovesTest : public EventListTest {
protected:
  void SetUp() override {
    EventListTest::SetUp();
    Hear({1, 4, 9});
    std::mt19937 rng(22);
    for (int t : {1, 4, 9})
      for (int i = 0; i < 40; ++i) {
        int32_t tick = int32_t(rng() % 12) * 120;
        Add(t, tick, uint8_t(0xB0 + t - 1), uint8_t(i), 0);
      }
    for (int t : {1, 4, 9}) {
      int k = 0;
      for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = Node(n).next) order.push_back({Node(n).Tick(), t, k++, n});
    }
    std::sort(order.begin(), order.end(), [](const Ev& a, const Ev& b) {
      return std::tie(a.tick, a.track, a.k) < std::tie(b.tick, b.track, b.k);
    });
  }
  struct Ev {
    int32_t tick;
    int track;
    int k;
    NodeIndex node;
  };
  std::vector<Ev> order;
};

TEST_F(EventListMovesTest, ArrowsWalkTheMergedOrderBothWays) {
  EventListModel m = MakeModel(10);
  ASSERT_EQ(m.TotalEvents(), 120);
  std::vector<NodeIndex> down;
  for (int i = 0; i < 120; ++i) {
    const EventListRow& r = m.Row(m.SelectedRow());
    ASSERT_EQ(r.ordinal, i + 1);
    down.push_back(r.event);
    EXPECT_EQ(TimeVars->PlayPosition, Node(r.event).Tick());
    ASSERT_TRUE(m.ArrowDown());
  }
  EXPECT_TRUE(m.Row(m.SelectedRow()).endLine);
  EXPECT_EQ(m.SelectedRow(), 9);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(down[size_t(i)], order[size_t(i)].node) << i;
  for (int i = 119; i >= 0; --i) {
    ASSERT_TRUE(m.ArrowUp());
    EXPECT_EQ(m.Row(m.SelectedRow()).event, order[size_t(i)].node) << i;
  }
  EXPECT_EQ(m.SelectedRow(), 0);
  EXPECT_TRUE(m.ArrowUp());  // at the top: nothing moves
  EXPECT_EQ(m.Row(0).ordinal, 1);
}

TEST_F(EventListMovesTest, ScrollBarPagesHomeAndEnd) {
  EventListModel m = MakeModel(10);
  struct Jump {
    int position;
    int32_t firstOrdinal;
  };
  // round(position / 30,000 x 111), one more at the maximum, at least 1.
  for (Jump j : std::vector<Jump>{{1, 1}, {15000, 56}, {270, 1}, {406, 2}, {29000, 107}, {30000, 112}}) {
    SCOPED_TRACE(j.position);
    ASSERT_TRUE(m.ScrollTo(j.position));
    EXPECT_EQ(m.Row(0).ordinal, j.firstOrdinal);
    for (int i = 0; i < 10 && m.Row(i).event != kNilNode; ++i)
      EXPECT_EQ(m.Row(i).event, order[size_t(j.firstOrdinal - 1 + i)].node);
    EXPECT_EQ(TimeVars->PlayPosition, m.Row(0).event ? Node(m.Row(0).event).Tick() : m.LastTick());
  }
  EXPECT_TRUE(m.Row(9).endLine);  // the last jump shows the end line last
  EXPECT_EQ(m.ScrollPosition(), 30000);
  m.ScrollTo(15000);
  EXPECT_EQ(m.ScrollPosition(), 15000);  // round(55 / 110 x 30,000)

  m.Home();
  EXPECT_EQ(m.Row(0).ordinal, 1);
  EXPECT_EQ(m.ScrollPosition(), 0);
  m.PageDown();
  EXPECT_EQ(m.Row(0).ordinal, 11);
  m.PageUp();
  m.PageUp();
  EXPECT_EQ(m.Row(0).ordinal, 1);
  m.LineDown();
  EXPECT_EQ(m.Row(0).ordinal, 2);
  ASSERT_TRUE(m.End());
  EXPECT_TRUE(m.Row(m.SelectedRow()).endLine);
  EXPECT_EQ(m.Row(0).ordinal, 112);
  EXPECT_EQ(TimeVars->PlayPosition, m.LastTick());
  m.LineDown();  // the end line stays on the last row
  EXPECT_EQ(m.Row(0).ordinal, 112);
  m.PageDown();
  EXPECT_EQ(m.Row(0).ordinal, 112);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), std::make_pair(kMsgPositionChanged, uintptr_t(0))) > 0, true);
}

TEST_F(EventListMovesTest, RowCountChangeKeepsTheFirstRowAndRefitsTheSelection) {
  EventListModel m = MakeModel(20);
  m.PageDown();
  m.ClickRow(15);
  NodeIndex first = m.Row(0).event;
  m.SetRowCount(8);
  EXPECT_EQ(m.Row(0).event, first);
  EXPECT_EQ(m.SelectedRow(), 7);
  EXPECT_EQ(TimeVars->PlayPosition, Node(m.Row(7).event).Tick());
  EXPECT_EQ(m.Row(8).ordinal, 0);
  m.SetRowCount(99);
  EXPECT_EQ(m.RowCount(), 50);
}

TEST_F(EventListMovesTest, FollowPlayPositionSelectsOrRefills) {
  EventListModel m = MakeModel(30);
  // Inside the rows: the first row at or after the position is selected.
  int32_t inside = Node(m.Row(25).event).Tick();
  ASSERT_GT(inside, 0);
  int expected = 0;
  while (Node(m.Row(expected).event).Tick() < inside) ++expected;
  TimeVars->PlayPosition = inside;
  Switches->Playing = 1;
  m.FollowPlayPosition();
  EXPECT_EQ(m.SelectedRow(), expected);
  EXPECT_EQ(m.Row(0).ordinal, 1);
  // Past the rows: refilled from the first event at or after the position.
  TimeVars->PlayPosition = 1000;
  m.FollowPlayPosition();
  auto at = std::find_if(order.begin(), order.end(), [](const Ev& e) { return e.tick >= 1000; });
  EXPECT_EQ(m.Row(0).event, at->node);
  EXPECT_EQ(m.Row(0).ordinal, int32_t(at - order.begin()) + 1);
  EXPECT_EQ(m.SelectedRow(), 0);
  EXPECT_EQ(m.ListTick(), 1000);
  // After the end only the end line; back inside the song it fills again.
  TimeVars->PlayPosition = 5000;
  m.FollowPlayPosition();
  EXPECT_TRUE(m.Row(0).endLine);
  TimeVars->PlayPosition = 0;
  m.FollowPlayPosition();
  EXPECT_EQ(m.Row(0).ordinal, 1);
  // After End the end line stays selected at the last tick.
  Switches->Playing = 0;
  m.End();
  Switches->Playing = 1;
  int endRow = m.SelectedRow();
  m.FollowPlayPosition();
  EXPECT_EQ(m.SelectedRow(), endRow);
  EXPECT_TRUE(m.Row(endRow).endLine);
}

TEST_F(EventListMovesTest, NothingMovesWhilePlaying) {
  EventListModel m = MakeModel(10);
  m.ClickRow(3);
  TimeVars->PlayPosition = 77;  // the engine's position
  Switches->Playing = 1;
  posted.clear();
  uint32_t changes = SongChangeCount;
  TEventNode e = Node(m.Row(3).event);
  int track = 0;
  TEventNode ref = m.InsertReference(track);
  for (auto move : std::vector<std::function<bool()>>{
           [&] { return m.ArrowDown(); }, [&] { return m.ArrowUp(); }, [&] { return m.LineDown(); },
           [&] { return m.PageDown(); }, [&] { return m.PageUp(); }, [&] { return m.Home(); },
           [&] { return m.End(); }, [&] { return m.ScrollTo(20000); }, [&] { return m.ClickRow(5); },
           [&] { return m.Transmit(); }, [&] { return m.DeleteRow(3); }, [&] { return m.ChangeRow(3, e, 1); },
           [&] { return m.InsertNew(track, ref, 1); }}) {
    EXPECT_FALSE(move());
    EXPECT_EQ(m.Row(0).ordinal, 1);
    EXPECT_EQ(m.SelectedRow(), 3);
    EXPECT_EQ(m.ScrollPosition(), 0);
  }
  EXPECT_EQ(TimeVars->PlayPosition, 77);
  EXPECT_EQ(SongChangeCount, changes);
  EXPECT_EQ(m.TotalEvents(), 120);
  EXPECT_TRUE(posted.empty());
}

// ---- edits ----

TEST_F(EventListTest, EditsCountThroughTheModelAndLooksGoWithTheirNote) {
  Hear({1});
  Add(1, 0, 0x90, 60, 100, 480);
  NodeIndex note = Add(1, 480, 0x90, 62, 100, 240);
  Add(1, 480, 0xB0, 7, 90);  // goes before the note: a new event leads its tick
  std::string text = "la";
  NodeIndex lyric = Add(1, 960, kLyricStatus);
  Node(lyric).word = AddLyric(text);
  EventListModel m = MakeModel(10);
  ASSERT_EQ(m.TotalEvents(), 4);
  uint32_t count = SongChangeCount;
  auto raised = [&count] {
    bool up = SongChangeCount > count;
    count = SongChangeCount;
    return up;
  };

  // Look 2, then 3, then back to 1, in place.
  int row = 2;
  ASSERT_EQ(m.Row(row).event, note);
  TEventNode edited = Node(note);
  ASSERT_TRUE(m.ChangeRow(row, edited, kLookGrace));
  EXPECT_TRUE(raised());
  NodeIndex look = LookControlAfter(1, note);
  ASSERT_NE(look, kNilNode);
  EXPECT_EQ(Node(look).Data2, 33);
  EXPECT_EQ(m.TotalEvents(), 5);
  EXPECT_EQ(m.Row(3).text, "  1      1:02:000  1  StaffCtrl     85   33");
  m.ClickRow(2);
  EXPECT_EQ(m.SelectedLook(), kLookGrace);
  ASSERT_TRUE(m.ChangeRow(2, edited, kLookInvisible));
  EXPECT_TRUE(raised());
  EXPECT_EQ(Node(LookControlAfter(1, note)).Data2, 34);
  EXPECT_EQ(m.TotalEvents(), 5);
  // A new velocity in place raises the count and replaces the line.
  edited.Data2 = 55;
  ASSERT_TRUE(m.ChangeRow(2, edited, kLookInvisible));
  EXPECT_TRUE(raised());
  EXPECT_EQ(m.Row(2).text, "  1      1:02:000  1  Note         D 5   55   240");
  ASSERT_TRUE(m.ChangeRow(2, edited, kLookNormal));
  EXPECT_TRUE(raised());
  EXPECT_EQ(LookControlAfter(1, note), kNilNode);
  EXPECT_EQ(TrackVars->TrackEventCount[1], 4);
  ExpectModelConsistent();

  // To a new tick: the look control moves with the note.
  ASSERT_TRUE(m.ChangeRow(2, edited, kLookGrace));
  edited.SetTick(1500);
  ASSERT_TRUE(m.ChangeRow(2, edited, kLookGrace));
  EXPECT_TRUE(raised());
  EXPECT_EQ(TrackTicks(1), (std::vector<std::pair<int32_t, int>>{{0, 60}, {480, 7}, {960, 0}, {1500, 62}, {1500, 85}}));
  EXPECT_EQ(TimeVars->PlayPosition, 1500);
  EXPECT_EQ(TimeVars->SongEnd, 1500);
  NodeIndex moved = m.Row(m.SelectedRow()).event;
  EXPECT_EQ(Node(moved).Tick(), 1500);
  EXPECT_EQ(NoteLook(1, moved), kLookGrace);
  ExpectModelConsistent();

  // Deleting the note takes its look control; the song end comes back down.
  ASSERT_TRUE(m.DeleteRow(m.SelectedRow()));
  EXPECT_TRUE(raised());
  EXPECT_EQ(TrackVars->TrackEventCount[1], 3);
  EXPECT_EQ(TimeVars->SongEnd, 960);
  EXPECT_EQ(m.TotalEvents(), 3);
  EXPECT_EQ(m.LastTick(), 960);
  // Deleting the lyric frees its slot.
  int16_t lyrics = LyricsInUse;
  int lyricRow = -1;
  for (int i = 0; i < m.RowCount(); ++i)
    if (m.Row(i).event == lyric) lyricRow = i;
  ASSERT_GE(lyricRow, 0);
  ASSERT_TRUE(m.DeleteRow(lyricRow));
  EXPECT_TRUE(raised());
  EXPECT_EQ(LyricsInUse, lyrics - 1);
  EXPECT_FALSE(m.ChangeRow(m.RowCount() - 1, edited, 1));  // an empty row
  ExpectModelConsistent();
  // Down to an empty track: TracksInUse and HighestTrack follow.
  while (m.TotalEvents() > 0) ASSERT_TRUE(m.DeleteRow(0));
  EXPECT_EQ(TrackVars->TracksInUse, 0);
  EXPECT_EQ(TrackVars->HighestTrack, 0);
  EXPECT_TRUE(m.Row(0).endLine);
  EXPECT_GT(std::count(posted.begin(), posted.end(), std::make_pair(kMsgNotifyViews, uintptr_t(1))), 0);
  ExpectModelConsistent();
}

TEST_F(EventListTest, InsOnTheEndLineOfAnEmptySelection) {
  Hear({4, 7});
  TimeVars->PlayPosition = 240;
  EventListModel m = MakeModel();
  ASSERT_TRUE(m.Row(0).endLine);
  int track = 0;
  TEventNode ref = m.InsertReference(track);
  EXPECT_EQ(track, 4);
  TEventNode e = m.NewEventOfKind(0x90, ref);
  EXPECT_EQ(std::make_tuple(int(e.status), int(e.Data1), int(e.Data2), int(e.word), e.Tick()),
            std::make_tuple(0x90, 64, 64, 10, 240));
  ASSERT_TRUE(m.InsertNew(track, e, kLookNormal));
  EXPECT_EQ(TrackTicks(4), (std::vector<std::pair<int32_t, int>>{{240, 64}}));
  EXPECT_EQ(TrackVars->TracksInUse, 1);
  EXPECT_EQ(TrackVars->HighestTrack, 4);
  EXPECT_EQ(m.TotalEvents(), 1);
  EXPECT_EQ(m.Row(0).text, "  4      1:01:240  1  Note         E 5   64    10");

  // A program change from a channel-3 reference keeps the channel and the
  // reference's data; an inserted invisible note brings its control along.
  TEventNode ch3 = e;
  ch3.status = 0x92;
  TEventNode program = m.NewEventOfKind(0xC0, ch3);
  EXPECT_EQ(program.status, 0xC2);
  EXPECT_EQ(program.Data1, 64);
  TEventNode hidden = e;
  hidden.SetTick(480);
  ASSERT_TRUE(m.InsertNew(7, hidden, kLookInvisible));
  NodeIndex n = m.Row(m.SelectedRow()).event;
  EXPECT_EQ(m.Row(m.SelectedRow()).track, 7);
  EXPECT_EQ(NoteLook(7, n), kLookInvisible);
  EXPECT_EQ(m.TotalEvents(), 3);
  EXPECT_EQ(TimeVars->PlayPosition, 480);
  ExpectModelConsistent();
}

TEST_F(EventListTest, LookControlOperations) {
  Hear({1});
  NodeIndex note = Add(1, 100, 0x90, 60, 90, 100);
  NodeIndex other = Add(1, 100, 0xB0, 85, 40);  // a staff control of another meaning, before the note
  // InsertEvent put it first; put the note first by re-adding it.
  DeleteEvent(1, note);
  note = Add(1, 100, 0x90, 60, 90, 100);
  ASSERT_EQ(Node(note).next, other);
  EXPECT_EQ(NoteLook(1, note), kLookNormal);  // value 40 is not a look
  SetNoteLook(1, note, kLookNormal);
  EXPECT_EQ(TrackVars->TrackEventCount[1], 2);  // left alone
  SetNoteLook(1, note, kLookGrace);
  EXPECT_EQ(TrackTicks(1), (std::vector<std::pair<int32_t, int>>{{100, 60}, {100, 85}, {100, 85}}));
  EXPECT_EQ(NoteLook(1, note), kLookGrace);
  // At the track's end the new control becomes the last event.
  NodeIndex last = Add(1, 900, 0x90, 70, 90, 10);
  SetNoteLook(1, last, kLookInvisible);
  EXPECT_EQ(Node(TrackLast[1]).Data1, 85);
  EXPECT_EQ(NoteLook(1, last), kLookInvisible);
  ExpectModelConsistent();
  SetNoteLook(1, last, kLookNormal);
  EXPECT_EQ(TrackLast[1], last);
  EXPECT_EQ(InsertEventAfter(2, note, 0xB0, 85, 33), kNilNode);  // not in that track
  ExpectModelConsistent();
}

TEST_F(EventListTest, ANewSongBehindTheListsBackIsPickedUp) {
  Hear({1});
  for (int i = 0; i < 30; ++i) Add(1, i * 10, 0xC0, uint8_t(i));
  EventListModel m = MakeModel(10);
  m.PageDown();
  // A new song replaces every node; no refresh message came.
  ResetSongModel();
  TrackVars->TrackPlays[1] = 1;
  Add(1, 0, 0x90, 72, 1, 5);
  Add(1, 7, 0x90, 74, 1, 5);
  TimeVars->PlayPosition = 7;
  m.FollowPlayPosition();
  EXPECT_EQ(m.TotalEvents(), 2);
  EXPECT_EQ(m.Row(0).text, "  1      1:01:007  1  Note         D 6    1     5");
  EXPECT_TRUE(m.Row(1).endLine);
  // An edit on rows taken before the change does nothing but refresh them.
  ResetSongModel();
  TrackVars->TrackPlays[1] = 1;
  Add(1, 9, 0xC0, 1);  // after the list's tick, so it shows on row 0
  EXPECT_FALSE(m.DeleteRow(0));
  EXPECT_EQ(TrackVars->TrackEventCount[1], 1);
  EXPECT_EQ(m.TotalEvents(), 1);
  EXPECT_TRUE(m.DeleteRow(0));
  EXPECT_EQ(TrackVars->TrackEventCount[1], 0);
}

}  // namespace
