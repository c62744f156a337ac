// The in-memory song: 48 tracks of time-ordered events, the tempo and meter
// maps, the key signature and the change counter.
//
// Events are TEventNode records in the one node pool (Events()); track lists
// hold pool indexes (kNilNode = none). The per-track counts, the song end and
// the segment of each map in force live in the engine blocks (TrackVars,
// TimeVars, TempoVars, MeterVars), which must be allocated before any call
// here. The engine plays the same nodes and map nodes, so edits happen only
// while it is stopped. Window thread only.
//
// Invariants every operation keeps:
// - TrackFirst[t]..TrackLast[t] are in non-decreasing tick order; a new event
//   at a tick that already holds events goes before them.
// - Both maps are never empty; their first node is at tick 0 (bar 1), and
//   their nodes are in tick order (the reader merges changes at one tick).
// - SongChangeCount only ever increases (views compare it with a remembered
//   value; a count that went down could return to a remembered one).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"

inline constexpr uint8_t kLyricStatus = 127;  // lyric or text event; word = lyric slot
inline constexpr uint16_t kMaxDuration = 65535;
// The highest bar a meter node can start (its bar number is 16 bits).
inline constexpr int32_t kMaxBar = 65535;

// ---- track lists (index 1..48; index 0 unused) ----
using TrackNodeArray = std::array<NodeIndex, kTrackCount + 1>;
extern TrackNodeArray TrackFirst;
extern TrackNodeArray TrackLast;
extern TrackNodeArray TrackCursor;   // next event to play
extern std::array<uint8_t, kTrackCount + 1> TrackReached;  // 1: last seek found an event at/after the tick

// The pending chain: time-ordered new events that MergePendingEvents moves into a track.
extern NodeIndex PendingFirst;
extern NodeIndex PendingLast;
extern NodeIndex PendingCursor;

// ---- maps (owned by the model; nodes allocated with new) ----
extern TTempoNode* TempoFirst;
extern TTempoNode* TempoLast;
extern TTempoNode* TempoCursor;  // node in force; nullptr when it is the last one
extern TMeterNode* MeterFirst;
extern TMeterNode* MeterLast;
extern TMeterNode* MeterCursor;  // likewise

// ---- song state ----
extern int8_t KeySignature;       // sharps (positive) or flats (negative), -7..7
// Key changes of the file in tick order (the MIDI reader fills it; empty for
// a song of one key). KeySignature stays the song's key for everything else.
struct TKeyChange {
  int32_t tick = 0;
  int8_t key = 0;
};
extern std::vector<TKeyChange> KeyChanges;
// The key in force at a tick: the last change at or before it, else the
// first change's key, else KeySignature.
int KeySignatureAtTick(int32_t tick);
extern uint32_t SongChangeCount;  // increases with every change of the song's events

// Song texts the MIDI file reader fills (bytes in the file's code page).
inline constexpr size_t kSongTitleLength = 60;
inline constexpr size_t kSongCopyrightLength = 54;
inline constexpr size_t kTrackNameLength = 28;
extern std::string SongTitle;
extern std::string SongCopyright;
extern std::array<std::string, kTrackCount + 1> TrackNames;

// Notation defaults a file may carry (its sequencer-specific event, subtype 2).
// These are the print settings the notation window's print options use.
extern uint8_t FirstBarIsLeadIn;  // 0
extern int32_t PrintFromBar;      // 1
extern int32_t PrintThruBar;      // 1000
inline constexpr int32_t kDefaultPrintThruBar = 1000;
extern int32_t LinesPerBeat;      // 0

// Allocates the first tempo node (120 bpm, tick 0, 0 ms) and the first meter
// node (4/4, bar 1, tick 0) when a map has none. Idempotent.
void EnsureSongMaps();

// Everything of the model back to the start state: all nodes freed, maps of
// one node, counts, texts, cursors and SongChangeCount 0, the lyric pool
// empty. For tests and tools.
void ResetSongModel();

// ---- derived values of a map segment (saturating, never 0 where divided by) ----
// round(tempo / 60 x resolution), held in 16 bits: clamped to 1..65535 so that
// 1000 / ticks-per-second is always defined (an extreme tempo plays at the
// fastest or slowest representable speed instead of dividing by zero).
uint16_t TicksPerSecondFor(int32_t tempo, int32_t resolution);
// trunc(4 / denominator x resolution); 0 when the denominator is 0.
int32_t TicksPerBeatFor(int32_t denominator, int32_t resolution);

// ---- events ----
// The node's tick (0 for nil); remembered for GetLastEventTick.
int32_t GetEventTick(NodeIndex node);
int32_t GetLastEventTick();
void SetEventTick(NodeIndex node, int32_t tick);
uint8_t GetEventData2(NodeIndex node);
void SetEventData2(NodeIndex node, uint8_t value);
// Status 0x90..0x9F with Data1, Data2 and the duration all non-zero.
bool IsSoundingNote(NodeIndex node);

// Adds one event to a track (1..48) before any events at the same tick,
// counts it, re-seeks all tracks to the play position and, with notify, posts
// the views' refresh. A lyric status (127) gets word 0. Returns the node, or
// kNilNode when the track or tick is out of range or the pool is exhausted
// (nothing changed then).
NodeIndex InsertEvent(int track, uint8_t status, uint8_t data1, uint8_t data2, int32_t tick,
                      uint16_t duration, bool notify);
// Merges the pending chain (sorted by tick) into a track; pending nodes go
// before track events at the same tick and keep their own order. Counts are
// the caller's business. Leaves the pending chain empty.
void MergePendingEvents(int track);
// Frees every event of a track (and its lyric slots); first := nil, count 0.
// TracksInUse, HighestTrack and SongEnd are left to the caller.
void FreeTrackEvents(int track);
// FreeTrackEvents for every track with events, then TracksInUse and
// HighestTrack := 0. SongChangeCount goes up when anything was freed.
void FreeAllTrackEvents();
// Unlinks and frees one event of a track (its lyric slot too), fixing first,
// last and cursor, the counts, HighestTrack and the song end. False when the
// node is not in the track.
bool DeleteEvent(int track, NodeIndex node);

// Every track's cursor to the first event at or after the tick (or its last
// event), then both maps.
void SeekAllTracks(int32_t tick);
// The event before TrackCursor[track] (track 0: before PendingCursor);
// kNilNode when the cursor is the first event or not in the list.
NodeIndex FindEventBeforeCursor(int track);
// Walks from `from` to the node whose next is `node`; kNilNode when none.
NodeIndex FindPredecessor(NodeIndex from, NodeIndex node);
// The k-th event (0-based) of a track. With restart false and k > 0 it goes on
// from the previous call on the same track when that was at an index not above
// k (else it starts over). False, `out` unchanged, when the track is empty or
// k is not below its count.
bool FindNthEvent(int track, int32_t k, bool restart, NodeIndex& out);
struct TEventInfo {
  int32_t tick = 0;
  uint8_t status = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;
  uint16_t word = 0;
};
bool GetNthEvent(int track, int32_t k, bool restart, TEventInfo& out);

// SongEnd := the largest last-event tick of tracks with events and a non-zero mode.
void UpdateSongEnd();
// HighestTrack := the highest track number with events (0 when none).
void UpdateHighestTrack();
// TracksInUse and HighestTrack recounted from the event counts.
void RecountTracks();
// True when any track holds events. (SongChangeCount is a change counter,
// not a test for an empty song.)
bool SongHasEvents();
// n = 1..48 a track's MIDI part, 49..96 the audio part of track n - 48.
bool IsTrackHeard(int n);

// ---- maps ----
// Reduce a map to its first node: tempo 120 at tick 0, 0 ms; meter 4/4 at bar 1, tick 0.
void ClearTempoMap();
void ClearMeterMap();
// Move a map cursor to the last node whose key is at most the value and
// reload the segment block (TempoVars / MeterVars). The tick seeks set the
// cursor to nil when the node in force is the last; the others leave it on the node.
void SeekTempoToTick(int32_t tick);
void SeekTempoToMs(double ms);
void SeekMeterToTick(int32_t tick);
void SeekMeterToBar(int32_t bar);
// Every tempo node's milliseconds from the first node's; the cursor stays.
void RecomputeTempoMs();
// The milliseconds of every node after `from` (a node of the map), from its
// own: after a change at `from`, the nodes before it keep theirs.
void RecomputeTempoMsFrom(TTempoNode* from);
// Rescales every tick and duration from oldPPQ to newPPQ. Refuses (string 36,
// or a clear message when a meter would get no ticks per beat) and changes
// nothing when the result would not fit.
bool ChangeResolution(int32_t oldPPQ, int32_t newPPQ);

// ---- notifications ----
// Where InsertEvent posts its notifications (the main window installs one that
// posts to MainWindowHandle). Empty: nothing is posted.
using SongPostFn = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;
void SetSongPostHook(SongPostFn hook);
inline constexpr uint32_t kMsgSongEventInserted = 0x465;  // no receiver acts on it
inline constexpr uint32_t kMsgNotifyViews = 0x400 + 10;   // WM_NOTIFY_VIEWS
