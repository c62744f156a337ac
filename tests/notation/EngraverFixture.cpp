/*
 * Feeds hand-written bars to a TEngraver, records the notation it draws and checks that the
 * notation is sound. SpellFixture hands the engine a RecordingWindow, whose Gather methods copy
 * the fixture into the engine's slot and irregular-beat tables and whose Draw methods turn each
 * finished group into a Spelled entry. Text renders those entries as a compact string, while
 * CheckInvariants tests them against the fixture. The tie check also reads SlotTiedFrom and
 * BarCarry from the engine, so run it before the same engine spells another bar.
 */
#include "EngraverFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {
void PutNote(TPitchNotes& events, uint8_t& low, uint8_t& high, const FixtureNote& note, int where) {
  for (int p : note.pitches) {
    if (p < 0 || p > 127) continue;
    events[p] = {EventHandle{NodeIndex(p + 1), uint32_t(where)}, note.tick, note.duration};
    low = std::min<uint8_t>(low, uint8_t(p));
    high = std::max<uint8_t>(high, uint8_t(p));
  }
}

// Picks the note value that one position of an n-position beat is written in: 1 gives 4, 2..3 give
// 8, 4..7 give 16, 8..15 give 32, 16..31 give 64, and more gives 128. For n = 5 the base is 16, so
// a plain quarter fills four positions.
int BaseCodeOf(int n) {
  int cls = n <= 1 ? 0 : n <= 3 ? 1 : n <= 7 ? 2 : n <= 15 ? 3 : n <= 31 ? 4 : 5;
  return 1 << (cls + 2);
}

// Strips the rest offset so that notes and rests share the same arithmetic. Code 65 counts as 128,
// which keeps the divisions by the result meaningful.
int PlainCode(int code) {
  int c = code >= kRestCode ? code - kRestCode : code;
  return c == 65 ? 128 : c;
}

// A written value in 192nds of a whole note (regular groups use codes 1..16).
int Value192(int code, int dots) {
  // Integer division: code 8 gives 24, with one dot 36, with two dots 42.
  int v = 192 / PlainCode(code);
  return dots == 0 ? v : dots == 1 ? v + v / 2 : v + v / 2 + v / 4;
}

// A written value in positions of an irregular beat whose position is `base`.
int ValuePositions(int code, int dots, int base) {
  // With base 16, a dotted eighth is 2 + 1 = 3 positions. A value shorter than the base truncates
  // to 0.
  int v = base / PlainCode(code);
  return dots == 0 ? v : dots == 1 ? v + v / 2 : v + v / 2 + v / 4;
}

bool IsRest(int code) { return code >= kRestCode; }
}  // namespace

void RecordingWindow::GatherBar(TEngraver& e) {
  ++gatherBarCalls;
  // Read before the next line overwrites it, so a test can see which subdivision the engine held
  // on entry.
  subdivisionSeen = e.BeatSubdivision;
  e.BeatSubdivision = bar.subdivision;
  for (const FixtureNote& note : bar.notes) {
    if (note.at < 0 || note.at >= kBarSlots) continue;
    // Notes sharing a slot form one chord, and the longest of them sets the slot's length.
    e.SlotLength[note.at] = std::max(e.SlotLength[note.at], note.length);
    PutNote(e.SlotEvents[note.at], e.SlotLowPitch[note.at], e.SlotHighPitch[note.at], note, note.at);
  }
  for (int s : bar.restMarkers)
    if (s >= 0 && s < kBarSlots) e.SlotRestMarker[s] = 1;
  for (const FixtureBeat& b : bar.irregular) {
    if (b.beat < 0 || b.beat >= kMaxBeats) continue;
    e.IrregularBeatFlag[e.StaffIndex][b.beat] = 1;
    // Clamped first, because a plain cast to a byte would wrap a count such as 256 to 0.
    e.IrregularBeatNotes[e.StaffIndex][b.beat] = uint8_t(std::clamp(b.n, 0, 255));
  }
}

void RecordingWindow::GatherBeat(TEngraver& e) {
  // The engine numbers beats from 1, the fixture from 0.
  int beat = e.IrregularGroup.beat - 1;
  for (const FixtureBeat& b : bar.irregular) {
    if (b.beat != beat) continue;
    TIrregularGroup& g = e.IrregularGroup;
    for (const FixtureNote& note : b.notes) {
      if (note.at < 0 || note.at >= kMaxPositions) continue;
      g.length[note.at] = std::max(g.length[note.at], note.length);
      PutNote(g.events[note.at], g.lowPitch[note.at], g.highPitch[note.at], note, note.at);
    }
    for (int p : b.restMarkers)
      if (p >= 0 && p < kMaxPositions) g.restMarker[p] = 1;
  }
}

void RecordingWindow::DrawGroup(TEngraver& e) {
  const TBeatGroup& g = e.CurrentGroup;
  Spelled s;
  s.start = g.slot[0];
  s.length = g.length;
  s.tuplet = g.tuplet;
  for (int i = 0; i < g.count && i < kGroupNotes; ++i) {
    SpelledItem item;
    item.at = g.slot[i];
    item.code = g.code[i];
    item.dots = g.dots[i];
    item.beam = g.beam[i] != 0;
    // A rest never continues anything, and the range test must come before the slot is used as an
    // index.
    item.continues = !IsRest(item.code) && item.at < kBarSlots && e.SlotTiedFrom[item.at] != kNotTied;
    s.items.push_back(item);
  }
  spelled.push_back(s);
}

void RecordingWindow::DrawColumns(TEngraver& e) {
  const TIrregularResult& r = e.IrregularResult;
  Spelled s;
  s.irregular = true;
  s.start = (e.IrregularGroup.beat - 1) * kSlotsPerBeat;
  s.length = kSlotsPerBeat;
  s.tuplet = r.tuplet;
  s.n = r.n;
  for (int k = 0; k < r.itemCount && k < kMaxPositions; ++k) {
    SpelledItem item;
    item.at = r.position[k];
    item.code = r.code[k];
    item.dots = r.dots[k];
    item.beam = r.beam[k] != 0;
    item.tiedToNext = r.tiedToNext[k] != 0;
    // Only the first item can continue a note from before the beat; ties inside the beat are
    // carried by tiedToNext.
    item.continues = k == 0 && !IsRest(item.code) && e.IrregularGroup.tiedFrom[0] != kNotTied;
    s.items.push_back(item);
  }
  spelled.push_back(s);
}

std::vector<Spelled> SpellFixture(TEngraver& engine, const BarFixture& bar, int beats) {
  RecordingWindow window;
  window.bar = bar;
  engine.SpellBar(window, true, beats, bar.subdivision);
  return window.spelled;
}

// Square brackets enclose regular groups and braces irregular ones. A leading ^ marks a continued
// note, b a beam and a trailing ~ a tie to the next item, so a beamed eighth triplet reads "[3: 8b
// 8b 8b]".
std::string Text(const std::vector<Spelled>& spelled) {
  std::ostringstream out;
  for (const Spelled& s : spelled) {
    out << (s.irregular ? '{' : '[');
    if (s.tuplet) out << s.tuplet << ':' << ' ';
    for (size_t i = 0; i < s.items.size(); ++i) {
      const SpelledItem& item = s.items[i];
      if (i) out << ' ';
      if (item.continues) out << '^';
      out << item.code << std::string(item.dots, '.');
      if (item.beam) out << 'b';
      if (item.tiedToNext) out << '~';
    }
    out << (s.irregular ? '}' : ']');
  }
  return out.str();
}

// Reports the first broken rule through ADD_FAILURE and returns false at once. Later checks rely
// on earlier ones, for example on the groups covering the bar in order without gaps.
bool CheckInvariants(const TEngraver& engine, const BarFixture& bar, const std::vector<Spelled>& spelled,
                     const InvariantOptions& o) {
  // Converts a slot to 192nds of a whole note. Slot 5 lies at 5 * 12 = 60 in straight time, but at
  // 48 + 16 = 64 when beats divide in three.
  auto realTime = [&](int slot) {
    return o.subdivision == 3 ? slot / 4 * 48 + slot % 4 * 16 : slot * 12;
  };
  // Points into bar.irregular; beats left null are treated as regular, and a later entry for the
  // same beat replaces an earlier one.
  const FixtureBeat* irregularOf[kMaxBeats] = {};
  for (const FixtureBeat& b : bar.irregular)
    if (b.beat >= 0 && b.beat < o.beats && b.n >= 1) irregularOf[b.beat] = &b;

  int pos = 0;
  for (const Spelled& g : spelled) {
    if (g.start != pos || g.length <= 0 || g.items.empty()) {
      ADD_FAILURE() << "groups do not tile the bar: a group starts at " << g.start << ", expected " << pos;
      return false;
    }
    for (const SpelledItem& item : g.items)
      if (item.beam && PlainCode(item.code) < 8) {
        ADD_FAILURE() << "a value longer than an eighth is beamed: " << item.code;
        return false;
      }
    if (g.irregular) {
      int base = BaseCodeOf(g.n);
      if (g.tuplet == 0) {
        if (g.items.size() != 1 || PlainCode(g.items[0].code) != 4 || g.items[0].dots != 0) {
          ADD_FAILURE() << "an irregular beat without a tuplet is not one quarter";
          return false;
        }
      } else {
        int at = 0;
        for (const SpelledItem& item : g.items) {
          if (item.at != at) {
            ADD_FAILURE() << "irregular item written at position " << at << " stands at " << item.at;
            return false;
          }
          // For n = 5 and base 16, a dotted eighth and an eighth advance by 3 and 2, reaching
          // exactly 5.
          at += ValuePositions(item.code, item.dots, base);
        }
        if (at != g.n) {
          ADD_FAILURE() << "irregular values add up to " << at << " positions of " << g.n;
          return false;
        }
      }
    } else {
      int t = 0;
      for (const SpelledItem& item : g.items) {
        // Only notes must stand at their written time; rests still advance t and so affect the
        // notes after them.
        if (!IsRest(item.code) && t != realTime(item.at) - realTime(g.start)) {
          ADD_FAILURE() << "note at slot " << item.at << " is written at the wrong time";
          return false;
        }
        int v = Value192(item.code, item.dots);
        // Three triplet values take the time of two: an eighth counts 24 * 2 / 3 = 16, and three
        // of them fill a beat of 48.
        t += g.tuplet == 3 ? v * 2 / 3 : v;
      }
      // A whole rest stands for a whole bar of any length.
      bool barRest = g.items.size() == 1 && g.items[0].code == 101 && g.length == o.beats * kSlotsPerBeat;
      if (t != g.length * 12 && !barRest) {
        ADD_FAILURE() << "written values (" << t << "/192) do not fill a group of " << g.length << " slots";
        return false;
      }
    }
    pos += g.length;
  }
  if (pos != o.beats * kSlotsPerBeat) {
    ADD_FAILURE() << "groups cover " << pos << " slots of " << o.beats * kSlotsPerBeat;
    return false;
  }

  // The group travels with the item because its tuplet is needed to work out the item's real
  // length. Both stay null when nothing matches.
  struct Found {
    const Spelled* group = nullptr;
    const SpelledItem* item = nullptr;
  };
  auto find = [&](bool irregular, int beat, int at) {
    for (const Spelled& g : spelled) {
      // Positions restart in every irregular beat, so the group's start selects the beat. Regular
      // slots are unique within the bar, and beat is ignored for them.
      if (g.irregular != irregular || (irregular && g.start != beat * kSlotsPerBeat)) continue;
      for (const SpelledItem& item : g.items)
        if (item.at == at && !IsRest(item.code)) return Found{&g, &item};
    }
    return Found{};
  };
  auto findItem = [&](bool irregular, int beat, int at) { return find(irregular, beat, at).item; };
  for (const FixtureNote& note : bar.notes) {
    int beat = note.at / kSlotsPerBeat;
    if (note.at >= o.beats * kSlotsPerBeat || irregularOf[beat]) continue;
    // In a beat divided in three the fourth slot has no time of its own: slot 3 would fall at 48,
    // the same as slot 4.
    if (o.subdivision == 3 && note.at % 4 == 3) continue;
    if (!findItem(false, 0, note.at)) {
      ADD_FAILURE() << "the onset at slot " << note.at << " is not drawn";
      return false;
    }
  }
  for (const FixtureBeat* b : irregularOf) {
    if (!b) continue;
    for (const FixtureNote& note : b->notes)
      if (note.at < b->n && !findItem(true, b->beat, note.at)) {
        ADD_FAILURE() << "the onset at position " << note.at << " of beat " << b->beat + 1 << " is not drawn";
        return false;
      }
  }

  if (!o.checkTiedLengths) return true;
  for (const FixtureNote& note : bar.notes) {
    // The sounding length is cut at the next onset or rest marker. A note at slot 0 with length 8
    // ends at slot 4 if another starts there, so 48 is expected.
    int end = note.at + note.length;
    for (int s = note.at + 1; s < o.beats * kSlotsPerBeat; ++s) {
      bool onset = std::any_of(bar.notes.begin(), bar.notes.end(), [&](const FixtureNote& m) { return m.at == s; }) ||
                   std::count(bar.restMarkers.begin(), bar.restMarkers.end(), s) > 0;
      if (onset) {
        end = std::min(end, s);
        break;
      }
    }
    // Lengths in real time (192nds of a whole note), so that triplet groups
    // compare too.
    int piece = note.at, total = 0;
    // Follows the tie chain and adds up its written pieces. Each next piece lies at a later slot
    // than the current one, so the walk ends.
    for (;;) {
      Found f = find(false, 0, piece);
      if (!f.item) break;
      int v = Value192(f.item->code, f.item->dots);
      total += f.group->tuplet == 3 ? v * 2 / 3 : v;
      int next = -1;
      for (int t = piece + 1; t < kBarSlots && next < 0; ++t)
        if (engine.SlotTiedFrom[t] == piece && findItem(false, 0, t)) next = t;
      if (next < 0) break;
      piece = next;
    }
    const TCarry& carry = engine.BarCarry[engine.StaffIndex];
    int barEnd = o.beats * kSlotsPerBeat;
    // A note held over the barline leaves its remainder in the carry, which counts only if it
    // originates from the last piece reached. Measuring from barEnd converts those slots to real
    // time: 4 slots add 48.
    if (carry.length > 0 && carry.origin == piece) total += realTime(barEnd + carry.length) - realTime(barEnd);
    int expected = realTime(end) - realTime(note.at);
    if (total != expected) {
      ADD_FAILURE() << "the note at slot " << note.at << " is written as " << total << "/192 of " << expected;
      return false;
    }
  }
  return true;
}
