// The event list without its window: the song's events over the selected
// tracks merged in time order, shown as a page of fixed-width lines that
// moves through the song, follows the play position, and edits, sounds and
// silences single events.
//
// Merged order: by tick; at equal ticks the lower track first, then the
// track's own order. Each event has an ordinal, its 1-based place in that
// order; the end line ("  End of List.") comes after the last event with
// ordinal TotalEvents() + 1.
//
// The snapshot is one array of node indexes per selected track, taken by
// Open/Refresh and after every edit. A place in the merged list is one index
// per track, so seeking a tick is a binary search per track and stepping is a
// comparison of the tracks' next events: nothing walks a track from its first
// event while the list follows playback or jumps.
//
// Edits go through the song model's InsertEvent and DeleteEvent (counts, lyric
// slots, the song end and SongChangeCount stay right) plus InsertEventAfter
// below; a change in place raises SongChangeCount too. A note's look control
// (controller 85 on channel 1, value 33 grace note or 34 invisible, directly
// after it at its tick) is moved and deleted with its note.
//
// Everything that moves the list or edits is refused (returns false, nothing
// changes) while the engine plays (Switches->Playing); FollowPlayPosition is
// the one thing that works then. The song model's blocks must be allocated.
// Window thread only.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"

// Ids of the event list's texts (the established ones).
inline constexpr uint16_t kStrEndOfList = 398;
inline constexpr uint16_t kStrEventToAdd = 399;
inline constexpr uint16_t kStrEventListMultiple = 700;
inline constexpr uint16_t kStrEventListTrack = 701;

// The look of a note: 1 normal, 2 grace note, 3 invisible.
inline constexpr uint8_t kLookController = 85;
inline constexpr int kLookNormal = 1;
inline constexpr int kLookGrace = 2;
inline constexpr int kLookInvisible = 3;

// Links a new event directly after `after` in a track, at its tick, counted as
// InsertEvent counts (TrackEventCount, SongChangeCount). kNilNode when `after`
// is not in the track or the pool is exhausted.
NodeIndex InsertEventAfter(int track, NodeIndex after, uint8_t status, uint8_t data1, uint8_t data2);
// The look control directly after a note of a track, or kNilNode.
NodeIndex LookControlAfter(int track, NodeIndex note);
// The look of a note-on (1 when no look control follows it).
int NoteLook(int track, NodeIndex note);
// Sets a note's look: look 2 or 3 updates or adds the control, look 1 removes it.
void SetNoteLook(int track, NodeIndex note, int look);

struct EventListRow {
  uint8_t track = 0;            // 0 for the end line and empty rows
  std::string text;             // at most 52 characters
  NodeIndex event = kNilNode;   // nil: the end line or an empty row
  int32_t ordinal = 0;          // merged place; TotalEvents + 1 on the end line; 0 empty
  bool endLine = false;
};

// What the list asks of the main window; every member optional.
struct EventListHooks {
  // Posts to the main window: WM_POSITION_CHANGED (0, 0) after the play
  // position moved, WM_NOTIFY_VIEWS (1, 0) after an edit.
  std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> post;
  // Waits that long keeping the windows alive (Transmit's 10 ms). Empty: sleeps.
  std::function<void(int ms)> wait;
};

class EventListModel {
public:
  static constexpr int kMaxRows = 50;
  static constexpr int kMinRows = 2;
  static constexpr int kScrollMax = 30000;  // the scroll bar's range is 1..kScrollMax
  static constexpr size_t kLineLength = 52;

  explicit EventListModel(EventListHooks hooks = {});

  // The window's creation: ListTick := PlayPosition, the heard tracks selected
  // (the current track, else track 1, when none is heard), snapshot, rows filled.
  void Open(int rowCount = kMaxRows);
  // WM_EVENTLIST_REFRESH: ListTick := PlayPosition, a new snapshot, refill.
  void Refresh();
  // Adds a track to the selected ones (a track made after the list opened,
  // such as the click track): a new snapshot, rows refilled at ListTick.
  // False when it was selected already or is no track.
  bool AddTrack(int track);

  // "Event List - Track N" with one selected track, else "Event List - Multiple Tracks".
  std::string Caption() const;
  bool IsSelected(int track) const;
  const std::vector<int>& SelectedTracks() const { return tracks_; }
  int32_t TotalEvents() const { return total_; }
  int32_t LastTick() const { return lastTick_; }
  int32_t ListTick() const { return listTick_; }

  int RowCount() const { return rowCount_; }
  // Clamped to 2..50. A change refills from the first row's event; when the
  // selected row no longer fits (and not while playing) the last row is
  // selected and the play position moves to its event.
  void SetRowCount(int rows);
  const EventListRow& Row(int i) const { return rows_[size_t(i)]; }
  int SelectedRow() const { return selected_; }
  // round((first row's ordinal - 1) / (TotalEvents - RowCount) x 30,000), the
  // fraction held in 0..1; 0 when TotalEvents equals RowCount or is 0.
  int ScrollPosition() const;

  // ---- moves (false, nothing done, while playing) ----
  // Rows one event down/up, selection kept on its row.
  bool LineDown();
  bool LineUp();
  bool PageDown();
  bool PageUp();
  // Down/Up arrow: the selection one row on; at the last/first row the rows move.
  bool ArrowDown();
  bool ArrowUp();
  bool Home();
  bool End();
  // The scroll bar's thumb at a position 1..30,000: the first row becomes the
  // event with ordinal round(position / 30,000 x (TotalEvents - RowCount + 1)),
  // one more at the maximum (so the end line shows on the last row).
  bool ScrollTo(int position);
  // A click on a row: selects it; on an event the play position moves there.
  bool ClickRow(int row);

  // The main window's position update (works while playing too).
  void FollowPlayPosition();
  // Takes a new snapshot (rows refilled at ListTick) when the song's events
  // changed behind the list's back (a new song, a merged take): every move,
  // edit and position update calls it first, so rows never name stale nodes.
  // True when it did.
  bool Sync();

  // ---- edits (false while playing or without an event where one is needed) ----
  // The event Ins starts from and the track it goes to: the selected row's
  // event, or on the end line note 64, velocity 64, duration 10 on channel 1
  // of the first selected track.
  TEventNode InsertReference(int& track) const;
  // The event Ins offers for a status (144 note ... 224 pitch bend; a channel
  // status takes the reference's channel): at ListTick with the reference's
  // data and duration (0 for a lyric).
  TEventNode NewEventOfKind(uint8_t kind, const TEventNode& reference) const;
  // Inserts an event (a note with look 2 or 3 gets its look control), then
  // ListTick := its tick, refill, views notified, play position := ListTick.
  // The event's tick must be 0..16,777,215.
  bool InsertNew(int track, const TEventNode& event, int look);
  // The look of the selected row's event (1 unless it is a note with a look control).
  int SelectedLook() const;
  // OK of the event dialog on a row: the same tick writes the values into the
  // event (and sets its look); a new tick deletes it and inserts the copy.
  bool ChangeRow(int row, const TEventNode& edited, int look);
  // Deletes a row's event and its look control; a note is sent once with
  // velocity 0 to silence it.
  bool DeleteRow(int row);

  // ---- audition ----
  // Sounds the selected event on its track: a note still sounding from the
  // last Transmit is ended first and the selection moves one row on; then
  // SendNoteOffs, a 10 ms wait and the event. A note-on stays sounding until
  // Silence; any other event moves the selection one row on.
  bool Transmit();
  // Ends a note Transmit left sounding (the same note, velocity 0).
  void Silence();
  bool Sounding() const { return sounding_; }

  // One line of the list for an event of a track (the meter found from the
  // map's first node; the rows use a cursor of their own).
  static std::string LineText(int track, const TEventNode& event);

private:
  using Place = std::array<int32_t, kTrackCount + 1>;  // per track: index of its next event

  void TakeSnapshot();
  bool SnapshotCurrent() const;
  bool Playing() const;
  Place PlaceAtTick(int32_t tick) const;
  Place PlaceAtOrdinal(int32_t ordinal) const;
  int32_t OrdinalOf(const Place& p) const;
  int32_t CountBefore(int32_t tick) const;
  bool NextOf(Place& p, int& track, NodeIndex& node) const;
  bool PreviousOf(Place& p) const;
  void FillFrom(const Place& first);
  void FillFromTick(int32_t tick) { FillFrom(PlaceAtTick(tick)); }
  void FillFromOrdinal(int32_t ordinal);
  int32_t MaxFirstOrdinal() const;
  int32_t FirstOrdinal() const;
  int EventRowCount() const;
  std::string RenderLine(int track, const TEventNode& e) const;
  void MovePlayPosition(int32_t tick);
  void Post(uint32_t msg, uintptr_t w, intptr_t l) const;
  void SelectRowAndPosition(int row);
  void DeleteEventAndLook(int track, NodeIndex node);
  NodeIndex InsertWithLook(int track, const TEventNode& e, int look);
  bool InsertChecked(int track, const TEventNode& event, int look);

  EventListHooks hooks_;
  std::vector<int> tracks_;                                        // selected, ascending
  std::array<std::vector<NodeIndex>, kTrackCount + 1> nodes_{};   // the snapshot
  // What the snapshot was taken from (see Sync).
  uint32_t snapshotChanges_ = 0;
  std::array<std::array<NodeIndex, 3>, kTrackCount + 1> snapshotLists_{};
  int32_t total_ = 0;
  int32_t lastTick_ = 0;
  int32_t listTick_ = 0;
  int rowCount_ = kMaxRows;
  std::array<EventListRow, kMaxRows> rows_{};
  int selected_ = 0;
  Place first_{};
  mutable const TMeterNode* meterCursor_ = nullptr;  // private: the shared one stays on the play position
  TEventNode sent_{};
  int sentTrack_ = 0;
  bool sounding_ = false;
};
