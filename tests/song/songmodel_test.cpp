/*
 * These tests check edits and seeks on the song model: events kept as linked nodes per track, the
 * lyric slots they refer to, and the tempo and meter lists. Edits go through calls such as
 * InsertEvent and DeleteEvent, after which the tests read the chain back as tick and Data1 pairs
 * and compare the counters, song end and cursors kept beside it. All of this is shared global
 * state, so a test must set values such as the resolution before it builds events or maps that
 * depend on them. At one tick, a newly inserted event goes before those already there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shared/MessageBox.h"
#include "song/LyricPool.h"
#include "song/SongModel.h"
#include "SongTestSupport.h"

namespace {
using Events_t = std::vector<std::pair<int32_t, int>>;

class SongModelEditTest : public SongModelTest {};

TEST_F(SongModelEditTest, InsertGoesBeforeEventsAtTheSameTick) {
  InsertEvent(1, 0x90, 60, 100, 0, 10, false);
  InsertEvent(1, 0x90, 62, 100, 480, 10, false);
  InsertEvent(1, 0x90, 64, 100, 480, 10, false);  // before 62
  InsertEvent(1, 0x90, 59, 100, 0, 10, false);    // before 60, at the first tick
  InsertEvent(1, 0x90, 70, 100, 960, 10, false);  // appended
  // The pairs are in chain order, so this checks both the sort by tick and the reversed order of
  // insertion within a tick.
  EXPECT_EQ(TrackTicks(1), (Events_t{{0, 59}, {0, 60}, {480, 64}, {480, 62}, {960, 70}}));
  EXPECT_EQ(TrackVars->TrackEventCount[1], 5);
  EXPECT_EQ(TimeVars->SongEnd, 960);
  ExpectModelConsistent();
}

// Inserts walk on from where the last one linked its node; whatever comes in
// between (a delete, another track's insert, a freed track, an insert far back)
// the track must hold what a plain sorted insert gives.
TEST_F(SongModelEditTest, InsertsInAnyOrderMatchASortedInsertWhateverComesBetween) {
  Events_t expected;  // track 1 as a plain list: a new event before those at its tick
  // Handles of the live nodes on track 1, in order of insertion, from which the deletes pick.
  std::vector<NodeIndex> nodes;
  // A fixed seed makes each run perform the same edits, so a failure can be repeated.
  uint32_t seed = 12345;
  // Unsigned overflow wraps by definition, which this generator relies on. The result comes from
  // the upper half, because the low bits of such a generator repeat quickly. n must not be 0.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 3000; ++i) {
    uint32_t what = next(20);
    // About one step in twenty deletes. With no nodes left, the step falls through and inserts
    // instead.
    if (what == 0 && !nodes.empty()) {
      size_t k = next(uint32_t(nodes.size()));
      NodeIndex n = nodes[k];
      // The tick and id are read while the node is still in the track, since DeleteEvent releases
      // it.
      auto it = std::find(expected.begin(), expected.end(), std::make_pair(Node(n).Tick(), int(Node(n).Data1)));
      ASSERT_NE(it, expected.end());
      ASSERT_TRUE(DeleteEvent(1, n));
      expected.erase(it);
      nodes.erase(nodes.begin() + long(k));
      continue;
    }
    if (what == 1) {
      // This node is not recorded: work on track 2 must not change what track 1 holds.
      InsertEvent(2, 0x90, 60, 1, int32_t(next(5000)), 1, false);
      continue;
    }
    // There is no continue here, so the insert into track 1 follows directly on the freed track.
    if (what == 2) FreeTrackEvents(2);
    // Mostly forward, as a song built bar by bar, sometimes far back.
    int32_t tick = what < 15 ? (expected.empty() ? 0 : expected.back().first) + int32_t(next(3)) * 10
                             : int32_t(next(10000));
    // Keeps the id below 128, the range of a MIDI data byte.
    int id = i % 120;
    NodeIndex n = InsertEvent(1, 0x90, uint8_t(id), 1, tick, 1, false);
    ASSERT_NE(n, kNilNode);
    nodes.push_back(n);
    // The first entry at or after the tick is the insertion point, which puts the new event in
    // front of its equals, as InsertEvent does.
    auto at = std::find_if(expected.begin(), expected.end(), [tick](const auto& e) { return e.first >= tick; });
    expected.insert(at, {tick, id});
  }
  EXPECT_EQ(TrackTicks(1), expected);
  EXPECT_EQ(TrackVars->TrackEventCount[1], int32_t(expected.size()));
}

TEST_F(SongModelEditTest, InsertIntoEmptyTracksCountsThem) {
  InsertEvent(5, 0xB0, 7, 100, 100, 0, false);
  EXPECT_EQ(TrackVars->TracksInUse, 1);
  EXPECT_EQ(TrackVars->HighestTrack, 5);
  // A single node is both ends of its chain.
  EXPECT_EQ(TrackFirst[5], TrackLast[5]);
  InsertEvent(3, 0xB0, 7, 100, 0, 0, false);
  EXPECT_EQ(TrackVars->TracksInUse, 2);
  // TracksInUse counts the tracks that hold events, while HighestTrack is a track number, so
  // filling track 3 raises only the first.
  EXPECT_EQ(TrackVars->HighestTrack, 5);
  // A lyric event never carries a duration in its word.
  NodeIndex lyric = InsertEvent(3, kLyricStatus, 0, 0, 10, 77, false);
  EXPECT_EQ(Node(lyric).word, 0);
  ExpectModelConsistent();
}

TEST_F(SongModelEditTest, InsertRefusesWhatTheModelCannotHold) {
  // Valid tracks are 1 to 48 and valid ticks 0 to kMaxTick, both ends included. Anything else
  // returns kNilNode.
  EXPECT_EQ(InsertEvent(0, 0x90, 60, 1, 0, 1, false), kNilNode);
  EXPECT_EQ(InsertEvent(49, 0x90, 60, 1, 0, 1, false), kNilNode);
  EXPECT_EQ(InsertEvent(1, 0x90, 60, 1, kMaxTick + 1, 1, false), kNilNode);
  EXPECT_EQ(InsertEvent(1, 0x90, 60, 1, -1, 1, false), kNilNode);
  // A refused insert is not a change to the song.
  EXPECT_EQ(SongChangeCount, 0u);
  EXPECT_NE(InsertEvent(1, 0x90, 60, 1, kMaxTick, 1, false), kNilNode);
  EXPECT_EQ(GetEventTick(TrackFirst[1]), kMaxTick);
  ExpectModelConsistent();
}

TEST_F(SongModelEditTest, InsertReseeksToThePlayPositionAndNotifies) {
  std::vector<std::pair<uint32_t, uintptr_t>> posted;
  // The hook records each message with its first parameter, in the order posted.
  SetSongPostHook([&posted](uint32_t m, uintptr_t w, intptr_t) { posted.emplace_back(m, w); });
  InsertEvent(1, 0x90, 60, 1, 0, 1, false);
  InsertEvent(1, 0x90, 61, 1, 1000, 1, false);
  TimeVars->PlayPosition = 500;
  // Only this insert passes true, so only it posts messages and seeks again. The first event at or
  // after position 500 is the one at 1000, Data1 61.
  InsertEvent(1, 0x90, 62, 1, 2000, 1, true);
  EXPECT_EQ(Node(TrackCursor[1]).Data1, 61);
  EXPECT_EQ(posted, (std::vector<std::pair<uint32_t, uintptr_t>>{{kMsgSongEventInserted, 0}, {kMsgNotifyViews, 1}}));
}

// A pending chain of several nodes interleaved with the track's events: none
// may be lost, and each goes before the track's events at its tick.
TEST_F(SongModelEditTest, MergeOfAMultiNodeChainKeepsEveryNode) {
  // The track's own events get ids 1 to 3 and the chain below 10 to 15, so the merged list shows
  // where each node came from.
  for (int32_t tick : {100, 200, 300}) InsertEvent(1, 0xB0, uint8_t(tick / 100), 0, tick, 0, false);
  std::vector<NodeIndex> chain;
  for (auto [tick, id] : std::vector<std::pair<int32_t, int>>{{0, 10}, {100, 11}, {100, 12}, {250, 13}, {300, 14}, {400, 15}}) {
    NodeIndex n = Events().Allocate();
    Node(n).status = 0xB0;
    Node(n).Data1 = uint8_t(id);
    Node(n).SetTick(tick);
    if (!chain.empty()) Node(chain.back()).next = n;
    chain.push_back(n);
  }
  // The merge takes its input from these two ends, and PendingFirst must be empty again
  // afterwards.
  PendingFirst = chain.front();
  PendingLast = chain.back();
  MergePendingEvents(1);
  // The test stores the total itself: three track events and six from the chain.
  TrackVars->TrackEventCount[1] = 9;
  // Nodes 11 and 12 share tick 100 and keep their order in the chain, both ahead of event 1. Node
  // 15 lies past the old end and moves the song end to 400.
  EXPECT_EQ(TrackTicks(1), (Events_t{{0, 10}, {100, 11}, {100, 12}, {100, 1}, {200, 2}, {250, 13}, {300, 14}, {300, 3}, {400, 15}}));
  EXPECT_EQ(PendingFirst, kNilNode);
  EXPECT_EQ(TimeVars->SongEnd, 400);
  ExpectModelConsistent();
}

TEST_F(SongModelEditTest, SongChangeCountNeverGoesDown) {
  // The counter records changes, not events, so deleting and freeing must raise it too.
  std::vector<uint32_t> seen{SongChangeCount};
  NodeIndex a = InsertEvent(1, 0x90, 60, 1, 0, 1, false);
  seen.push_back(SongChangeCount);
  // Leaves an event in the song after the delete, so FreeAllTrackEvents has something to free.
  InsertEvent(2, 0x90, 60, 1, 0, 1, false);
  seen.push_back(SongChangeCount);
  ASSERT_TRUE(DeleteEvent(1, a));
  seen.push_back(SongChangeCount);
  FreeAllTrackEvents();
  seen.push_back(SongChangeCount);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "step " << i;
  EXPECT_FALSE(SongHasEvents());
}

TEST_F(SongModelEditTest, DeleteEventFreesTheLyricSlotAndRelinks) {
  std::string text = "la";
  NodeIndex first = InsertEvent(1, 0x90, 60, 1, 0, 1, false);
  NodeIndex lyric = InsertEvent(1, kLyricStatus, 0, 0, 10, 0, false);
  // The slot is stored after the insert, because InsertEvent sets the word of a lyric event to 0.
  Node(lyric).word = AddLyric(text);
  NodeIndex last = InsertEvent(1, 0x90, 62, 1, 20, 1, false);
  ASSERT_EQ(LyricsInUse, 1);
  EXPECT_TRUE(DeleteEvent(1, lyric));
  EXPECT_EQ(LyricsInUse, 0);
  EXPECT_EQ(TrackTicks(1), (Events_t{{0, 60}, {20, 62}}));
  EXPECT_TRUE(DeleteEvent(1, last));
  // Deleting the tail moves TrackLast back to the node before it, and the song end falls to that
  // node's tick, 0.
  EXPECT_EQ(TrackLast[1], first);
  EXPECT_EQ(TimeVars->SongEnd, 0);
  EXPECT_FALSE(DeleteEvent(1, last)) << "a node no longer in the track";
  // With its last event gone the track no longer counts as used, so both track figures return to
  // 0.
  EXPECT_TRUE(DeleteEvent(1, first));
  EXPECT_EQ(TrackVars->TracksInUse, 0);
  EXPECT_EQ(TrackVars->HighestTrack, 0);
  ExpectModelConsistent();
}

TEST_F(SongModelEditTest, FreeTrackEventsFreesNodesAndSlots) {
  std::string text = "x";
  for (int i = 0; i < 5; ++i) {
    NodeIndex n = InsertEvent(2, kLyricStatus, 0, 0, i, 0, false);
    Node(n).word = AddLyric(text);
  }
  FreeTrackEvents(2);
  EXPECT_EQ(Events().LiveCount(), 0u);
  EXPECT_EQ(LyricsInUse, 0);
  // The high-water mark also drops once no slot is in use.
  EXPECT_EQ(LyricHighWater, 0);
  EXPECT_EQ(TrackFirst[2], kNilNode);
}

TEST_F(SongModelEditTest, SeekFindsTheFirstEventAtOrAfterTheTick) {
  for (int32_t tick : {0, 100, 100, 200}) InsertEvent(1, 0xB0, uint8_t(tick / 10), 0, tick, 0, false);
  SeekAllTracks(100);
  // Two events lie at tick 100, and the seek must stop on the first of them.
  EXPECT_EQ(TrackCursor[1], Node(TrackFirst[1]).next);
  EXPECT_EQ(TrackReached[1], 1);
  SeekAllTracks(201);
  // Past the end the cursor stays on the last event rather than becoming nil, so TrackReached is
  // what tells the two cases apart. It is 0 for an empty track as well.
  EXPECT_EQ(TrackCursor[1], TrackLast[1]);
  EXPECT_EQ(TrackReached[1], 0);
  EXPECT_EQ(TrackReached[2], 0);
}

TEST_F(SongModelEditTest, NthEventContinuesAndRestarts) {
  for (int i = 0; i < 10; ++i) InsertEvent(1, 0xB0, uint8_t(i), 0, i * 10, 0, false);
  TEventInfo info;
  // Indices count from 0. True starts at the head of the track, false carries on from the previous
  // lookup.
  ASSERT_TRUE(GetNthEvent(1, 3, true, info));
  EXPECT_EQ(info.Data1, 3);
  ASSERT_TRUE(GetNthEvent(1, 7, false, info));
  EXPECT_EQ(info.Data1, 7);
  ASSERT_TRUE(GetNthEvent(1, 2, false, info)) << "an index below the last one starts over";
  EXPECT_EQ(info.Data1, 2);
  info.Data1 = 99;
  // Ten events end at index 9.
  EXPECT_FALSE(GetNthEvent(1, 10, false, info));
  EXPECT_FALSE(GetNthEvent(4, 0, true, info));
  EXPECT_EQ(info.Data1, 99) << "nothing returned leaves the output unchanged";
  NodeIndex n;
  ASSERT_TRUE(FindNthEvent(1, 5, true, n));
  EXPECT_EQ(FindEventBeforeCursor(1), kNilNode) << "cursor on the first event";
  // The cursor is now on the event with index 5, so the one before it is 4.
  TrackCursor[1] = n;
  EXPECT_EQ(Node(FindEventBeforeCursor(1)).Data1, 4);
}

TEST_F(SongModelEditTest, HeardTracksAndSongEnd) {
  TrackVars->CurrentTrack = 3;
  TrackVars->TrackPlays[7] = 1;
  // A track is heard when it is the current one or its TrackPlays entry is set.
  EXPECT_TRUE(IsTrackHeard(3));
  // Numbers 49 to 96 stand for the same 48 tracks again: 51 is track 3. 0 and 97 lie outside both
  // ranges.
  EXPECT_TRUE(IsTrackHeard(3 + 48));
  EXPECT_TRUE(IsTrackHeard(7));
  EXPECT_FALSE(IsTrackHeard(8));
  EXPECT_FALSE(IsTrackHeard(0));
  EXPECT_FALSE(IsTrackHeard(97));
  InsertEvent(1, 0xB0, 1, 0, 100, 0, false);
  InsertEvent(2, 0xB0, 1, 0, 900, 0, false);
  TrackVars->TrackMode[2] = 0;  // an off track does not count for the end
  // The mode was written directly, so the end has to be recomputed: it drops from 900 to the last
  // event of track 1.
  UpdateSongEnd();
  EXPECT_EQ(TimeVars->SongEnd, 100);
}

// The tests below link map nodes by hand, so they must keep the last pointers and the ascending
// order right themselves.
class SongMapTest : public SongModelTest {
protected:
  // Tempo nodes (tick, bpm) after the first; milliseconds recomputed.
  static void MakeTempoMap(std::initializer_list<std::pair<int32_t, int32_t>> nodes, int32_t firstTempo = 120) {
    TempoFirst->Tempo = firstTempo;
    for (auto [tick, bpm] : nodes) {
      auto* n = new TTempoNode{nullptr, bpm, tick, 0.0};
      TempoLast->next = n;
      TempoLast = n;
    }
    // Has to follow the linking and any change of the first tempo, since each node's time builds
    // on the tempos before it.
    RecomputeTempoMs();
  }
};

TEST_F(SongMapTest, SingleTempoNodeSeekLoadsItAndClearsTheCursor) {
  TempoFirst->Tempo = 100;
  SeekTempoToTick(5000);
  // A null cursor means no later node can take over; the values in force are then found in
  // TempoVars.
  EXPECT_EQ(TempoCursor, nullptr);
  EXPECT_EQ(TempoVars->Tempo, 100);
  // 100 * 480 / 60.
  EXPECT_EQ(TempoVars->TicksPerSecond, 800);
}

TEST_F(SongMapTest, SeeksFindTheNodeInForce) {
  MakeTempoMap({{960, 60}, {1920, 240}});
  // 120 bpm at 480: 960 ticks per second; 960 ticks = 1000 ms. 60 bpm: 480 per second.
  EXPECT_DOUBLE_EQ(TempoFirst->next->ms, 1000.0);
  EXPECT_DOUBLE_EQ(TempoLast->ms, 3000.0);
  SeekTempoToTick(1000);
  // The cursor is on the node in force, the last one at or before tick 1000.
  EXPECT_EQ(TempoCursor, TempoFirst->next);
  EXPECT_EQ(TempoVars->SegmentTick, 960);
  SeekTempoToTick(1920);
  EXPECT_EQ(TempoCursor, nullptr) << "the last node in force";
  // One millisecond before the last node, so the 60 bpm node is still in force.
  SeekTempoToMs(2999.0);
  EXPECT_EQ(TempoCursor, TempoFirst->next);
  SeekTempoToMs(3000.0);
  EXPECT_EQ(TempoCursor, TempoLast) << "the ms seek leaves the cursor on the node";
  EXPECT_DOUBLE_EQ(TempoVars->SegmentMs, 3000.0);
}

TEST_F(SongMapTest, ClearingReducesEachMapToItsFirstNode) {
  MakeTempoMap({{960, 60}, {1920, 240}}, 90);
  auto* m = new TMeterNode{nullptr, MeterFirst, 3, 3840, 3, 4};
  MeterFirst->next = m;
  MeterLast = m;
  // The first node is changed as well, because clearing must restore its default values and not
  // just drop the nodes after it.
  MeterFirst->numerator = 6;
  MeterFirst->denominator = 8;
  ClearTempoMap();
  ClearMeterMap();
  EXPECT_EQ(TempoFirst, TempoLast);
  EXPECT_EQ(TempoFirst->Tempo, 120);
  EXPECT_EQ(TempoFirst->tick, 0);
  EXPECT_EQ(TempoFirst->ms, 0.0);
  EXPECT_EQ(MeterFirst, MeterLast);
  EXPECT_EQ(MeterFirst->numerator, 4);
  EXPECT_EQ(MeterFirst->denominator, 4);
  EXPECT_EQ(MeterFirst->next, nullptr);
}

TEST_F(SongMapTest, MeterSeeksLoadTheSegment) {
  auto* m = new TMeterNode{nullptr, MeterFirst, 3, 3840, 6, 8};
  MeterFirst->next = m;
  MeterLast = m;
  SeekMeterToTick(4000);
  EXPECT_EQ(MeterCursor, nullptr);
  // In 6/8 the beat is an eighth, half of 480.
  EXPECT_EQ(MeterVars->TicksPerBeat, 240);
  EXPECT_EQ(MeterVars->SegmentBar, 3);
  SeekMeterToBar(2);
  // Bar 2 comes before the change at bar 3. The cursor is not null here because another node
  // follows.
  EXPECT_EQ(MeterCursor, MeterFirst);
  EXPECT_EQ(MeterVars->Numerator, 4);
}

TEST_F(SongMapTest, TicksPerSecondIsNeverZeroNorWraps) {
  EXPECT_EQ(TicksPerSecondFor(120, 480), 960);
  // The true value is 480000000.
  EXPECT_EQ(TicksPerSecondFor(60000000, 480), 65535) << "16 bits, saturated";
  EXPECT_EQ(TicksPerSecondFor(4, 1), 1) << "0.07 would round to 0";
  EXPECT_EQ(TicksPerBeatFor(0, 480), 0);
  // A quarter has 480 ticks, so a beat is 480 * 4 / 8. A denominator of 0 gives 0 instead of
  // dividing.
  EXPECT_EQ(TicksPerBeatFor(8, 480), 240);
}

TEST_F(SongMapTest, ChangeResolutionScalesEverything) {
  // Set first, because the milliseconds of the tempo map are computed from it.
  TempoVars->Resolution = 240;
  InsertEvent(1, 0x90, 60, 100, 240, 120, false);
  InsertEvent(1, 0x90, 62, 100, 481, 1, false);
  MakeTempoMap({{960, 60}});
  // Two 4/4 bars at 240 ticks per quarter put bar 3 at tick 960.
  auto* m = new TMeterNode{nullptr, MeterFirst, 3, 960, 3, 4};
  MeterFirst->next = m;
  MeterLast = m;
  TimeVars->PlayPosition = 100;
  ASSERT_TRUE(ChangeResolution(240, 480));
  EXPECT_EQ(TrackTicks(1), (Events_t{{480, 60}, {962, 62}}));
  // Durations scale like ticks: 120 becomes 240.
  EXPECT_EQ(Node(TrackFirst[1]).word, 240);
  EXPECT_EQ(TimeVars->SongEnd, 962);
  EXPECT_EQ(TimeVars->PlayPosition, 200);
  EXPECT_EQ(TempoLast->tick, 1920);
  EXPECT_DOUBLE_EQ(TempoLast->ms, 2000.0) << "same time, twice the ticks";
  EXPECT_EQ(MeterLast->tick, 1920);
  EXPECT_EQ(TempoVars->Resolution, 480);
}

TEST_F(SongMapTest, ChangeResolutionRoundsHalvesToEvenAndKeepsShortNotes) {
  TempoVars->Resolution = 960;
  InsertEvent(1, 0x90, 60, 100, 1, 1, false);   // 0.5 -> 0
  InsertEvent(1, 0x90, 61, 100, 3, 3, false);   // 1.5 -> 2
  ASSERT_TRUE(ChangeResolution(960, 480));
  EXPECT_EQ(TrackTicks(1), (Events_t{{0, 60}, {2, 61}}));
  EXPECT_EQ(Node(TrackFirst[1]).word, 1) << "a 1-tick note rounds to 0 and stays 1";
  EXPECT_EQ(Node(TrackLast[1]).word, 2);
}

TEST_F(SongMapTest, ChangeResolutionRefusesAnEndTooFar) {
  RecordingMessageSink sink;
  // Doubling the resolution would move this event to 20000000.
  InsertEvent(1, 0x90, 60, 100, 10000000, 1, false);
  ASSERT_FALSE(ChangeResolution(480, 960));
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes()[0].text, LoadStringById(36));
  // The refusal comes before anything is scaled, so the event and the resolution keep their
  // values.
  EXPECT_EQ(GetEventTick(TrackFirst[1]), 10000000);
  EXPECT_EQ(TempoVars->Resolution, 480);
  // An old resolution of 0 gives no ratio to scale by.
  EXPECT_FALSE(ChangeResolution(0, 480));
}
}  // namespace
