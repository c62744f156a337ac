/*
 * Shows the events of the chosen tracks as one merged page of fixed-width text rows in tick order,
 * and moves, edits and auditions from the selected row. TakeSnapshot copies each chosen track's
 * node chain into a vector of indexes; a Place then says, per track, how many events lie before a
 * point, and NextOf merges onward from there to fill the rows. Moves and edits are refused during
 * playback, and call Sync first so that they never work from an outdated snapshot. After an edit
 * the snapshot has to be taken again before the rows are filled. Moves end in MovePlayPosition,
 * which carries the song's play position along.
 */
#include "song/EventList.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/Engine.h"
#include "shared/StringTable.h"
#include "song/LyricPool.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

namespace {
bool ValidTrack(int track) { return track >= 1 && track <= kTrackCount; }
// The channel in the low four bits is ignored, and a note-on with velocity 0 also counts.
bool IsNoteOn(const TEventNode& e) { return (e.status & 0xF0) == 0x90; }
bool IsChannelStatus(uint8_t s) { return s >= 0x80 && s <= 0xEF; }

std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// The controllers with a name of their own.
const char* ControllerName(int controller) {
  switch (controller) {
    case 7: return "VolCtrl";
    case 10: return "PanCtrl";
    case 64: return "PedalCtrl";
    case 84: return "GuitCtrl";
    case 85:
    case 86:
    case 88: return "StaffCtrl";
    case 91: return "ReverbCtrl";
    case 93: return "ChorusCtrl";
    default: return nullptr;
  }
}

// The meter node in force at a tick, stepping on from `cursor` when it is not past the tick.
const TMeterNode* MeterAt(int32_t tick, const TMeterNode* cursor) {
  EnsureSongMaps();
  // A null cursor, or one already past the tick, restarts from the first node, so ticks may be
  // asked for in any order; rising ticks are merely faster.
  const TMeterNode* n = cursor && cursor->tick <= tick ? cursor : MeterFirst;
  while (n->next && n->next->tick <= tick) n = n->next;
  return n;
}

// " bbbbb:BB:TTT" as TickToBarBeatTick computes it, over the given meter node.
std::string PositionText(int32_t tick, const TMeterNode* m) {
  // With 120 ticks per beat, 4 beats per bar and a meter node at tick 0 in bar 1, tick 1090 gives
  // bars = 2, beat = 130 / 120 + 1 = 2 and inBeat = 1090 - 120 * 9 = 10, shown as bar 3, beat 02,
  // tick 010.
  int64_t p = TicksPerBeatFor(m->denominator, TempoVars->Resolution);
  int64_t n = m->numerator;
  int64_t offset = int64_t(tick) - m->tick;
  int64_t bar = m->bar, beat = 1, inBeat = offset;
  // Without a usable beat length or numerator the divisions are skipped, and the text shows the
  // node's own bar, beat 1 and the whole offset.
  if (p > 0 && n > 0) {
    int64_t bars = offset / (p * n);
    beat = (offset - bars * p * n) / p + 1;
    inBeat = offset - p * (beat + bars * n - 1);
    // The cap holds the bar number to the five columns it is padded to.
    bar = std::min<int64_t>(bars + m->bar, 65535);
  }
  return " " + IntToStrPadded(bar, 5, ' ') + ":" + IntToStrPadded(beat, 2, '0') + ":" + IntToStrPadded(inBeat, 3, '0');
}

std::string FormatLine(int track, const TEventNode& e, const TMeterNode* meter) {
  std::string s = " " + IntToStrPadded(track, 2, ' ') + " " + PositionText(e.Tick(), meter) + " ";
  // A lyric shows no channel; three blanks take the place of the two digits and the space, so the
  // later columns stay aligned.
  if (e.status == kLyricStatus) s += "   ";
  else s += IntToStrPadded((e.status & 15) + 1, 2, ' ') + " ";
  s += " ";
  // PadRight only widens: a string longer than 11 characters is kept whole and pushes the rest of
  // the line to the right.
  auto kind = [&s](uint16_t id) { s += PadRight(LoadStringById(id), 11); };
  switch (e.status & 0xF0) {
    case 0x90:
      kind(708);
      s += "  " + NoteNameText(e.Data1) + " " + IntToStrPadded(e.Data2, 3, ' ') + IntToStrPadded(e.word, 6, ' ');
      break;
    case 0xA0:
      kind(709);
      s += "  " + NoteNameText(e.Data1) + " " + IntToStrPadded(e.Data2, 3, ' ');
      break;
    case 0xB0: {
      const char* name = ControllerName(e.Data1);
      s += name ? PadRight(name, 11) : PadRight(LoadStringById(710), 11);
      s += IntToStrPadded(e.Data1, 5, ' ') + "  " + IntToStrPadded(e.Data2, 3, ' ');
      break;
    }
    case 0xC0:
      kind(711);
      s += IntToStrPadded(e.Data1, 5, ' ');
      break;
    case 0xD0:
      kind(712);
      s += IntToStrPadded(e.Data1, 5, ' ');
      break;
    case 0xE0:
      kind(713);
      // The two 7-bit halves form one 14-bit number with its centre moved to 0: Data2 64 and Data1
      // 0 give 0, the extremes are -8192 and 8191.
      s += IntToStrPadded(e.Data2 * 128 + e.Data1 - 8192, 5, ' ');
      break;
    default:
      // Lyrics are recognised by the whole status byte, not by its high nibble, and their word
      // field selects the text.
      if (e.status == kLyricStatus) {
        kind(343);
        s += std::string(GetLyricText(e.word));
      } else {
        s += IntToStrPadded(e.status, 7, ' ') + " " + IntToStrPadded(e.Data1, 5, ' ') + "  " +
             IntToStrPadded(e.Data2, 3, ' ');
      }
      break;
  }
  // Only a longer line is cut; a shorter one is not filled up.
  if (s.size() > EventListModel::kLineLength) s.resize(EventListModel::kLineLength);
  // Control bytes of a text would break the fixed-width line.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

// The walk ends at TrackLast and does not rely on that node's own next link. It is linear in the
// length of the track.
bool InTrack(int track, NodeIndex node) {
  for (NodeIndex n = TrackFirst[track]; n != kNilNode; n = n == TrackLast[track] ? kNilNode : Node(n).next)
    if (n == node) return true;
  return false;
}
}  // namespace

// ---- look controls ----

NodeIndex InsertEventAfter(int track, NodeIndex after, uint8_t status, uint8_t data1, uint8_t data2) {
  // The predecessor must really belong to the track, otherwise the new node would be linked into
  // another list while this track's count went up. An empty track has no predecessor to offer and
  // is refused.
  if (!ValidTrack(track) || after == kNilNode || TrackVars->TrackEventCount[track] <= 0 || !InTrack(track, after))
    return kNilNode;
  NodeIndex index = Events().Allocate();
  if (index == kNilNode) return kNilNode;
  // Both references are taken after the allocation, so that neither is held across it.
  TEventNode& n = Node(index);
  TEventNode& a = Node(after);
  n.status = status;
  n.Data1 = data1;
  n.Data2 = data2;
  // Sharing the predecessor's tick keeps the track in tick order, and is also what lets
  // LookControlAfter recognise the control as belonging to its note.
  n.SetTick(a.Tick());
  n.word = 0;
  // The new node takes over the old link before the predecessor is pointed at it; the other way
  // round the rest of the track would be lost.
  n.next = after == TrackLast[track] ? kNilNode : a.next;
  a.next = index;
  if (after == TrackLast[track]) TrackLast[track] = index;
  TrackVars->TrackEventCount[track] = TrackVars->TrackEventCount[track] + 1;
  ++SongChangeCount;
  return index;
}

// Only the node directly behind the note is examined, so an event placed between a note and its
// look control would separate the two.
NodeIndex LookControlAfter(int track, NodeIndex note) {
  if (!ValidTrack(track) || note == kNilNode || note == TrackLast[track]) return kNilNode;
  const TEventNode& n = Node(note);
  if (!IsNoteOn(n)) return kNilNode;
  NodeIndex c = n.next;
  if (c == kNilNode) return kNilNode;
  const TEventNode& e = Node(c);
  // The list makes a look control at its note's own tick; controller 85 at a
  // later tick is one of the song's staff controls, which happens to follow
  // the note, and is not taken (or removed) as its look.
  bool look = e.status == 0xB0 && e.Data1 == kLookController && e.Tick() == n.Tick() &&
              (e.Data2 == 31 + kLookGrace || e.Data2 == 31 + kLookInvisible);
  return look ? c : kNilNode;
}

// The look is stored in the controller value with 31 added, so subtracting 31 gives it back; a
// note without a control is normal.
int NoteLook(int track, NodeIndex note) {
  NodeIndex c = LookControlAfter(track, note);
  return c == kNilNode ? kLookNormal : Node(c).Data2 - 31;
}

// Any look other than grace or invisible means normal, which is stored as the absence of a
// control. Setting the look a note already has leaves SongChangeCount alone.
void SetNoteLook(int track, NodeIndex note, int look) {
  if (note == kNilNode || !IsNoteOn(Node(note))) return;
  NodeIndex c = LookControlAfter(track, note);
  if (look == kLookGrace || look == kLookInvisible) {
    if (c != kNilNode) {
      if (Node(c).Data2 != 31 + look) {
        Node(c).Data2 = uint8_t(31 + look);
        ++SongChangeCount;
      }
    } else {
      InsertEventAfter(track, note, 0xB0, kLookController, uint8_t(31 + look));
    }
  } else if (c != kNilNode) {
    DeleteEvent(track, c);
  }
}

// ---- the model ----

EventListModel::EventListModel(EventListHooks hooks) : hooks_(std::move(hooks)) {}

// Before Switches is set the song counts as stopped.
bool EventListModel::Playing() const { return Switches && Switches->Playing != 0; }

void EventListModel::Post(uint32_t msg, uintptr_t w, intptr_t l) const {
  if (hooks_.post) hooks_.post(msg, w, l);
}

void EventListModel::Open(int rowCount) {
  rowCount_ = std::clamp(rowCount, kMinRows, kMaxRows);
  tracks_.clear();
  // Tracks are collected in ascending order, which NextOf and PreviousOf rely on to settle ties.
  for (int t = 1; t <= kTrackCount; ++t)
    if (IsTrackHeard(t)) tracks_.push_back(t);
  // With no track heard the list falls back to the current track, or to track 1, so Open never
  // leaves the selection empty.
  if (tracks_.empty()) {
    int current = TrackVars->CurrentTrack;
    tracks_.push_back(ValidTrack(current) ? current : 1);
  }
  listTick_ = TimeVars->PlayPosition;
  TakeSnapshot();
  FillFromTick(listTick_);
  selected_ = 0;
}

void EventListModel::Refresh() {
  listTick_ = TimeVars->PlayPosition;
  TakeSnapshot();
  FillFromTick(listTick_);
  selected_ = 0;
}

bool EventListModel::AddTrack(int track) {
  if (track < 1 || track > kTrackCount || IsSelected(track)) return false;
  // Inserting at the lower bound keeps the tracks ascending without a new sort.
  tracks_.insert(std::lower_bound(tracks_.begin(), tracks_.end(), track), track);
  TakeSnapshot();
  FillFromTick(listTick_);
  selected_ = 0;
  return true;
}

std::string EventListModel::Caption() const {
  if (tracks_.size() <= 1)
    return LoadStringById(kStrEventListTrack) + " " + std::to_string(tracks_.empty() ? 1 : tracks_.front());
  return LoadStringById(kStrEventListMultiple);
}

bool EventListModel::IsSelected(int track) const {
  return std::find(tracks_.begin(), tracks_.end(), track) != tracks_.end();
}

// The change counter is compared first; the first node, last node and count of each chosen track
// also reveal a list that was altered without the counter being raised.
bool EventListModel::SnapshotCurrent() const {
  if (SongChangeCount != snapshotChanges_) return false;
  for (int t : tracks_)
    if (snapshotLists_[size_t(t)] != std::array<NodeIndex, 3>{TrackFirst[t], TrackLast[t],
                                                               NodeIndex(TrackVars->TrackEventCount[t])})
      return false;
  return true;
}

// Returns true when the rows had to be rebuilt. A row number passed in by the caller may then mean
// another event, which is why the row edits give up in that case.
bool EventListModel::Sync() {
  if (SnapshotCurrent()) return false;
  TakeSnapshot();
  FillFromTick(listTick_);
  return true;
}

void EventListModel::TakeSnapshot() {
  snapshotChanges_ = SongChangeCount;
  for (int t : tracks_)
    snapshotLists_[size_t(t)] = {TrackFirst[t], TrackLast[t], NodeIndex(TrackVars->TrackEventCount[t])};
  total_ = 0;
  lastTick_ = 0;
  // The remembered meter node is dropped too, so the next lookup starts from the first node again.
  meterCursor_ = nullptr;
  // The vectors of all tracks are emptied, not just those of the chosen ones.
  for (auto& v : nodes_) v.clear();
  for (int t : tracks_) {
    std::vector<NodeIndex>& v = nodes_[size_t(t)];
    int32_t count = TrackVars->TrackEventCount[t];
    if (count <= 0) continue;
    v.reserve(size_t(count));
    // The count bounds the walk as well as TrackLast, so a chain that misses its last node still
    // ends.
    for (NodeIndex n = TrackFirst[t]; n != kNilNode && int32_t(v.size()) < count;
         n = n == TrackLast[t] ? kNilNode : Node(n).next)
      v.push_back(n);
    total_ += int32_t(v.size());
    // Looking at the last event alone is enough because a track is in tick order.
    if (!v.empty()) lastTick_ = std::max(lastTick_, Node(v.back()).Tick());
  }
}

// For each track, finds the number of events strictly before the tick by binary search, which
// depends on the nodes being in tick order.
EventListModel::Place EventListModel::PlaceAtTick(int32_t tick) const {
  Place p{};
  for (int t : tracks_) {
    const auto& v = nodes_[size_t(t)];
    p[size_t(t)] = int32_t(std::lower_bound(v.begin(), v.end(), tick, [](NodeIndex n, int32_t k) {
                     return Node(n).Tick() < k;
                   }) - v.begin());
  }
  return p;
}

int32_t EventListModel::CountBefore(int32_t tick) const {
  Place p = PlaceAtTick(tick);
  return OrdinalOf(p) - 1;
}

// Ordinals start at 1: with 3 events of one track and 2 of another before the place, the next
// event is number 6. The end line has ordinal total_ + 1.
int32_t EventListModel::OrdinalOf(const Place& p) const {
  int64_t sum = 1;
  for (int t : tracks_) sum += p[size_t(t)];
  return int32_t(sum);
}

EventListModel::Place EventListModel::PlaceAtOrdinal(int32_t ordinal) const {
  ordinal = std::clamp(ordinal, 1, total_ + 1);
  // The largest tick with at most ordinal - 1 events before it, then on
  // through the events at that tick.
  int32_t lo = 0, hi = lastTick_ + 1;
  // With events at ticks 0, 10, 10 and 20, ordinal 3 allows two events before it: tick 10 has one
  // and tick 11 has three, so the search stops at 10. That place is ordinal 2, and one NextOf step
  // reaches 3.
  while (lo < hi) {
    // The middle is rounded up because lo may be set to mid; rounded down, two remaining ticks
    // would repeat forever.
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (CountBefore(mid) <= ordinal - 1) lo = mid;
    else hi = mid - 1;
  }
  Place p = PlaceAtTick(lo);
  int track;
  NodeIndex node;
  for (int32_t at = OrdinalOf(p); at < ordinal; ++at)
    if (!NextOf(p, track, node)) break;
  return p;
}

// One step of the merge: hands out the earliest event not yet passed and moves the place beyond
// it. At the end it returns false, leaves the place unchanged and does not set node.
bool EventListModel::NextOf(Place& p, int& track, NodeIndex& node) const {
  track = 0;
  int32_t best = 0;
  for (int t : tracks_) {
    const auto& v = nodes_[size_t(t)];
    int32_t k = p[size_t(t)];
    if (k >= int32_t(v.size())) continue;
    int32_t tick = Node(v[size_t(k)]).Tick();
    if (track == 0 || tick < best) {  // ascending tracks: the lower wins a tie
      track = t;
      best = tick;
    }
  }
  if (track == 0) return false;
  node = nodes_[size_t(track)][size_t(p[size_t(track)])];
  ++p[size_t(track)];
  return true;
}

// Undoes exactly one NextOf step. This needs the opposite tie rule: of two events at the same
// tick, the one handed out last is taken back first.
bool EventListModel::PreviousOf(Place& p) const {
  int track = 0;
  int32_t best = 0;
  for (int t : tracks_) {
    int32_t k = p[size_t(t)];
    if (k <= 0) continue;
    int32_t tick = Node(nodes_[size_t(t)][size_t(k - 1)]).Tick();
    if (track == 0 || tick >= best) {  // the higher track is later at a tie
      track = t;
      best = tick;
    }
  }
  if (track == 0) return false;
  --p[size_t(track)];
  return true;
}

// Searches the meter from the first node each time and leaves the model's cursor alone.
std::string EventListModel::LineText(int track, const TEventNode& event) {
  return FormatLine(track, event, MeterAt(event.Tick(), nullptr));
}

// Rows are rendered in tick order, so the cursor only has to step on from the previous row's
// meter.
std::string EventListModel::RenderLine(int track, const TEventNode& e) const {
  meterCursor_ = MeterAt(e.Tick(), meterCursor_);
  return FormatLine(track, e, meterCursor_);
}

void EventListModel::FillFrom(const Place& first) {
  first_ = first;
  meterCursor_ = nullptr;
  Place p = first;
  int32_t ordinal = OrdinalOf(p);
  bool ended = false;
  for (int i = 0; i < kMaxRows; ++i) {
    EventListRow& r = rows_[size_t(i)];
    // Rows beyond rowCount_ are cleared as well. An ordinal of 0 marks an empty row, and the
    // selection code tests for it.
    r = EventListRow{};
    if (i >= rowCount_) continue;
    int track;
    NodeIndex node;
    if (NextOf(p, track, node)) {
      r.track = uint8_t(track);
      r.event = node;
      r.ordinal = ordinal++;
      r.text = RenderLine(track, Node(node));
    } else if (!ended) {
      // Only the first row after the events becomes the end line; the rows below it stay empty.
      ended = true;
      r.endLine = true;
      r.ordinal = ordinal;
      r.text = LoadStringById(kStrEndOfList);
    }
  }
  selected_ = std::clamp(selected_, 0, std::max(0, rowCount_ - 1));
  // The selection never rests on an empty row.
  while (selected_ > 0 && rows_[size_t(selected_)].ordinal == 0) --selected_;
}

void EventListModel::FillFromOrdinal(int32_t ordinal) { FillFrom(PlaceAtOrdinal(ordinal)); }

int32_t EventListModel::FirstOrdinal() const { return OrdinalOf(first_); }

// The end line counts as one more entry: with 100 events and 20 rows the last page starts at 82
// and shows 82 to 101, the end line at the bottom.
int32_t EventListModel::MaxFirstOrdinal() const { return std::max(1, total_ + 2 - rowCount_); }

// Event rows come before the end line and the empty rows, so the count is also the index just
// after the last event row.
int EventListModel::EventRowCount() const {
  int n = 0;
  for (int i = 0; i < rowCount_; ++i)
    if (rows_[size_t(i)].event != kNilNode) ++n;
  return n;
}

int EventListModel::ScrollPosition() const {
  // Equal numbers would make the divisor below zero.
  if (total_ == 0 || total_ == rowCount_) return 0;
  long double f = static_cast<long double>(FirstOrdinal() - 1) / (total_ - rowCount_);
  // With 100 events and 20 rows, first ordinal 41 gives 40 / 80 = 0.5. The last page starts at 82
  // because of the end line and gives 81 / 80, so the fraction has to be limited to 1.
  f = std::clamp<long double>(f, 0, 1);
  return int(RoundEven(f * kScrollMax));
}

void EventListModel::SetRowCount(int rows) {
  rows = std::clamp(rows, kMinRows, kMaxRows);
  if (rows == rowCount_) return;
  // Must be read before FillFrom, which moves the selection back into the smaller page.
  bool lost = selected_ >= rows;
  rowCount_ = rows;
  FillFrom(first_);
  if (lost && !Playing()) SelectRowAndPosition(rowCount_ - 1);
}

// The position and the tracks are already at the new tick when the message goes out, so a receiver
// reads matching values.
void EventListModel::MovePlayPosition(int32_t tick) {
  tick = std::clamp(tick, 0, kMaxTick);
  listTick_ = tick;
  TimeVars->PlayPosition = tick;
  SeekAllTracks(tick);
  Post(kMsgPositionChanged, 0, 0);
}

void EventListModel::SelectRowAndPosition(int row) {
  selected_ = std::clamp(row, 0, rowCount_ - 1);
  while (selected_ > 0 && rows_[size_t(selected_)].ordinal == 0) --selected_;
  const EventListRow& r = rows_[size_t(selected_)];
  // The end line has no event and leaves the play position where it is.
  if (r.event != kNilNode) MovePlayPosition(Node(r.event).Tick());
}

// The selected row number stays while the page moves, so the selection passes to the next event.
// On the last page nothing scrolls, but the position is still set to the selected event. False
// means only that the song is playing.
bool EventListModel::LineDown() {
  if (Playing()) return false;
  Sync();
  if (FirstOrdinal() < MaxFirstOrdinal()) {
    Place p = first_;
    int t;
    NodeIndex n;
    // Called only to advance the place; the event it hands out is not needed.
    NextOf(p, t, n);
    FillFrom(p);
  }
  SelectRowAndPosition(selected_);
  return true;
}

bool EventListModel::LineUp() {
  if (Playing()) return false;
  Sync();
  Place p = first_;
  if (PreviousOf(p)) FillFrom(p);
  SelectRowAndPosition(selected_);
  return true;
}

bool EventListModel::PageDown() {
  if (Playing()) return false;
  Sync();
  FillFromOrdinal(std::min(FirstOrdinal() + rowCount_, MaxFirstOrdinal()));
  SelectRowAndPosition(selected_);
  return true;
}

bool EventListModel::PageUp() {
  if (Playing()) return false;
  Sync();
  FillFromOrdinal(std::max(FirstOrdinal() - rowCount_, 1));
  SelectRowAndPosition(selected_);
  return true;
}

bool EventListModel::ArrowDown() {
  if (Playing()) return false;
  Sync();
  // Within the page only the selection moves. On the bottom row the list scrolls instead, and
  // above an empty row nothing happens.
  if (selected_ + 1 < rowCount_ && rows_[size_t(selected_ + 1)].ordinal != 0) {
    SelectRowAndPosition(selected_ + 1);
    return true;
  }
  if (selected_ == rowCount_ - 1) return LineDown();
  return true;
}

bool EventListModel::ArrowUp() {
  if (Playing()) return false;
  Sync();
  if (selected_ > 0) {
    SelectRowAndPosition(selected_ - 1);
    return true;
  }
  return LineUp();
}

bool EventListModel::Home() {
  if (Playing()) return false;
  Sync();
  FillFromTick(0);
  selected_ = 0;
  MovePlayPosition(0);
  return true;
}

bool EventListModel::End() {
  if (Playing()) return false;
  Sync();
  FillFromOrdinal(MaxFirstOrdinal());
  // The last page includes the end line, so the selection lands there; the play position is set
  // from lastTick_ because that row has no event.
  for (int i = 0; i < rowCount_; ++i)
    if (rows_[size_t(i)].endLine) selected_ = i;
  MovePlayPosition(lastTick_);
  return true;
}

bool EventListModel::ScrollTo(int position) {
  if (Playing()) return false;
  Sync();
  position = std::clamp(position, 0, kScrollMax);
  // This is one less than the highest first ordinal: 100 events and 20 rows give a span of 81.
  int32_t span = std::max(total_ - rowCount_ + 1, 0);
  int32_t ordinal = int32_t(RoundEven(static_cast<long double>(position) / kScrollMax * span));
  // The bottom of the scroll range must reach the last page, so 81 becomes 82 in that example;
  // position 0 gives ordinal 0 and is raised to 1 below.
  if (ordinal == span) ++ordinal;
  FillFromOrdinal(std::clamp(ordinal, 1, MaxFirstOrdinal()));
  const EventListRow& r0 = rows_[0];
  int32_t tick = r0.event != kNilNode ? Node(r0.event).Tick() : lastTick_;
  selected_ = std::clamp(selected_, 0, rowCount_ - 1);
  while (selected_ > 0 && rows_[size_t(selected_)].ordinal == 0) --selected_;
  Post(kMsgNotifyViews, 1, 0);
  MovePlayPosition(tick);
  return true;
}

bool EventListModel::ClickRow(int row) {
  if (Playing()) return false;
  Sync();
  // Tested after Sync, since the rebuild can leave the clicked row empty. The end line has an
  // ordinal and can be selected.
  if (row < 0 || row >= rowCount_ || rows_[size_t(row)].ordinal == 0) return false;
  SelectRowAndPosition(row);
  return true;
}

void EventListModel::FollowPlayPosition() {
  int32_t position = TimeVars->PlayPosition;
  // An audition note still sounding is ended before the list follows the song.
  Silence();
  listTick_ = position;
  if (Sync()) selected_ = 0;
  int eventRows = EventRowCount();
  if (eventRows == 0) {
    // Only the end line is in view. The page is refilled only if some event is at or after the
    // position; otherwise the end line is already right.
    if (lastTick_ >= position) {
      FillFromTick(position);
      selected_ = 0;
    }
    return;
  }
  const EventListRow& sel = rows_[size_t(selected_)];
  // Keeps the user's choice among several events at the same tick; the search below would return
  // to the first of them.
  if (sel.event != kNilNode && Node(sel.event).Tick() == position) return;
  if (sel.endLine && position >= lastTick_) return;  // End put it there
  int32_t firstTick = Node(rows_[0].event).Tick();
  int32_t lastRowTick = Node(rows_[size_t(eventRows - 1)].event).Tick();
  // Inside the visible ticks only the selection moves, to the first event at or after the
  // position. Outside them the page is filled anew from the position.
  if (position >= firstTick && position <= lastRowTick) {
    for (int i = 0; i < eventRows; ++i)
      if (Node(rows_[size_t(i)].event).Tick() >= position) {
        selected_ = i;
        return;
      }
  }
  FillFromTick(position);
  selected_ = 0;
}

// ---- edits ----

TEventNode EventListModel::InsertReference(int& track) const {
  // Supplies the starting values for a new event: a copy of the selected event, or on the end line
  // a note-on for note 64 with velocity 64 at the list's tick on the first chosen track.
  const EventListRow& r = rows_[size_t(selected_)];
  if (r.event != kNilNode) {
    track = r.track;
    return Node(r.event);
  }
  track = tracks_.empty() ? 1 : tracks_.front();
  TEventNode e{};
  e.status = 0x90;
  e.Data1 = 64;
  e.Data2 = 64;
  e.word = 10;
  e.SetTick(listTick_);
  return e;
}

TEventNode EventListModel::NewEventOfKind(uint8_t kind, const TEventNode& reference) const {
  TEventNode e = reference;
  e.next = kNilNode;
  // The new event keeps the reference's channel; a reference without one, such as a lyric, gives
  // the first channel.
  uint8_t channel = IsChannelStatus(reference.status) ? (reference.status & 15) : 0;
  e.status = kind == kLyricStatus ? kind : uint8_t((kind & 0xF0) | channel);
  // The tick comes from the list's position, not from the reference.
  e.SetTick(std::clamp(listTick_, 0, kMaxTick));
  if (kind == kLyricStatus) e.word = 0;
  else if ((kind & 0xF0) != 0x90) e.word = reference.word;
  return e;
}

NodeIndex EventListModel::InsertWithLook(int track, const TEventNode& e, int look) {
  NodeIndex n = InsertEvent(track, e.status, e.Data1, e.Data2, e.Tick(), e.word, false);
  // The look needs the node of the inserted note, because its control is linked directly behind
  // it.
  if (n != kNilNode && IsNoteOn(e)) SetNoteLook(track, n, look);
  return n;
}

bool EventListModel::InsertNew(int track, const TEventNode& event, int look) {
  if (Playing() || !ValidTrack(track) || event.Tick() < 0 || event.Tick() > kMaxTick) return false;
  Sync();
  return InsertChecked(track, event, look);
}

// Expects the caller to have checked track, tick and playback.
bool EventListModel::InsertChecked(int track, const TEventNode& event, int look) {
  NodeIndex n = InsertWithLook(track, event, look);
  if (n == kNilNode) return false;
  if (!IsSelected(track)) {
    tracks_.push_back(track);
    std::sort(tracks_.begin(), tracks_.end());
  }
  // Taken after both the insertion and the change to tracks_, so that the new event is among the
  // rows filled next.
  TakeSnapshot();
  listTick_ = event.Tick();
  FillFromTick(listTick_);
  selected_ = 0;
  // The new event is found by its node index, because others may share its tick. If those fill the
  // page before it, the first row stays selected.
  for (int i = 0; i < rowCount_; ++i)
    if (rows_[size_t(i)].event == n) selected_ = i;
  Post(kMsgNotifyViews, 1, 0);
  MovePlayPosition(listTick_);
  return true;
}

int EventListModel::SelectedLook() const {
  const EventListRow& r = rows_[size_t(selected_)];
  return r.event == kNilNode ? kLookNormal : NoteLook(r.track, r.event);
}

void EventListModel::DeleteEventAndLook(int track, NodeIndex node) {
  TEventNode e = Node(node);
  if (IsNoteOn(e)) {
    // A note-on with velocity 0 ends the note, so a note being deleted cannot go on sounding. The
    // change is made to the copy, not to the node.
    e.Data2 = 0;
    SendMidiEvent(e, 0, track);
    // The note has just been ended, so Silence need not end it again.
    if (sounding_ && sentTrack_ == track && sent_.Data1 == e.Data1) sounding_ = false;
  }
  // The look control goes first: it is found through the note's link and could not be reached once
  // the note is gone.
  NodeIndex c = LookControlAfter(track, node);
  if (c != kNilNode) DeleteEvent(track, c);
  DeleteEvent(track, node);
}

bool EventListModel::ChangeRow(int row, const TEventNode& edited, int look) {
  if (Playing() || row < 0 || row >= rowCount_) return false;
  if (Sync()) return false;  // the rows were stale: nothing to act on
  // Copied, because filling the page overwrites the rows.
  const EventListRow r = rows_[size_t(row)];
  if (r.event == kNilNode || Node(r.event).status == kLyricStatus) return false;
  if (edited.Tick() < 0 || edited.Tick() > kMaxTick) return false;
  selected_ = row;
  TEventNode& e = Node(r.event);
  // At an unchanged tick the node is overwritten where it stands and keeps its place among events
  // of the same tick. A new tick needs a delete and an insert, or the track would lose its tick
  // order.
  if (edited.Tick() == e.Tick()) {
    e.status = edited.status;
    e.Data1 = edited.Data1;
    e.Data2 = edited.Data2;
    e.word = edited.word;
    ++SongChangeCount;  // every view redraws
    if (IsNoteOn(e)) SetNoteLook(r.track, r.event, look);
    TakeSnapshot();
    FillFromOrdinal(FirstOrdinal());
    Post(kMsgNotifyViews, 1, 0);
    return true;
  }
  int track = r.track;
  // Copied before the delete, so the insertion does not depend on anything the delete releases.
  TEventNode copy = edited;
  DeleteEventAndLook(track, r.event);
  return InsertChecked(track, copy, look);
}

bool EventListModel::DeleteRow(int row) {
  if (Playing() || row < 0 || row >= rowCount_) return false;
  if (Sync()) return false;  // the rows were stale: nothing to act on
  const EventListRow r = rows_[size_t(row)];
  if (r.event == kNilNode) return false;
  // Read before the delete. The page is refilled from the same ordinal, limited to the new last
  // page, so the following event moves up under the unchanged row number.
  int32_t first = FirstOrdinal();
  selected_ = row;
  DeleteEventAndLook(r.track, r.event);
  TakeSnapshot();
  FillFromOrdinal(std::min(first, MaxFirstOrdinal()));
  Post(kMsgNotifyViews, 1, 0);
  SelectRowAndPosition(selected_);
  return true;
}

// ---- audition ----

bool EventListModel::Transmit() {
  if (Playing()) return false;
  if (Sync()) return false;  // the rows were stale: nothing to act on
  // A sounding note stays selected until the next call, which ends it, moves down and then plays
  // the row reached. On the last event that row is the end line, and nothing is sent.
  if (sounding_) {
    Silence();
    ArrowDown();
  }
  const EventListRow& r = rows_[size_t(selected_)];
  if (r.event == kNilNode) return true;
  SendNoteOffs(1);
  // The wait leaves a gap between the note-offs and the new event; the hook, when set, replaces
  // the sleep.
  if (hooks_.wait) hooks_.wait(10);
  else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TEventNode e = Node(r.event);
  e.next = kNilNode;
  // An event outside the channel statuses is not sent, but the selection still moves on below.
  if (IsChannelStatus(e.status)) SendMidiEvent(e, 0, r.track);
  // Velocity 0 is itself a note-off, so nothing is left to silence and the selection moves on at
  // once.
  if (IsNoteOn(e) && e.Data2 != 0) {
    sent_ = e;
    sentTrack_ = r.track;
    sounding_ = true;
  } else {
    ArrowDown();
  }
  return true;
}

void EventListModel::Silence() {
  if (!sounding_) return;
  sounding_ = false;
  // Works from the saved copy, so the note can be ended even after its node has changed or gone.
  // Calling it again sends nothing.
  TEventNode off = sent_;
  off.Data2 = 0;
  SendMidiEvent(off, 0, sentTrack_);
}
