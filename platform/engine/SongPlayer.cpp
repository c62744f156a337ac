/*
 * Turns a prepared plan into timed MIDI sends and ring entries, one call of Advance at a time.
 * Start loads the plan, sets the first anchor and places the track cursors; Advance then
 * repeatedly picks the earliest of five candidate ticks, converts it to engine time through the
 * newest anchor and runs the matching step until that time lies in the future. Jumps, tempo moves
 * and clock corrections only change anchors, cursors and the segment index, and the next pass
 * picks them up. Stop clears this state and hands the plan back, so Start must come before
 * anything that reads the plan.
 */
#include "platform/engine/SongPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/engine/EngineOutput.h"
#include "platform/engine/RingWriter.h"
#include "platform/engine/ThreadRole.h"

namespace {
// Stands for "no candidate": it is larger than any real tick, so std::min ignores it without a
// special case.
constexpr int64_t kNever = INT64_MAX;
// Older anchors are kept because a heard time, which lies one latency in the past, may fall before
// the newest loop jump.
constexpr size_t kMaxAnchors = 16;
constexpr uint8_t kClickHigh = 76, kClickLow = 77;  // GM hi and low wood block

// Ring due times are whole milliseconds; round up so nothing is shown
// before it is heard.
int64_t DueMs(int64_t us) { return us >= 0 ? (us + 999) / 1000 : -((-us) / 1000); }

TCircBufEntry Entry(uint8_t kind, int64_t dueMs, uint16_t word, uint32_t value, uint32_t gen) {
  TCircBufEntry e;
  e.kind = kind;
  e.due = dueMs;
  e.word = word;
  e.value = value;
  e.loadGeneration = gen;
  return e;
}
}  // namespace

// The setting is in milliseconds and is clamped to 0..2000 first: 30 gives 30,000 us, -5 gives 0
// and 5000 gives 2,000,000. Without a switch block the latency is 0.
int64_t EngineContext::LatencyUs() const {
  int32_t ms = sw ? sw->SynthLatency.load() : 0;
  return int64_t(std::clamp(ms, 0, 2000)) * 1000;
}

bool EngineContext::Write(const TCircBufEntry& e) const { return writer && writer->Write(ring, e); }

// ---- time ----

int64_t SongPlayer::DueOf(int64_t tick) const {
  // Needs a plan and at least one anchor. With ratio 2.0, an event 1,000,000 us of song time after
  // the anchor is due 500,000 us after the anchor's time.
  const Anchor& a = anchors_.back();
  return a.timeUs + std::llround((plan_->tempo.TickToUs(tick) - a.songUs) / plan_->ratio);
}

// The inverse of DueOf, except that it searches back for the newest anchor at or before the given
// time. A moment before a loop jump therefore still maps to the end of the loop, not to its start.
// A time older than every anchor is extrapolated from the oldest one.
int64_t SongPlayer::TickAtTime(int64_t timeUs) const {
  const Anchor* a = &anchors_.front();
  for (auto it = anchors_.rbegin(); it != anchors_.rend(); ++it)
    if (it->timeUs <= timeUs) {
      a = &*it;
      break;
    }
  double song = a->songUs + double(timeUs - a->timeUs) * plan_->ratio;
  return plan_->tempo.UsToTick(song);
}

void SongPlayer::AddAnchor(int64_t tick, int64_t timeUs) {
  // Anchor times must never decrease, since TickAtTime searches them from the back; a time earlier
  // than the last anchor's is raised to it.
  if (!anchors_.empty() && timeUs < anchors_.back().timeUs) timeUs = anchors_.back().timeUs;
  anchors_.push_back({timeUs, tick, plan_->tempo.TickToUs(tick)});
  if (anchors_.size() > kMaxAnchors) anchors_.erase(anchors_.begin());
}

int64_t SongPlayer::HeardTickAt(int64_t timeUs, int64_t latencyUs) const {
  if (!playing_ || anchors_.empty()) return 0;
  return std::max<int64_t>(TickAtTime(timeUs - latencyUs), plan_->startTick);
}

// ---- track settings ----

bool SongPlayer::SendAllowed(const EngineContext& cx, int track) const {
  // Only mode 2 sends. PlayEvent tests mode 0 separately, because a muted track is still reported
  // while a skipped one is not.
  if (cx.track->TrackMode[track].load() != 2) return false;
  if (cx.sw->SoloSwitch.load() && cx.track->CurrentTrack.load() != track) return false;
  return true;
}

int SongPlayer::TrackPort(const EngineContext& cx, int track) const {
  int p = cx.track->TrackPort[track].load();
  return p >= 1 && p <= kMaxPorts ? p : 1;  // 0 (a zero-filled block) and junk go to port 1
}

// Settings 1..16 become the wire values 0..15. Any other value keeps the low four bits of the
// event's status, so 0x93 stays on wire channel 3.
int SongPlayer::TrackChannel(const EngineContext& cx, int track, uint8_t status) const {
  int c = cx.track->TrackChannel[track].load();
  return c >= 1 && c <= 16 ? c - 1 : (status & 0x0F);  // 0: the event's own channel
}

// ---- control ----

SongPlayer::SongPlayer() {
  // The most notes that can sound at once: a retrigger ends the earlier one.
  active_.reserve(size_t(kMaxPorts) * 16 * 128);
  // One more than the limit, because AddAnchor pushes the new anchor before it erases the oldest.
  anchors_.reserve(kMaxAnchors + 1);
  clicks_.reserve(2 * 32);  // count-in beats are 1..32
}

// Due times count from the plan's startUs, the moment of the request, while nowUs is only passed
// on to the output. A first tick that comes late therefore does not shift the song.
void SongPlayer::Start(std::shared_ptr<const PlayPlan> plan, const EngineContext& cx, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  plan_ = std::move(plan);
  playing_ = true;
  anchors_.clear();
  active_.clear();
  cursor_.fill(kNilNode);
  clicks_.clear();
  nextClick_ = 0;
  songEndReported_ = songEndPending_ = false;
  loopEnabled_ = false;
  // Runs after plan_ is set, since the loop values come from it. The snapshot is passed as a copy
  // of the shared pointer, so the const plan keeps its own.
  SetLoop(cx, plan_->loopEnabled, plan_->loopStart, plan_->loopEnd, plan_->loopChase);

  const int64_t start = plan_->startUs;
  lastNowUs_ = start;
  nextPositionUs_ = start;
  int64_t songStart = start;
  countIn_ = false;
  if (plan_->countIn && plan_->countInBeats > 0) {
    const auto& seg = plan_->tempo.SegmentAt(plan_->startTick);
    // Length of one beat in engine time. With beatTicks 480, 960 ticks per second and ratio 1.0 it
    // is 500,000 us, so four beats delay the song by two seconds.
    double beatUs = double(plan_->beatTicks) * 1e6 / std::max<int>(seg.ticksPerSecond, 1) / plan_->ratio;
    for (int k = 0; k < plan_->countInBeats; ++k) {
      uint8_t note = k == 0 ? kClickHigh : kClickLow;
      // Each beat adds a note-on and, half a beat later, its note-off. The list is thus already in
      // time order, which Advance relies on when it walks it with a single index.
      clicks_.push_back({start + std::llround(k * beatUs), {0x99, note, uint8_t(k == 0 ? 127 : 100)}});
      clicks_.push_back({start + std::llround((k + 0.5) * beatUs), {0x89, note, 0}});
    }
    songStart = start + std::llround(plan_->countInBeats * beatUs);
    countIn_ = true;
  }
  countInFlag_.store(countIn_, std::memory_order_release);
  // During a count-in this anchor lies in the future. Advance takes its time as the end of the
  // count-in, and all song events are timed from it.
  AddAnchor(plan_->startTick, songStart);
  songStartUs_.store(anchors_.back().timeUs, std::memory_order_release);

  // Patches and chased state are due at the request, not at the end of the count-in, so the
  // instruments are set before the first song note.
  SendPatches(cx, start, nowUs);
  if (plan_->startChase) {
    SendChase(cx, *plan_->startChase, start, nowUs);
    // Without a start snapshot every cursor stays at kNilNode and no track event is played.
    for (int t = 1; t <= kTrackCount; ++t) cursor_[t] = plan_->startChase->tracks[t].resume;
  }
  EnterSegment(cx, plan_->tempo.SegmentIndexAt(plan_->startTick), start);
  cx.time->PlayPosition = plan_->startTick;
}

// Ends notes directly instead of through EndNote, so that neither note-off reports nor a song end
// reach the ring. The plan is released last; from then on Generation returns 0.
void SongPlayer::Stop(const EngineContext& cx, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  for (const ActiveNote& n : active_)
    if (n.sent && cx.out->Sounding(n.port, n.channel, n.note)) {
      uint8_t m[3] = {uint8_t(0x80 | n.channel), n.note, 0};
      cx.out->Send(cx.ports, n.port, m, 3, nowUs, nowUs);
    }
  active_.clear();
  playing_ = false;
  countIn_ = false;
  countInFlag_.store(false, std::memory_order_release);
  clicks_.clear();
  cursor_.fill(kNilNode);
  anchors_.clear();
  cx.Retire(loopChase_);
  cx.Retire(plan_);
}

void SongPlayer::SetLoop(const EngineContext& cx, bool enabled, int32_t start, int32_t end,
                         std::shared_ptr<const ChaseSnapshot> snap) {
  // Tested before the snapshot is moved away below. A loop that is empty, reversed, negative or
  // without a snapshot counts as off, so LoopJump can dereference loopChase_ without a check.
  loopEnabled_ = enabled && end > start && start >= 0 && snap != nullptr;
  loopStart_ = start;
  loopEnd_ = end;
  // The old snapshot must go to the bin before the assignment, which would otherwise drop its
  // reference, and perhaps free it, on the timing thread.
  cx.Retire(loopChase_);
  loopChase_ = std::move(snap);
}

// Changes only the timing: cursors and sounding notes stay as they are, and what is still to come
// is timed from the new anchor. It is ignored during the count-in, where the last anchor marks the
// count-in's end.
void SongPlayer::Reanchor(const EngineContext& cx, int32_t tick, int64_t timeUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!playing_ || countIn_) return;
  AddAnchor(std::max<int32_t>(tick, 0), timeUs);
  // Reads the anchor back instead of using the arguments, because both the tick and the time may
  // have been clamped.
  int seg = plan_->tempo.SegmentIndexAt(anchors_.back().tick);
  if (seg != segment_) EnterSegment(cx, seg, anchors_.back().timeUs);
}

void SongPlayer::ShiftTime(int64_t deltaUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!playing_) return;
  // Moving every anchor by the same amount keeps their order and the distances between them, so
  // TickAtTime still finds the right one.
  for (Anchor& a : anchors_) a.timeUs += deltaUs;
  for (Click& c : clicks_) c.timeUs += deltaUs;
  songStartUs_.store(songStartUs_.load(std::memory_order_relaxed) + deltaUs, std::memory_order_release);
}

// Moves the cursors but adds no anchor, so the time mapping stays as it was; Reanchor is the call
// that changes it.
void SongPlayer::Chase(std::shared_ptr<const ChaseSnapshot> snap, const EngineContext& cx, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!snap) return;
  if (!playing_) {  // stopped: the state is sent, playback will start from the program's cursors
    SendChase(cx, *snap, nowUs, nowUs);
    return;
  }
  EndAllNotes(cx, nowUs, nowUs);
  SendChase(cx, *snap, nowUs, nowUs);
  for (int t = 1; t <= kTrackCount; ++t) cursor_[t] = snap->tracks[t].resume;
  // The new place may lie before the song end, so the end must be able to be reported again.
  songEndReported_ = songEndPending_ = false;
  cx.time->PlayPosition = snap->tick;  // while playing, only this thread writes it
}

// ---- sending ----

void SongPlayer::SendChase(const EngineContext& cx, const ChaseSnapshot& snap, int64_t dueUs, int64_t nowUs) {
  for (int t = 1; t <= kTrackCount; ++t) {
    const auto& items = snap.tracks[t].state;
    if (items.empty() || !SendAllowed(cx, t)) continue;
    int port = TrackPort(cx, t);
    for (const ChaseMessage& m : items) {
      // Keeps the message type and replaces the channel: status 0xB3 on a track set to channel 10
      // goes out as 0xB9.
      uint8_t b[3] = {uint8_t((m.status & 0xF0) | TrackChannel(cx, t, m.status)), m.data1, m.data2};
      cx.out->Send(cx.ports, port, b, m.length, dueUs, nowUs);
    }
  }
}

void SongPlayer::SendPatches(const EngineContext& cx, int64_t dueUs, int64_t nowUs) {
  for (int t = 1; t <= kTrackCount; ++t) {
    int patch = cx.track->TrackPatch[t].load();
    // A patch above 127 cannot be sent as a program number and means that none is sent for this
    // track.
    if (patch > 127 || !SendAllowed(cx, t)) continue;
    int ch = cx.track->TrackChannel[t].load();
    if (ch >= 1 && ch <= 16) {
      ch -= 1;
    } else {  // the track's own channel: that of its first channel event
      ch = -1;
      int walked = 0;
      // The step limit bounds the time the timing thread spends on a long track without channel
      // events; such a track gets no patch.
      for (NodeIndex n = plan_->heads[t].first; n != kNilNode && walked < 100000; ++walked) {
        uint8_t st = Node(n).status;
        if (st >= 0x80 && st < 0xF0) {
          ch = st & 0x0F;
          break;
        }
        n = NextInTrack(n, plan_->heads[t].last);
      }
      if (ch < 0) continue;
    }
    int port = TrackPort(cx, t);
    if (cx.out->Program(port, ch) == patch) continue;  // cached: already sent
    uint8_t b[2] = {uint8_t(0xC0 | ch), uint8_t(patch)};
    cx.out->Send(cx.ports, port, b, 2, dueUs, nowUs);
  }
}

void SongPlayer::ReportNote(const EngineContext& cx, const ActiveNote& n, bool off, int64_t dueUs) {
  // The latency is added so that the display changes when the note is heard, not when it is sent.
  // The word holds the track in its low byte and 0x100 for a note-off: 0x105 ends a note of track
  // 5.
  TCircBufEntry e = Entry(kRingSongNote, DueMs(dueUs + cx.LatencyUs()),
                          uint16_t((n.track & 0xFF) | (off ? 0x100 : 0)), n.handle.index, Generation());
  e.extra = n.handle.generation;
  cx.Write(e);
}

void SongPlayer::PlayEvent(const EngineContext& cx, int t, int64_t dueUs, int64_t nowUs) {
  const NodeIndex n = cursor_[t];
  const TEventNode e = Node(n);
  // The cursor must move before any of the returns below; otherwise Advance would pick the same
  // event again and again.
  cursor_[t] = NextInTrack(n, plan_->heads[t].last);

  if (cx.track->TrackMode[t].load() == 0) return;
  const uint8_t st = e.status;
  if (st < 0x80 || st >= 0xF0) return;  // texts and lyrics (125..127) and system bytes are never sent
  const uint8_t hi = st & 0xF0;
  const bool allowed = SendAllowed(cx, t);
  const int port = TrackPort(cx, t);
  const uint8_t ch = uint8_t(TrackChannel(cx, t, st));

  if (hi == 0x80 || hi == 0x90 || hi == 0xA0) {
    int note = (e.Data1 & 0x7F) + cx.track->TrackTranspose[t].load();
    if (note < 0 || note > 127) return;  // transposed out of range: dropped
    if (hi == 0x90 && (e.Data2 & 0x7F) > 0) {
      for (size_t i = 0; i < active_.size(); ++i)  // a retriggered note ends the earlier one first
        if (active_[i].port == port && active_[i].channel == ch && active_[i].note == note) {
          EndNote(cx, i, dueUs, nowUs, true);
          break;
        }
      // The lower limit is 1 because a note-on with velocity 0 means note-off. 100 with an offset
      // of 40 gives 127, and 20 with -30 gives 1.
      int vel = std::clamp((e.Data2 & 0x7F) + cx.track->TrackVelocity[t].load(), 1, 127);
      bool silent = cx.track->TrackVelocityOverride[t].load() != 0;
      bool sent = false;
      if (allowed && !silent) {
        uint8_t b[3] = {uint8_t(0x90 | ch), uint8_t(note), uint8_t(vel)};
        sent = cx.out->Send(cx.ports, port, b, 3, dueUs, nowUs);
        if (sent) cx.track->TrackPlays[t] = 1;
      }
      // Muted and silent notes are stored too, so that their end is reported and the song end
      // waits for them. Port, channel and transposed note are those of the start, so the note-off
      // reaches the same place even if the track settings change meanwhile.
      ActiveNote a{int64_t(e.Tick()) + e.word, noteSeq_++, Events().HandleOf(n), t, port, ch, uint8_t(note), sent};
      active_.push_back(a);
      ReportNote(cx, a, false, dueUs);
      return;
    }
    if (hi != 0xA0) {  // an explicit note-off (or note-on with velocity 0) in the list
      // Ends the note before its stored end tick. Unlike a retrigger, the match includes the
      // track, so one track's note-off does not cut another's note. Only an unmatched note-off is
      // passed on as it stands.
      for (size_t i = 0; i < active_.size(); ++i)
        if (active_[i].track == t && active_[i].port == port && active_[i].channel == ch &&
            active_[i].note == note) {
          EndNote(cx, i, dueUs, nowUs, true);
          return;
        }
      if (allowed) {
        uint8_t b[3] = {uint8_t(0x80 | ch), uint8_t(note), uint8_t(e.Data2 & 0x7F)};
        cx.out->Send(cx.ports, port, b, 3, dueUs, nowUs);
      }
      return;
    }
    if (allowed) {
      uint8_t b[3] = {uint8_t(0xA0 | ch), uint8_t(note), e.Data2};
      cx.out->Send(cx.ports, port, b, 3, dueUs, nowUs);
    }
    return;
  }
  if (!allowed) return;
  uint8_t b[3] = {uint8_t(hi | ch), e.Data1, e.Data2};
  // Program change and channel pressure carry one data byte, the other messages here two.
  int len = (hi == 0xC0 || hi == 0xD0) ? 2 : 3;
  cx.out->Send(cx.ports, port, b, len, dueUs, nowUs);
}

// Works on a copy, because the last note is moved into the freed slot. Removal is therefore cheap
// but changes the order, and an index into active_ is stale after this call.
void SongPlayer::EndNote(const EngineContext& cx, size_t i, int64_t dueUs, int64_t nowUs, bool report) {
  ActiveNote n = active_[i];
  active_[i] = active_.back();
  active_.pop_back();
  // No note-off is sent for a note that was never sent or that the output no longer counts as
  // sounding.
  if (n.sent && cx.out->Sounding(n.port, n.channel, n.note)) {
    uint8_t b[3] = {uint8_t(0x80 | n.channel), n.note, 0};
    cx.out->Send(cx.ports, n.port, b, 3, dueUs, nowUs);
  }
  if (report) ReportNote(cx, n, true, dueUs);
  // The last note to end completes a song end that was waiting, with that note's own due time.
  if (songEndPending_ && active_.empty()) CheckSongEnd(cx, dueUs);
}

void SongPlayer::EndAllNotes(const EngineContext& cx, int64_t dueUs, int64_t nowUs) {
  // In the order the notes started; a jump is not the song's end.
  std::sort(active_.begin(), active_.end(), [](const ActiveNote& a, const ActiveNote& b) { return a.seq > b.seq; });
  // Must be cleared before the loop, or the last EndNote would report the song end in the middle
  // of a jump.
  songEndPending_ = false;
  while (!active_.empty()) EndNote(cx, active_.size() - 1, dueUs, nowUs, true);
}

void SongPlayer::LoopJump(const EngineContext& cx, int64_t dueUs, int64_t nowUs) {
  EndAllNotes(cx, dueUs, nowUs);  // note-offs first
  if (cx.shutOffSustain) cx.out->SustainOff(cx.ports, dueUs, nowUs);
  // Sent after the sustain release, so that whatever the snapshot holds for the loop start has the
  // last word.
  SendChase(cx, *loopChase_, dueUs, nowUs);
  for (int t = 1; t <= kTrackCount; ++t) cursor_[t] = loopChase_->tracks[t].resume;
  // Anchored at the due time of the loop end, not at nowUs: a tick that comes 7 ms late still
  // starts the next pass on time.
  AddAnchor(loopStart_, dueUs);
  int seg = plan_->tempo.SegmentIndexAt(loopStart_);
  if (seg != segment_) EnterSegment(cx, seg, dueUs);
  songEndReported_ = songEndPending_ = false;
  cx.time->PlayPosition = loopStart_;
  cx.Write(Entry(kRingPosition, DueMs(dueUs + cx.LatencyUs()), 0, uint32_t(loopStart_), Generation()));
}

void SongPlayer::EnterSegment(const EngineContext& cx, int index, int64_t dueUs) {
  segment_ = index;
  const auto& s = plan_->tempo.Segments()[index];
  cx.Write(Entry(kRingTempo, DueMs(dueUs + cx.LatencyUs()), 0, uint32_t(s.tempo), Generation()));
  // The ring entry above is written in any case; the shared tempo block is updated only while
  // tracking is on.
  if (cx.tempo && cx.sw->TempoTracking.load())  // the program is not moving the shared cursor
    PublishTempoSegment(*cx.tempo,
                        {s.tempo, s.ticksPerSecond, s.ticksPerSecond / 30.0, int32_t(s.tick), s.startUs / 1000.0});
}

// Read anew at each use, so a changed end takes effect during playback.
int64_t SongPlayer::SongEndTick(const EngineContext& cx) const {
  return cx.track->MediaOnlyPlaying.load() ? cx.time->AudioEndTick.load() : cx.time->SongEnd.load();
}

// Reached when the end tick is due and again from EndNote. If the end is at tick 1920 and a note
// lasts until 2000, the first call only marks the end as pending, and the entry is written with
// the due time of tick 2000.
void SongPlayer::CheckSongEnd(const EngineContext& cx, int64_t dueUs) {
  if (songEndReported_) return;
  if (!active_.empty()) {  // passed the end: report once every note has ended
    songEndPending_ = true;
    return;
  }
  songEndPending_ = false;
  songEndReported_ = true;
  cx.Write(Entry(kRingSongEnd, DueMs(dueUs + cx.LatencyUs()), 0, 0, Generation()));
}

void SongPlayer::Positions(const EngineContext& cx, int64_t nowUs) {
  // The position stands at the start tick during the count-in and never falls below the newest
  // anchor's tick.
  int64_t pos = countIn_ ? plan_->startTick : std::max<int64_t>(TickAtTime(nowUs), anchors_.back().tick);
  cx.time->PlayPosition = int32_t(std::clamp<int64_t>(pos, 0, INT32_MAX));
  int interval = cx.time->UpdateInterval.load();
  if (interval <= 0) interval = 100;
  if (nowUs >= nextPositionUs_) {
    cx.Write(Entry(kRingPosition, 0, 0, uint32_t(pos), Generation()));
    // Counted from now rather than from the previous deadline, so a late tick is not followed by a
    // burst of catch-up entries.
    nextPositionUs_ = nowUs + int64_t(interval) * 1000;
  }
  // A one-shot request: once the heard tick reaches the bar, it is set to -1 and one extra
  // position entry is written. A negative value means that no bar is awaited.
  int32_t bar = cx.time->NextBarTick.load();
  // The window may set the next bar meanwhile: only the bar we saw is cleared.
  if (!countIn_ && bar >= 0 && HeardTickAt(nowUs, cx.LatencyUs()) >= bar &&
      cx.time->NextBarTick.compare_exchange(bar, -1))
    cx.Write(Entry(kRingPosition, 0, 0, uint32_t(pos), Generation()));
}

// ---- the tick ----

void SongPlayer::Advance(const EngineContext& cx, int64_t nowUs) {
  KF_ASSERT_THREAD(EngineTickRole());
  if (!playing_) return;
  // Time never runs backwards here, even if the caller's clock does.
  if (nowUs < lastNowUs_) nowUs = lastNowUs_;
  lastNowUs_ = nowUs;

  while (nextClick_ < clicks_.size() && clicks_[nextClick_].timeUs <= nowUs) {
    const Click& c = clicks_[nextClick_++];
    if (cx.out->Send(cx.ports, 1, c.bytes, 3, c.timeUs, nowUs)) {
      // Packs the three bytes with the status lowest: 0x99, 76, 127 becomes 0x7F4C99.
      uint32_t packed = c.bytes[0] | (c.bytes[1] << 8) | (c.bytes[2] << 16);
      bool off = (c.bytes[0] & 0xF0) == 0x80;
      cx.Write(Entry(kRingThruNote, DueMs(c.timeUs + cx.LatencyUs()), off ? 0x100 : 0, packed, Generation()));
    }
  }
  // Comes after the clicks and before the song loop, so events at the start tick play in the same
  // call that ends the count-in.
  if (countIn_ && nowUs >= anchors_.back().timeUs) {
    countIn_ = false;
    countInFlag_.store(false, std::memory_order_release);
  }

  if (!countIn_) {
    const auto& segs = plan_->tempo.Segments();
    // Each pass runs one step, and each step changes what the next pass sees: a cursor moves, a
    // note is removed, the segment advances or an end flag is set. One late call can thus catch up
    // on several loop rounds; the limit bounds the work of a single call.
    for (int guard = 0; guard < 10'000'000; ++guard) {
      int64_t loopTick = loopEnabled_ ? loopEnd_ : kNever;
      int64_t offTick = kNever;
      size_t off = 0;
      for (size_t i = 0; i < active_.size(); ++i)
        if (active_[i].endTick < offTick || (active_[i].endTick == offTick && active_[i].seq < active_[off].seq)) {
          offTick = active_[i].endTick;
          off = i;
        }
      int64_t segTick = size_t(segment_ + 1) < segs.size() ? segs[segment_ + 1].tick : kNever;
      int64_t evTick = kNever;
      int track = 0;
      for (int t = 1; t <= kTrackCount; ++t)
        if (cursor_[t] != kNilNode) {
          int64_t tk = Node(cursor_[t]).Tick();
          // Strictly less, so that the lower track keeps its turn when two events share a tick.
          if (tk < evTick) {
            evTick = tk;
            track = t;
          }
        }
      // Left out once reported or pending; otherwise the same past tick would be chosen on every
      // pass.
      int64_t endTick = songEndReported_ || songEndPending_ ? kNever : SongEndTick(cx);
      int64_t next = std::min({loopTick, offTick, segTick, evTick, endTick});
      if (next == kNever) break;
      int64_t due = DueOf(next);
      if (due > nowUs) break;
      // The order of these tests decides ties. With a loop end at 1920, a note ending there and an
      // event at 1920, the jump comes first: it ends the note itself and moves the cursor, so that
      // event is not played in this round.
      if (next == loopTick) LoopJump(cx, due, nowUs);
      else if (next == offTick) EndNote(cx, off, due, nowUs, true);
      else if (next == segTick) EnterSegment(cx, segment_ + 1, due);
      else if (next == evTick) PlayEvent(cx, track, due, nowUs);
      else CheckSongEnd(cx, due);
    }
  }
  Positions(cx, nowUs);
}

// Looks at the same candidates as Advance, so a new kind of step must be added in both places or
// it may run late. The result may lie in the past when work is overdue.
int64_t SongPlayer::NextDueUs(const EngineContext& cx) const {
  if (!playing_) return kNever;
  int64_t next = nextPositionUs_;
  if (nextClick_ < clicks_.size()) next = std::min(next, clicks_[nextClick_].timeUs);
  // The song's own ticks do not count yet; the last anchor's time is when the count-in ends.
  if (countIn_) return std::min(next, anchors_.back().timeUs);
  int64_t tick = loopEnabled_ ? loopEnd_ : kNever;
  for (const ActiveNote& a : active_) tick = std::min(tick, a.endTick);
  const auto& segs = plan_->tempo.Segments();
  if (size_t(segment_ + 1) < segs.size()) tick = std::min(tick, segs[segment_ + 1].tick);
  for (int t = 1; t <= kTrackCount; ++t)
    if (cursor_[t] != kNilNode) tick = std::min<int64_t>(tick, Node(cursor_[t]).Tick());
  if (!songEndReported_ && !songEndPending_) tick = std::min(tick, SongEndTick(cx));
  if (tick != kNever) next = std::min(next, DueOf(tick));
  return next;
}
