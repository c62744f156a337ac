/*
 * Holds the song as one chain of pool nodes per track, in tick order, beside linked lists of tempo
 * and meter changes. InsertEvent and DeleteEvent keep the counts, song end and SongChangeCount in
 * step themselves, whereas MergePendingEvents and FreeTrackEvents leave part of that to their
 * caller. Seeking sets the track cursors and copies the tempo and meter nodes in force into
 * TempoVars and MeterVars, which other code reads as the current segment. The shared blocks must
 * be allocated first; ResetSongModel alone tests for TrackVars and TimeVars.
 */
#include "song/SongModel.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "song/KeyModes.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "song/LyricPool.h"
#include "song/Rounding.h"
#include "song/SongStrings.h"

TrackNodeArray TrackFirst{};
TrackNodeArray TrackLast{};
TrackNodeArray TrackCursor{};
// 1 when the track's cursor stands on an event at or after the sought tick, 0 when the track is
// empty or ends before it.
std::array<uint8_t, kTrackCount + 1> TrackReached{};
// A chain that belongs to no track until MergePendingEvents links it into one.
NodeIndex PendingFirst = kNilNode;
NodeIndex PendingLast = kNilNode;
NodeIndex PendingCursor = kNilNode;

TTempoNode* TempoFirst = nullptr;
TTempoNode* TempoLast = nullptr;
TTempoNode* TempoCursor = nullptr;
TMeterNode* MeterFirst = nullptr;
TMeterNode* MeterLast = nullptr;
TMeterNode* MeterCursor = nullptr;

int8_t KeySignature = 0;
// When this list is empty, KeySignature holds for the whole song.
std::vector<TKeyChange> KeyChanges;

namespace {
// The value of the last change at or before the tick, else the first's; the
// song's one value when there are no changes.
template <class Change, class Value>
Value InForceAt(const std::vector<Change>& changes, int32_t tick, Value whole, Value Change::*field) {
  if (changes.empty()) return whole;
  Value v = changes.front().*field;
  // The changes must be in tick order, because the scan stops at the first later one. With changes
  // at 0 and 1920, tick 1919 gets the first and tick 1920 the second.
  for (const Change& c : changes) {
    if (c.tick > tick) break;
    v = c.*field;
  }
  return v;
}
}  // namespace

int KeySignatureAtTick(int32_t tick) { return InForceAt(KeyChanges, tick, KeySignature, &TKeyChange::key); }
bool KeyIsMinor = false;
std::vector<TKeyModeChange> KeyModeChanges;

bool KeyIsMinorAtTick(int32_t tick) { return InForceAt(KeyModeChanges, tick, KeyIsMinor, &TKeyModeChange::minor); }
uint32_t SongChangeCount = 0;

std::string SongTitle;
std::string SongCopyright;
std::array<std::string, kTrackCount + 1> TrackNames;

uint8_t FirstBarIsLeadIn = 0;
int32_t PrintFromBar = 1;
int32_t PrintThruBar = 1000;
int32_t LinesPerBeat = 0;

namespace {
int32_t gLastEventTick = 0;
SongPostFn gPostHook;

// FindNthEvent's place between calls.
struct NthState {
  int track = 0;
  int32_t index = 0;
  EventHandle node;
} gNth;

bool ValidTrack(int track) { return track >= 1 && track <= kTrackCount; }

int32_t Resolution() { return TempoVars->Resolution.load(); }

// The seek functions set TempoCursor even when this returns early, so during playback the cursor
// can move while TempoVars stays with the engine.
void LoadTempoSegment(const TTempoNode* n) {
  if (EngineWritesTempoSegment()) return;  // the playing engine keeps it: one writer at a time
  PublishTempoSegment(*TempoVars, {n->Tempo, TicksPerSecondFor(n->Tempo, Resolution()), TempoVars->TicksPerFrame.load(),
                                   n->tick, n->ms});
}

void LoadMeterSegment(const TMeterNode* n) {
  MeterVars->Numerator = n->numerator;
  MeterVars->Denominator = n->denominator;
  MeterVars->SegmentBar = n->bar;
  MeterVars->SegmentTick = n->tick;
  MeterVars->TicksPerBeat = TicksPerBeatFor(n->denominator, Resolution());
}

// The limit is applied before rounding, so the value fits the 32-bit result however large the
// ratio is.
int32_t ScaleTick(int32_t tick, long double r) {
  return int32_t(RoundEven(std::min<long double>(tick * r, kMaxTick)));
}
}  // namespace

// Both lists hold at least one node after this call, which is why the walks in the song code start
// at the first node without a null test.
void EnsureSongMaps() {
  if (!TempoFirst) {
    TempoFirst = TempoLast = new TTempoNode{};
    TempoCursor = nullptr;
  }
  if (!MeterFirst) {
    MeterFirst = MeterLast = new TMeterNode{};
    MeterCursor = nullptr;
  }
}

namespace {
// Where the last InsertEvent into each track linked its node: an event of that
// track before the new one's tick. The next insert of a song built event by
// event walks on from there instead of from the track's first event. Valid
// only while nothing but InsertEvent changed the song since (SongChangeCount)
// and the node is still live.
std::array<EventHandle, kTrackCount + 1> gInsertHints{};
uint32_t gInsertHintsChangeCount = 0;
bool gInsertHintsValid = false;

void ForgetInsertHint() {
  gInsertHints.fill(EventHandle{});
  gInsertHintsValid = false;
}

// Links a filled node into its track in tick order. It runs before InsertEvent raises the count,
// so a count of 0 here means that this is the track's first event.
void LinkInsertedEvent(int track, NodeIndex index, int32_t tick) {
  TEventNode& n = Node(index);
  if (TrackVars->TrackEventCount[track] == 0 || TrackFirst[track] == kNilNode) {
    n.next = kNilNode;
    TrackFirst[track] = TrackLast[track] = index;
    gInsertHints[size_t(track)] = EventHandle{};
  } else {
    // The last node before the tick: from the hint when it lies before it,
    // else from the track's start.
    NodeIndex before = kNilNode;
    const EventHandle& h = gInsertHints[size_t(track)];
    if (gInsertHintsValid && gInsertHintsChangeCount == SongChangeCount && h.index != kNilNode && Events().IsLive(h) &&
        Node(h.index).Tick() < tick)
      before = h.index;
    else if (Node(TrackFirst[track]).Tick() < tick)
      before = TrackFirst[track];
    // Stops at the last node with a strictly lower tick, so a new event goes in front of those
    // already at its tick: 480 inserted into 0, 480, 960 comes before the old 480.
    if (before != kNilNode)
      while (before != TrackLast[track] && Node(Node(before).next).Tick() < tick) before = Node(before).next;
    if (before == kNilNode) {
      n.next = TrackFirst[track];
      TrackFirst[track] = index;
    } else if (before == TrackLast[track]) {
      n.next = kNilNode;
      Node(before).next = index;
      TrackLast[track] = index;
    } else {
      n.next = Node(before).next;
      Node(before).next = index;
    }
    // The node before is remembered, not the new one, so that another insert at the same tick can
    // start from the hint as well.
    gInsertHints[size_t(track)] = before == kNilNode ? EventHandle{} : Events().HandleOf(before);
  }
  Node(TrackLast[track]).next = kNilNode;
  if (TrackVars->TrackMode[track] != 0)
    TimeVars->SongEnd = std::max(TimeVars->SongEnd.load(), Node(TrackLast[track]).Tick());
  // An insert forgets the pending chain, so one that is still wanted has to be merged first.
  PendingFirst = PendingCursor = PendingLast = kNilNode;
  TrackCursor[track] = TrackFirst[track];
}
}  // namespace

void ResetSongModel() {
  // Clearing the pool makes every stored index stale, so the chains are simply set to nil below
  // and not walked.
  Events().Clear();
  ResetLyricPool();
  TrackFirst.fill(kNilNode);
  TrackLast.fill(kNilNode);
  TrackCursor.fill(kNilNode);
  TrackReached.fill(0);
  PendingFirst = PendingLast = PendingCursor = kNilNode;
  while (TempoFirst) {
    TTempoNode* next = TempoFirst->next;
    delete TempoFirst;
    TempoFirst = next;
  }
  while (MeterFirst) {
    TMeterNode* next = MeterFirst->next;
    delete MeterFirst;
    MeterFirst = next;
  }
  TempoLast = nullptr;
  MeterLast = nullptr;
  EnsureSongMaps();
  KeySignature = 0;
  KeyChanges.clear();
  KeyIsMinor = false;
  KeyModeChanges.clear();
  SongChangeCount = 0;
  // The change count has just gone back to 0 and could match a remembered value again, so the
  // hints are dropped outright.
  ForgetInsertHint();
  SongTitle.clear();
  SongCopyright.clear();
  for (auto& n : TrackNames) n.clear();
  FirstBarIsLeadIn = 0;
  PrintFromBar = 1;
  PrintThruBar = 1000;
  LinesPerBeat = 0;
  gLastEventTick = 0;
  gNth = {};
  // The hook does not survive a reset and has to be set again afterwards.
  gPostHook = nullptr;
  if (TrackVars) {
    for (int t = 0; t <= kTrackCount; ++t) TrackVars->TrackEventCount[t] = 0;
    TrackVars->TracksInUse = 0;
    TrackVars->HighestTrack = 0;
  }
  if (TimeVars) {
    TimeVars->SongEnd = 0;
    TimeVars->PlayPosition = 0;
  }
}

uint16_t TicksPerSecondFor(int32_t tempo, int32_t resolution) {
  // Tempo 120 at 480 ticks per quarter gives 960. The lower limit of 1 keeps callers from dividing
  // by zero: tempo 1 at 24 gives 0.4, which would round to 0.
  int64_t tps = RoundEven(static_cast<long double>(tempo) / 60 * resolution);
  return uint16_t(std::clamp<int64_t>(tps, 1, 65535));
}

int32_t TicksPerBeatFor(int32_t denominator, int32_t resolution) {
  if (denominator <= 0) return 0;
  // An eighth at 480 gives 240 ticks. Fractions are cut off, so a 64th at 24 gives 1 rather than
  // 1.5, and a beat shorter than one tick gives 0, which callers that divide must test for.
  return int32_t(TruncToInt(4.0L / denominator * resolution));
}

// ---- events ----

int32_t GetEventTick(NodeIndex node) {
  // The tick is kept for GetLastEventTick; a nil node sets it to 0 as well.
  gLastEventTick = node == kNilNode ? 0 : Node(node).Tick();
  return gLastEventTick;
}

int32_t GetLastEventTick() { return gLastEventTick; }

void SetEventTick(NodeIndex node, int32_t tick) {
  // The node stays where it is in its chain and SongEnd is not updated, so the caller must choose
  // a tick that keeps the chain in order.
  if (node != kNilNode) Node(node).SetTick(std::clamp(tick, 0, kMaxTick));
}

uint8_t GetEventData2(NodeIndex node) { return node == kNilNode ? 0 : Node(node).Data2; }

void SetEventData2(NodeIndex node, uint8_t value) {
  if (node != kNilNode) Node(node).Data2 = value;
}

bool IsSoundingNote(NodeIndex node) {
  if (node == kNilNode) return false;
  const TEventNode& n = Node(node);
  // The mask accepts a note-on of any channel; note number 0, velocity 0 or a duration of 0 makes
  // it silent.
  return (n.status & 0xF0) == 0x90 && n.Data1 != 0 && n.Data2 != 0 && n.word != 0;
}


NodeIndex InsertEvent(int track, uint8_t status, uint8_t data1, uint8_t data2, int32_t tick,
                      uint16_t duration, bool notify) {
  // Rejected before a node is allocated, so nothing has to be undone.
  if (!ValidTrack(track) || tick < 0 || tick > kMaxTick) return kNilNode;
  NodeIndex index = Events().Allocate();
  if (index == kNilNode) return kNilNode;
  TEventNode& n = Node(index);
  n.status = status;
  n.Data1 = data1;
  n.Data2 = data2;
  n.SetTick(tick);
  // A lyric's word refers to its text in the lyric pool, as FreeLyric takes it, so the duration
  // argument is ignored for lyrics.
  n.word = status == kLyricStatus ? 0 : duration;
  int32_t position = TimeVars->PlayPosition;

  // Read before linking and counting, since only a track's first event adds to TracksInUse.
  bool wasEmpty = TrackVars->TrackEventCount[track] == 0;
  LinkInsertedEvent(track, index, tick);
  TimeVars->SongEnd = std::max(TimeVars->SongEnd.load(), tick);
  if (wasEmpty) {
    TrackVars->TracksInUse = uint8_t(TrackVars->TracksInUse + 1);
    TrackVars->HighestTrack = uint8_t(std::max<int>(TrackVars->HighestTrack, track));
  }
  TrackVars->TrackEventCount[track] = TrackVars->TrackEventCount[track] + 1;
  ++SongChangeCount;
  // Only this insert changed the song since the hints were taken: they stay.
  if (!gInsertHintsValid || gInsertHintsChangeCount + 1 != SongChangeCount) {
    // Something else has changed the song, so the other tracks' hints may be out of date; only the
    // one just taken is carried over.
    std::array<EventHandle, kTrackCount + 1> keep{};
    keep[size_t(track)] = gInsertHints[size_t(track)];
    gInsertHints = keep;
  }
  gInsertHintsChangeCount = SongChangeCount;
  gInsertHintsValid = true;
  // Linking left this track's cursor on its first event; the seek brings it back to the play
  // position.
  SeekAllTracks(position);
  if (notify && gPostHook) {
    gPostHook(kMsgSongEventInserted, 0, 0);
    gPostHook(kMsgNotifyViews, 1, 0);
  }
  return index;
}

// Links the pending chain, which must be in tick order, into a track. TrackEventCount, TracksInUse
// and SongChangeCount are not touched, so the caller has to bring them up to date.
void MergePendingEvents(int track) {
  ForgetInsertHint();
  if (!ValidTrack(track) || PendingFirst == kNilNode) {
    PendingFirst = PendingCursor = kNilNode;
    return;
  }
  PendingCursor = PendingFirst;
  // This moves every cursor and the tempo and meter to tick 0 and nothing here moves them back, so
  // a caller that needs the play position must seek again.
  SeekAllTracks(0);
  Node(PendingLast).next = kNilNode;
  // Reads TrackLast, so it is called only after the new last node has been stored.
  auto raiseSongEnd = [track] {
    if (TrackVars->TrackMode[track] != 0)
      TimeVars->SongEnd = std::max(TimeVars->SongEnd.load(), Node(TrackLast[track]).Tick());
  };

  if (TrackVars->TrackEventCount[track] == 0 || TrackFirst[track] == kNilNode) {
    TrackFirst[track] = PendingFirst;
    TrackLast[track] = PendingLast;
    raiseSongEnd();
  } else {
    // A sorted merge. The next pending node is taken before the current one is
    // linked in, so a chain of several nodes loses none of them.
    NodeIndex previous = kNilNode;
    NodeIndex cursor = TrackFirst[track];
    NodeIndex pending = PendingFirst;
    while (pending != kNilNode) {
      // Equal ticks put the pending node first, as InsertEvent does. Pending 480 and 1200 merged
      // into 0, 480, 960 give 0, pending 480, old 480, 960, 1200.
      if (Node(pending).Tick() <= Node(cursor).Tick()) {
        NodeIndex nextPending = Node(pending).next;
        Node(pending).next = cursor;
        if (previous == kNilNode) TrackFirst[track] = pending;
        else Node(previous).next = pending;
        previous = pending;
        pending = nextPending;
      } else if (cursor == TrackLast[track]) {
        // The track has run out, so the rest of the pending chain is attached whole and its last
        // node becomes the track's.
        Node(cursor).next = pending;
        TrackLast[track] = PendingLast;
        raiseSongEnd();
        break;
      } else {
        previous = cursor;
        cursor = Node(cursor).next;
      }
    }
  }
  PendingFirst = PendingCursor = PendingLast = kNilNode;
  Node(TrackLast[track]).next = kNilNode;
  TrackCursor[track] = TrackFirst[track];
}

// Frees one track's nodes and lyric texts. TracksInUse, HighestTrack, SongEnd and SongChangeCount
// stay as they were; RecountTracks and UpdateSongEnd refresh the first three.
void FreeTrackEvents(int track) {
  if (!ValidTrack(track)) return;
  ForgetInsertHint();
  EventPool& pool = Events();
  NodeIndex n = TrackVars->TrackEventCount[track] > 0 ? TrackFirst[track] : kNilNode;
  NodeIndex last = TrackLast[track];
  while (n != kNilNode) {
    TEventNode& node = pool[n];
    // Read before the node is freed, because its link cannot be relied on afterwards. The last
    // node ends the walk whatever its link holds.
    NodeIndex next = n == last ? kNilNode : node.next;
    if (node.status == kLyricStatus) FreeLyric(node.word);
    pool.Free(n);
    n = next;
  }
  TrackFirst[track] = TrackLast[track] = TrackCursor[track] = kNilNode;
  TrackReached[track] = 0;
  TrackVars->TrackEventCount[track] = 0;
}

void FreeAllTrackEvents() {
  ForgetInsertHint();
  EventPool& pool = Events();
  uint32_t inTracks = 0;
  for (int t = 1; t <= kTrackCount; ++t) inTracks += uint32_t(std::max(TrackVars->TrackEventCount[t].load(), 0));
  // Taken before anything is freed, as the counts are 0 by the time the change count needs it.
  bool any = inTracks > 0;
  // One node more in the pool than in the tracks is enough to free track by track, since clearing
  // the pool would destroy it too.
  if (any && inTracks == pool.LiveCount() && PendingFirst == kNilNode) {
    // Every node in use is a track event (no take or chain is held
    // elsewhere): free the texts, then the whole pool at once.
    for (int t = 1; t <= kTrackCount && LyricsInUse > 0; ++t) {
      if (TrackVars->TrackEventCount[t] <= 0) continue;
      for (NodeIndex n = TrackFirst[t]; n != kNilNode; n = n == TrackLast[t] ? kNilNode : pool[n].next)
        if (pool[n].status == kLyricStatus) FreeLyric(pool[n].word);
    }
    pool.Clear();
    for (int t = 1; t <= kTrackCount; ++t) {
      TrackFirst[t] = TrackLast[t] = TrackCursor[t] = kNilNode;
      TrackReached[t] = 0;
      TrackVars->TrackEventCount[t] = 0;
    }
  } else {
    for (int t = 1; t <= kTrackCount; ++t) FreeTrackEvents(t);
  }
  TrackVars->TracksInUse = 0;
  TrackVars->HighestTrack = 0;
  if (any) ++SongChangeCount;
}

bool DeleteEvent(int track, NodeIndex node) {
  ForgetInsertHint();
  if (!ValidTrack(track) || node == kNilNode || TrackVars->TrackEventCount[track] == 0) return false;
  NodeIndex previous = kNilNode;
  // The chain is linked forwards only, so the node before must be searched for. A node that is not
  // in this track is refused here, before anything has changed.
  if (TrackFirst[track] != node) {
    previous = FindPredecessor(TrackFirst[track], node);
    if (previous == kNilNode) return false;
  }
  TEventNode& n = Node(node);
  NodeIndex next = node == TrackLast[track] ? kNilNode : n.next;
  if (previous == kNilNode) TrackFirst[track] = next;
  else Node(previous).next = next;
  if (node == TrackLast[track]) TrackLast[track] = previous;
  // The cursor moves to the following event, or to the one before when the last was deleted, so it
  // never stays on a freed node.
  if (TrackCursor[track] == node) TrackCursor[track] = next != kNilNode ? next : previous;
  if (n.status == kLyricStatus) FreeLyric(n.word);
  // Copied before the node is freed, as the song end test below needs it.
  int32_t tick = n.Tick();
  Events().Free(node);

  int32_t count = TrackVars->TrackEventCount[track] - 1;
  TrackVars->TrackEventCount[track] = count;
  if (count == 0) {
    TrackFirst[track] = TrackLast[track] = TrackCursor[track] = kNilNode;
    TrackVars->TracksInUse = uint8_t(TrackVars->TracksInUse - 1);
    if (TrackVars->HighestTrack == track) UpdateHighestTrack();
  }
  ++SongChangeCount;
  // Only an event at or past the song end can have set it, so other deletions skip the scan of all
  // tracks.
  if (tick >= TimeVars->SongEnd) UpdateSongEnd();
  return true;
}

void SeekAllTracks(int32_t tick) {
  for (int t = 1; t <= kTrackCount; ++t) {
    TrackReached[t] = 0;
    if (TrackVars->TrackEventCount[t] <= 0 || TrackFirst[t] == kNilNode) continue;
    NodeIndex n = TrackFirst[t];
    for (;;) {
      // With events at 0, 480 and 960, seeking 500 puts the cursor on 960 as reached; seeking 1000
      // leaves it on 960, the last event, as not reached.
      if (Node(n).Tick() >= tick) {
        TrackReached[t] = 1;
        break;
      }
      if (n == TrackLast[t]) break;
      n = Node(n).next;
    }
    TrackCursor[t] = n;
  }
  SeekTempoToTick(tick);
  SeekMeterToTick(tick);
}

NodeIndex FindEventBeforeCursor(int track) {
  // Track 0 stands for the pending chain here; other invalid numbers give nil.
  NodeIndex first = track == 0 ? PendingFirst : ValidTrack(track) ? TrackFirst[track] : kNilNode;
  NodeIndex cursor = track == 0 ? PendingCursor : ValidTrack(track) ? TrackCursor[track] : kNilNode;
  if (first == kNilNode || cursor == first) return kNilNode;
  return FindPredecessor(first, cursor);
}

// Searches from the given node to the chain's end. Asking for the starting node itself gives nil,
// and asking for kNilNode gives the last node, whose link is nil.
NodeIndex FindPredecessor(NodeIndex from, NodeIndex node) {
  for (NodeIndex n = from; n != kNilNode; n = Node(n).next)
    if (Node(n).next == node) return n;
  return kNilNode;
}

bool FindNthEvent(int track, int32_t k, bool restart, NodeIndex& out) {
  if (!ValidTrack(track) || k < 0) return false;
  int32_t count = TrackVars->TrackEventCount[track];
  if (count <= 0 || k >= count) return false;
  NodeIndex n = TrackFirst[track];
  int32_t i = 0;
  // Go on from the previous call only when its node is still the same live node.
  if (!restart && k > 0 && gNth.track == track && gNth.index <= k && Events().IsLive(gNth.node)) {
    // Only the node is checked, not its index. After events have been inserted or deleted ahead of
    // it, the caller must pass restart to get correct numbers.
    n = gNth.node.index;
    i = gNth.index;
  }
  while (i < k && n != kNilNode) {
    n = Node(n).next;
    ++i;
  }
  if (n == kNilNode) return false;
  gNth = {track, i, Events().HandleOf(n)};
  out = n;
  return true;
}

bool GetNthEvent(int track, int32_t k, bool restart, TEventInfo& out) {
  NodeIndex n;
  if (!FindNthEvent(track, k, restart, n)) return false;
  const TEventNode& e = Node(n);
  out = {e.Tick(), e.status, e.Data1, e.Data2, e.word};
  return true;
}

// Tracks with TrackMode 0 do not count, so a change of TrackMode needs this call as well. Without
// counted events the end is 0.
void UpdateSongEnd() {
  int32_t end = 0;
  for (int t = 1; t <= kTrackCount; ++t)
    if (TrackVars->TrackEventCount[t] > 0 && TrackVars->TrackMode[t] != 0 && TrackLast[t] != kNilNode)
      end = std::max(end, Node(TrackLast[t]).Tick());
  TimeVars->SongEnd = end;
}

void UpdateHighestTrack() {
  int highest = 0;
  for (int t = 1; t <= kTrackCount; ++t)
    if (TrackVars->TrackEventCount[t] > 0) highest = t;
  TrackVars->HighestTrack = uint8_t(highest);
}

void RecountTracks() {
  int inUse = 0;
  for (int t = 1; t <= kTrackCount; ++t)
    if (TrackVars->TrackEventCount[t] > 0) ++inUse;
  TrackVars->TracksInUse = uint8_t(inUse);
  UpdateHighestTrack();
}

bool SongHasEvents() {
  for (int t = 1; t <= kTrackCount; ++t)
    if (TrackVars->TrackEventCount[t] > 0) return true;
  return false;
}

bool IsTrackHeard(int n) {
  if (n < 1 || n > 2 * kTrackCount) return false;
  // The upper half of the range repeats the tracks: kTrackCount + 3 asks about track 3. The
  // current track is heard even when its TrackPlays is 0.
  int track = n > kTrackCount ? n - kTrackCount : n;
  return TrackVars->TrackPlays[track] != 0 || TrackVars->CurrentTrack == track;
}

// ---- maps ----

void ClearTempoMap() {
  EnsureSongMaps();
  // Nodes are deleted from the front until one is left, which then gets the default values; the
  // list is never empty.
  while (TempoFirst != TempoLast) {
    TTempoNode* next = TempoFirst->next;
    delete TempoFirst;
    TempoFirst = next;
  }
  *TempoFirst = TTempoNode{};
  // TempoVars still holds the old segment until the next seek loads the new one.
  TempoCursor = nullptr;
}

void ClearMeterMap() {
  EnsureSongMaps();
  // Deletes from the back through the previous links, which must therefore be correct, and keeps
  // the first node.
  while (MeterLast != MeterFirst) {
    TMeterNode* previous = MeterLast->previous;
    delete MeterLast;
    MeterLast = previous;
  }
  MeterFirst->next = nullptr;
  MeterFirst->previous = nullptr;
  MeterFirst->bar = 1;
  MeterFirst->tick = 0;
  MeterFirst->numerator = 4;
  MeterFirst->denominator = 4;
  MeterCursor = nullptr;
}

void SeekTempoToTick(int32_t tick) {
  EnsureSongMaps();
  TTempoNode* n = TempoFirst;
  while (n->next && n->next->tick <= tick) n = n->next;
  LoadTempoSegment(n);
  // Null means that no later tempo change remains after this segment.
  TempoCursor = n == TempoLast ? nullptr : n;
}

void SeekTempoToMs(double ms) {
  EnsureSongMaps();
  TTempoNode* n = TempoFirst;
  while (n->next && n->next->ms <= ms) n = n->next;
  LoadTempoSegment(n);
  // Unlike SeekTempoToTick, this keeps the cursor on the node even when it is the last.
  TempoCursor = n;
}

void SeekMeterToTick(int32_t tick) {
  EnsureSongMaps();
  TMeterNode* n = MeterFirst;
  while (n->next && n->next->tick <= tick) n = n->next;
  LoadMeterSegment(n);
  // Null after the last meter change, as with the tempo cursor; SeekMeterToBar instead keeps the
  // node.
  MeterCursor = n == MeterLast ? nullptr : n;
}

void SeekMeterToBar(int32_t bar) {
  EnsureSongMaps();
  TMeterNode* n = MeterFirst;
  while (n->next && n->next->bar <= bar) n = n->next;
  LoadMeterSegment(n);
  MeterCursor = n;
}

void RecomputeTempoMs() {
  EnsureSongMaps();
  RecomputeTempoMsFrom(TempoFirst);
}

// Works out each following node's time from the one before it, so the starting node's own ms must
// already be right. At tempo 120 and 480 ticks per quarter, a node 1920 ticks later comes 2000 ms
// later.
void RecomputeTempoMsFrom(TTempoNode* from) {
  if (!from) return;
  int32_t resolution = Resolution();
  for (TTempoNode* n = from; n->next; n = n->next) {
    TTempoNode* next = n->next;
    long double tps = TicksPerSecondFor(n->Tempo, resolution);
    next->ms = double(n->ms + 1000.0L / tps * (next->tick - n->tick));
  }
}

bool ChangeResolution(int32_t oldPPQ, int32_t newPPQ) {
  if (oldPPQ <= 0 || newPPQ <= 0) return false;
  EnsureSongMaps();
  long double r = static_cast<long double>(newPPQ) / oldPPQ;
  // Both refusals are decided before the first tick is scaled, so a refused song keeps its old
  // resolution unchanged.
  if (RoundEven(TimeVars->SongEnd * r) > kMaxTick) {
    ShowMessageOk(LoadStringById(36));
    return false;
  }
  // A meter whose beat would be shorter than one tick at the new resolution
  // (a 1/128 beat at 24 per quarter) gives 0 ticks per beat, and every bar
  // and beat computed from it a division by zero: refused like a song too long.
  for (TMeterNode* m = MeterFirst; m; m = m->next) {
    if (TicksPerBeatFor(m->denominator, newPPQ) == 0) {
      ShowMessageOk(LoadStringById(kStrMeterTooFineForResolution));
      return false;
    }
  }
  for (int t = 1; t <= kTrackCount; ++t) {
    if (TrackVars->TrackEventCount[t] <= 0) continue;
    for (NodeIndex i = TrackFirst[t]; i != kNilNode; i = Node(i).next) {
      TEventNode& e = Node(i);
      e.SetTick(ScaleTick(e.Tick(), r));
      // Only a note's word is scaled, as a lyric's word is no duration. A duration of 0 stays 0,
      // while any other keeps at least 1 tick: 5 ticks from 480 to 24 would be 0.25.
      if ((e.status & 0xF0) == 0x90 && e.word != 0) {
        int64_t d = RoundEven(std::min<long double>(e.word * r, kMaxDuration));
        e.word = uint16_t(std::max<int64_t>(d, 1));
      }
      if (i == TrackLast[t]) break;
    }
  }
  TimeVars->SongEnd = int32_t(RoundEven(TimeVars->SongEnd * r));
  TimeVars->PlayPosition = ScaleTick(TimeVars->PlayPosition, r);
  TimeVars->PunchInTick = ScaleTick(TimeVars->PunchInTick, r);
  TimeVars->PunchOutTick = ScaleTick(TimeVars->PunchOutTick, r);
  for (TTempoNode* n = TempoFirst; n; n = n->next) n->tick = ScaleTick(n->tick, r);
  for (TMeterNode* m = MeterFirst; m; m = m->next) m->tick = ScaleTick(m->tick, r);
  // Must be stored before RecomputeTempoMs, which reads it for its tick rates.
  TempoVars->Resolution = newPPQ;
  RecomputeTempoMs();
  // Only the beat length is refreshed here. The segment ticks and the tick rate in MeterVars and
  // TempoVars belong to the old resolution until the next seek.
  MeterVars->TicksPerBeat = TicksPerBeatFor(MeterVars->Denominator, newPPQ);
  return true;
}

// There is one hook, and a new one replaces the old. InsertEvent tests it before use, so an empty
// one switches its messages off.
void SetSongPostHook(SongPostFn hook) { gPostHook = std::move(hook); }
