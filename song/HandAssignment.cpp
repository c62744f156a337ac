/*
 * Splits a piano track's chords between two hands by carrying each hand's position forward through
 * the song. SplitTrackIntoHands gathers note-ons into a THandChord, AssignHands fills in its Hands
 * array, and the result goes back into the status bytes of the notes. LeftHand and RightHand are
 * shared state that each chord both reads and moves, so chords must arrive in time order, with
 * ResetHands called before a new run.
 */
#include "song/HandAssignment.h"

#include <algorithm>
#include <cstdlib>

#include "platform/engine/EngineBlocks.h"
#include "platform/engine/EventNode.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"
#include "song/Transport.h"

THandState LeftHand;
THandState RightHand;
int32_t HandSpanSetting = 16;

namespace {
constexpr int kLeft = 0;
constexpr int kRight = 1;
// Serves both as the cap on a stored duration and, in BothReach, as a difference so large that the
// other side wins.
constexpr int32_t kMaxChordDuration = 32767;
constexpr int kSecondPassSpan = 16;
constexpr uint8_t kLeftHandStatus = 0x97;  // note-on, channel 8; + 1 for the right hand

bool NoneYet(uint8_t note) { return note == 0 || note == 127; }
// The comparison is strict: a chord starting exactly where the hand's last note ends finds the
// hand free.
bool Busy(const THandState& hand, const THandChord& c) { return c.start < hand.lastEnd; }

// The state one assignment works with.
struct Assignment {
  THandChord& c;
  int span = 0;  // HandSpan of the chord
  bool leftBusy = false, rightBusy = false;
  int32_t length = 0;

  bool InChord(int note) const { return c.Durations[note] > 0; }
  // Long means more than half the chord's length: with length 120, a duration of 61 is long and 60
  // is not. The 64-bit product keeps the doubling from overflowing.
  bool Long(int note) const { return 2 * int64_t(c.Durations[note]) > length; }

  // The right hand would have to cover everything from the chord's lowest note up to the highest
  // context note, plus the top note it still holds when busy. Lowest 60 with context 72 needs 12,
  // which a span of 16 allows.
  bool RightReaches() const {
    int lo = c.Lowest, hi = c.HighContext;
    if (rightBusy && RightHand.high != 0) {
      lo = std::min<int>(lo, RightHand.high);
      hi = std::max<int>(hi, RightHand.high);
    }
    return span >= hi - lo;
  }
  bool LeftReaches() const {
    int lo = c.LowContext;
    if (leftBusy && LeftHand.low != 0) lo = std::min<int>(lo, LeftHand.low);
    return span >= c.Highest - lo;
  }

  void All(int hand) {
    for (int n = 0; n < 128; ++n)
      if (InChord(n)) c.Hands[n] = uint8_t(hand);
  }

  // The whole chord to the hand whose position suits it better.
  void OneHand() {
    // g and h measure how far the chord lies from the right and left hand; the smaller wins and a
    // tie goes left. After a reset, chord 62..65 gives g = 60 - 62 = -2 and h = 65 - 48 = 17, so
    // the right hand is chosen.
    int g = RightHand.high > 53 ? RightHand.low - c.Lowest : RightHand.low + (264 - 4 * LeftHand.high) / 12 - c.Lowest;
    int h = LeftHand.low < 67 ? c.Highest - LeftHand.high : c.Highest + (4 * LeftHand.low - 216) / 12 - LeftHand.high;
    int hand = g < h ? kRight : kLeft;
    bool reaches = hand == kRight ? RightReaches() : LeftReaches();
    bool otherReaches = hand == kRight ? LeftReaches() : RightReaches();
    if (!reaches && otherReaches) hand = 1 - hand;
    All(hand);
  }

  // Note by note with span s. False when a note is out of both hands' reach
  // in the first pass (the split starts again with the wider span); in the
  // second pass such notes go by their pitch and `resetHands` is set.
  bool NoteByNote(int s, bool secondPass, bool& resetHands) {
    int chordSpan = c.Highest - c.Lowest;
    int leftRef = Long(c.Lowest) ? c.LowContext : c.Lowest;
    int rightRef = Long(c.Highest) ? c.HighContext : c.Highest;
    if (c.NoteCount >= 3 && c.NoteCount <= 4 && c.Highest < 72 && c.Highest + 2 < RightHand.low && !leftBusy &&
        chordSpan < 12 && LeftReaches() && leftRef == c.Lowest) {
      All(kLeft);
      return true;
    }
    if (c.NoteCount >= 2 && c.NoteCount <= 4 && c.Lowest > 65 && c.Lowest > LeftHand.high + 2 && !rightBusy &&
        chordSpan <= 14 && RightReaches() && rightRef == c.Highest) {
      All(kRight);
      return true;
    }
    bool wentRight = false;
    for (int i = c.Lowest; i <= c.Highest; ++i) {
      if (!InChord(i)) continue;
      bool isLong = Long(i);
      // e is the stretch down to the left hand's lowest note, h the stretch up to the right hand's
      // highest. A long note is measured against the context, because it may still sound when the
      // following notes begin.
      int e = i - (isLong ? c.LowContext : c.Lowest);
      if (leftBusy && LeftHand.low < c.LowContext) e = i - LeftHand.low;
      int h = (isLong ? c.HighContext : c.Highest) - i;
      if (rightBusy && RightHand.high > c.HighContext) h = RightHand.high - i;
      bool leftOk = e <= s, rightOk = h <= s;
      int hand;
      if (leftOk && !rightOk) {
        hand = kLeft;
      } else if (rightOk && !leftOk) {
        hand = kRight;
      } else if (!leftOk && !rightOk) {
        // Entries already written to Hands need no undoing: the second pass assigns every chord
        // note again.
        if (!secondPass) return false;
        hand = i > 59 ? kRight : kLeft;
        resetHands = true;
      } else if (wentRight) {
        // Notes are visited upward, so once BothReach has chosen the right hand, higher notes
        // within reach of both stay with it.
        hand = kRight;
      } else {
        hand = BothReach(i, e, h);
        if (hand == kRight) wentRight = true;
      }
      c.Hands[i] = uint8_t(hand);
    }
    return true;
  }

  // Tests run from strongest to weakest: a note inside a hand's current position first, then one
  // at least 4 semitones inside it with a wider stretch, then durations, then the nearer edge.
  int BothReach(int i, int e, int h) const {
    if (LeftHand.high >= i && e <= 12) return kLeft;
    if (i >= RightHand.low && h <= 11) return kRight;
    if (LeftHand.high >= i + 4 && e <= span) return kLeft;
    if (i >= RightHand.low + 4 && h < span) return kRight;
    if ((e <= 12 && h <= 12) || e == h) {
      int32_t d = c.Durations[i];
      // The note joins the outer note whose duration is closer to its own, ties going right: 60
      // against a top of 60 and a bottom of 240 gives 0 and 180, so right. An outer note would
      // match itself perfectly, so it gets the maximum when the context extends beyond it.
      int32_t toHigh = i == c.Highest && c.Highest != c.HighContext ? kMaxChordDuration
                                                                    : std::abs(d - c.Durations[c.Highest]);
      int32_t toLow = i == c.Lowest && c.Lowest != c.LowContext ? kMaxChordDuration
                                                                : std::abs(d - c.Durations[c.Lowest]);
      return toHigh <= toLow ? kRight : kLeft;
    }
    return h < e ? kRight : kLeft;
  }
};

void MoveHand(THandState& hand, int which, const THandChord& c) {
  int lo = 128, hi = -1;
  for (int n = 1; n < 128; ++n) {
    if (c.Durations[n] <= 0 || c.Hands[n] != which) continue;
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  }
  if (hi < 0) return;  // this hand got no notes
  // Must be computed before lastEnd is updated below. A hand whose notes end less than 20 units
  // after the chord starts takes the new position outright; otherwise its range only widens. For a
  // start of 120, lastEnd 130 is stale and 140 is not.
  bool stale = hand.lastEnd < c.start + 20;
  if (lo < hand.low || stale) hand.low = uint8_t(lo);
  if (hi > hand.high || stale) hand.high = uint8_t(hi);
  hand.active = 1;
  hand.lastStart = std::max(hand.lastStart, c.start);
  for (int n = 1; n < 128; ++n)
    if (c.Durations[n] > 0 && c.Hands[n] == which) hand.lastEnd = std::max(hand.lastEnd, c.start + c.Durations[n]);
}
}  // namespace

void ResetHands() {
  LeftHand = THandState{-1, -1, 48, 48, 0};
  RightHand = THandState{-1, -1, 60, 60, 0};
}

void ResetHandAssignmentState() {
  HandSpanSetting = 16;
  ResetHands();
}

int32_t HandSpanFor(int noteCount) {
  if (noteCount >= 5) return 11;
  if (noteCount == 4) return 14;
  return HandSpanSetting;
}

void AssignHands(THandChord& c) {
  c.LowContext = NoneYet(c.LowContext) ? c.Lowest : std::min(c.LowContext, c.Lowest);
  c.HighContext = NoneYet(c.HighContext) ? c.Highest : std::max(c.HighContext, c.Highest);
  int count = 0;
  for (int n = 0; n < 128; ++n)
    if (c.Durations[n] > 0) ++count;
  c.NoteCount = uint8_t(std::min(count, 255));
  if (count == 0) return;

  Assignment a{c};
  a.span = HandSpanFor(count);
  a.leftBusy = Busy(LeftHand, c);
  a.rightBusy = Busy(RightHand, c);
  a.length = c.end - c.start;

  int chordSpan = c.Highest - c.Lowest;
  bool leftReaches = a.LeftReaches(), rightReaches = a.RightReaches();
  bool split;
  // A chord stays in one hand only if some hand reaches it, it spans at most 11 semitones, and its
  // top lies more than the span below RightHand.high. With span 16 and RightHand.high 60, a top
  // note of 43 qualifies and 44 is split.
  if (!leftReaches && !rightReaches) split = true;
  else if (c.Lowest > LeftHand.low + a.span && chordSpan > 11) split = true;
  else split = c.Highest + a.span >= RightHand.high || chordSpan > 11;

  bool resetHands = false;
  if (!split) a.OneHand();
  else if (!a.NoteByNote(a.span, false, resetHands)) a.NoteByNote(kSecondPassSpan, true, resetHands);
  // Comes before MoveHand, so the new positions start from the defaults instead of the abandoned
  // ones.
  if (resetHands) ResetHands();

  if (!Busy(LeftHand, c)) LeftHand.active = 0;
  if (!Busy(RightHand, c)) RightHand.active = 0;
  MoveHand(LeftHand, kLeft, c);
  MoveHand(RightHand, kRight, c);
}

void SplitTrackIntoHands(int32_t fromTick, int32_t toTick, int track) {
  if (track < 1 || track > kTrackCount) return;
  if (Switches && Switches->Playing) return;
  if (TrackVars->TrackEventCount[track] <= 0 || TrackFirst[track] == kNilNode) return;
  if (HasHandChannels(track)) return;

  int32_t resolution = std::max<int32_t>(TempoVars->Resolution, 1);
  // An eighth of a quarter note in ticks: resolution 480 gives 60. The floating-point division
  // matters, since integer division would drop the fraction of resolution / 120.
  int32_t window = int32_t(RoundEven(static_cast<long double>(resolution) / 120 * 15));
  NodeIndex last = TrackLast[track];
  // Stops at the track's last node without following its link.
  auto next = [last](NodeIndex n) { return n == last ? kNilNode : Node(n).next; };
  auto isNoteOn = [](NodeIndex n) { return (Node(n).status & 0xF0) == 0x90; };

  ResetHands();
  bool changed = false;
  NodeIndex cursor = TrackFirst[track];
  TrackCursor[track] = cursor;
  while (cursor != kNilNode) {
    while (cursor != kNilNode && !isNoteOn(cursor)) cursor = next(cursor);
    if (cursor == kNilNode) break;

    THandChord chord;
    std::array<NodeIndex, 128> noteEvent{};
    int32_t firstTick = Node(cursor).Tick();
    int32_t lastJoined = firstTick;
    int32_t endTick = firstTick;
    NodeIndex e = cursor;
    for (; e != kNilNode; e = next(e)) {
      const TEventNode& n = Node(e);
      // The window is measured from the last joined note, not the first, so chords can chain: with
      // a window of 60, notes at 0, 50 and 100 form one chord.
      if (n.Tick() > lastJoined + window) break;  // the next chord begins here
      if (!isNoteOn(e)) continue;
      lastJoined = n.Tick();
      endTick = std::max(endTick, n.Tick() + int32_t(n.word));
      uint8_t note = n.Data1 & 0x7F;
      // A joined note is in the chord even when its duration rounds to 0.
      chord.Durations[note] = std::clamp(TicksToHundredTwentieths(n.word), 1, kMaxChordDuration);
      chord.Lowest = std::min(chord.Lowest, note);
      chord.Highest = std::max(chord.Highest, note);
      noteEvent[note] = e;
    }
    cursor = e;
    // Looks ahead at notes starting no later than the chord's end. They only widen the context;
    // cursor stays at e, so they are still grouped into chords of their own.
    for (NodeIndex x = e; x != kNilNode && Node(x).Tick() <= endTick; x = next(x)) {
      if (!isNoteOn(x)) continue;
      uint8_t note = Node(x).Data1 & 0x7F;
      chord.LowContext = NoneYet(chord.LowContext) ? note : std::min(chord.LowContext, note);
      chord.HighContext = NoneYet(chord.HighContext) ? note : std::max(chord.HighContext, note);
    }
    chord.start = TicksToHundredTwentieths(firstTick);
    chord.end = TicksToHundredTwentieths(endTick);
    AssignHands(chord);
    for (int note = 0; note < 128; ++note) {
      NodeIndex n = noteEvent[note];
      if (n == kNilNode) continue;
      int32_t tick = Node(n).Tick();
      // The range limits only the rewriting. Earlier chords were still assigned, so the hands are
      // already in position when fromTick is reached.
      if (tick >= fromTick && tick <= toTick) {
        Node(n).status = uint8_t(kLeftHandStatus + chord.Hands[note]);
        changed = true;
      }
    }
  }
  if (changed) ++SongChangeCount;
}
