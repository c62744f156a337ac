/*
 * Turns the engraver's current group or irregular beat into LilyPond text by appending to one
 * string, so calls must come in score order. Group and Columns work out beam ends, tuplet brackets
 * and pitches, then pass the items to Item, which writes value, tie and beam marks. Key must
 * precede the notes it governs, since Pitches spells with the stored key. The other shared state
 * is lastNoteEnd_, an offset that lets a later note add a tie to the one already written.
 */
#include "LilyWriter.h"

#include "notation/NotationSpelling.h"

#include <algorithm>
#include <numeric>

namespace {
std::string Duration(int code, int dots) {
  int c = code >= kRestCode ? code - kRestCode : code;
  if (c == 65) c = 128;
  return std::to_string(c) + std::string(dots, '.');
}

// Beam runs: "[" on the first item of two or more consecutive beamed items,
// "]" on the last.
template <typename Beamed>
void BeamMarks(int count, Beamed beamed, bool* starts, bool* ends) {
  // A lone beamed item gets no mark: beamed 1,1,0,1 gives "[" on item 0, "]" on item 1 and nothing
  // on item 3.
  for (int i = 0; i < count; ++i) {
    bool b = beamed(i);
    bool prev = i > 0 && beamed(i - 1);
    bool next = i + 1 < count && beamed(i + 1);
    starts[i] = b && !prev && next;
    ends[i] = b && prev && !next;
  }
}
}  // namespace

std::string LilyWriter::Pitches(const TPitchNotes& events) const {
  std::string out;
  int count = 0;
  for (int pitch = 0; pitch < kShownPitches; ++pitch) {
    if (!events[size_t(pitch)].IsNote()) continue;
    if (count++) out += ' ';
    // Letter 6, alter -1, octave 4 gives "bes"; letter 3, alter 1, octave 6 gives "fis''".
    const TSpelledPitch sp = SpellPitch(pitch, 0, key_, minor_);
    out += "cdefgab"[sp.letter];
    out += sp.alter > 1 ? "isis" : sp.alter > 0 ? "is" : sp.alter < 0 ? "es" : "";
    const int marks = sp.octave - 4;  // MIDI 48..59 is the octave without marks
    out += marks > 0 ? std::string(size_t(marks), '\'') : std::string(size_t(-marks), ',');
  }
  if (count == 0) return "";
  return count == 1 ? out : "<" + out + ">";
}

void LilyWriter::Key(int key, bool minor) {
  key = key < -7 ? -7 : key > 7 ? 7 : key;
  // keyWritten_ makes the first call write even C major, which equals the initial fields.
  if (keyWritten_ && key == key_ && minor == minor_) return;
  static const char* const kMajor[15] = {"ces", "ges", "des", "aes", "ees", "bes", "f", "c",
                                         "g",   "d",   "a",   "e",   "b",   "fis", "cis"};
  static const char* const kMinor[15] = {"aes", "ees", "bes", "f", "c", "g", "d", "a",
                                         "e",   "b",   "fis", "cis", "gis", "dis", "ais"};
  key_ = key;
  minor_ = minor;
  keyWritten_ = true;
  // Key -3 picks entry 4: "ees" in major, "c" in minor.
  text_ += std::string("\\key ") + (minor ? kMinor[key_ + 7] : kMajor[key_ + 7]) + (minor ? " \\minor\n  " : " \\major\n  ");
}

void LilyWriter::Skip(int numerator, int denominator) {
  // 6/8 becomes s1*3/4; the floor of 1 avoids dividing by zero for 0/0.
  const int g = std::max(1, std::gcd(numerator, denominator));
  numerator /= g;
  denominator /= g;
  text_ += "s1*" + std::to_string(numerator) + "/" + std::to_string(denominator) + " ";
  // Forgetting the last note keeps a tie from reaching back across the skipped bar.
  lastNoteEnd_ = std::string::npos;
}

void LilyWriter::Item(const std::string& body, int code, int dots, bool rest, bool beamStart, bool beamEnd,
                      bool tieIn, bool tieOut) {
  // Must run before the body is appended. The "~" lands right after the earlier note's value,
  // ahead of its beam mark: "c'8] " becomes "c'8~] ".
  if (tieIn && lastNoteEnd_ != std::string::npos) text_.insert(lastNoteEnd_, "~");
  text_ += body + Duration(code, dots);
  if (!rest) lastNoteEnd_ = text_.size();
  if (tieOut) text_ += '~';
  if (beamStart) text_ += '[';
  if (beamEnd) text_ += ']';
  text_ += ' ';
}

void LilyWriter::Group(const TEngraver& e) {
  const TBeatGroup& g = e.CurrentGroup;
  bool starts[kGroupNotes] = {}, ends[kGroupNotes] = {};
  BeamMarks(g.count, [&](int i) { return g.beam[i] != 0; }, starts, ends);
  if (g.tuplet) text_ += "\\tuplet " + std::to_string(g.tuplet) + "/2 { ";
  for (int i = 0; i < g.count && i < kGroupNotes; ++i) {
    int slot = std::min<int>(g.slot[i], kBarSlots - 1);
    // A slot without notes yields an empty string and is written as a rest even under a note code.
    std::string pitches = g.code[i] < kRestCode ? Pitches(e.SlotEvents[slot]) : "";
    bool rest = pitches.empty();
    if (g.code[i] == kWholeRestCode) {
      // The whole rest of an empty bar: a bar rest of the bar's length.
      text_ += g.length >= 16 ? "R1 " : g.length == 12 ? "R2. " : g.length == 8 ? "R2 " : "R4 ";
      continue;
    }
    // Ties are written only from the receiving note, hence tieOut is false.
    Item(rest ? "r" : pitches, g.code[i], g.dots[i], rest, starts[i], ends[i],
         !rest && e.SlotTiedFrom[slot] != kNotTied, false);
  }
  if (g.tuplet) text_ += "} ";
}

void LilyWriter::Columns(const TEngraver& e) {
  const TIrregularResult& r = e.IrregularResult;
  const TIrregularGroup& g = e.IrregularGroup;
  bool starts[kMaxPositions] = {}, ends[kMaxPositions] = {};
  BeamMarks(r.itemCount, [&](int i) { return r.beam[i] != 0; }, starts, ends);
  int base = 1 << (g.beamClass + 2);
  // n a power of two divides the beat evenly: plain values, no tuplet.
  bool tuplet = TupletNeedsBracket(r.tuplet);
  // beamClass 1 gives base 8, so a triplet reads 3/2; beamClass 2 gives 16, so a quintuplet reads
  // 5/4.
  if (tuplet) text_ += "\\tuplet " + std::to_string(r.tuplet) + "/" + std::to_string(base / 4) + " { ";
  // The piece a tied note starts with carries the events; later pieces of
  // the same note repeat them.
  std::string held;
  for (int k = 0; k < r.itemCount && k < kMaxPositions; ++k) {
    int position = std::min<int>(r.position[k], kMaxPositions - 1);
    bool restCode = r.code[k] >= kRestCode;
    std::string pitches = restCode ? "" : Pitches(g.events[position]);
    if (!restCode && pitches.empty()) pitches = held;
    bool rest = pitches.empty();
    // Only the first item can tie back to an earlier beat; ties inside the beat go out through
    // tiedToNext.
    bool tieIn = k == 0 && !rest && g.tiedFrom[0] != kNotTied;
    Item(rest ? "r" : pitches, r.code[k], r.dots[k], rest, starts[k], ends[k], tieIn, !rest && r.tiedToNext[k]);
    // Cleared when the tie ends, so a later empty position becomes a rest instead of repeating the
    // old note.
    held = r.tiedToNext[k] ? pitches : "";
  }
  if (tuplet) text_ += "} ";
}

void LilyWriter::Time(int numerator, int denominator) {
  text_ += "\\time " + std::to_string(numerator) + "/" + std::to_string(denominator) + "\n  ";
}

// "%" starts a LilyPond comment, so the line break is needed or the next bar would be swallowed.
void LilyWriter::EndBar(int barNumber) { text_ += "| % " + std::to_string(barNumber) + "\n  "; }
