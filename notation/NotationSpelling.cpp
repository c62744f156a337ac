#include "notation/NotationSpelling.h"

#include <algorithm>

#include "notation/NotationPitch.h"
#include "platform/engine/EventNode.h"
#include "song/ChordCodes.h"
#include "song/MusicalTime.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

namespace {

int CutPitch(int pitch) { return std::clamp(pitch, 0, 127); }
int CutKey(int key) { return std::clamp(key, -7, 7); }

bool IsBlackKey(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

template <size_t N>
bool AmongFirst(const std::array<int, N>& order, int count, int pc) {
  for (int i = 0; i < count && i < int(N); ++i)
    if (order[size_t(i)] == pc) return true;
  return false;
}

// Diatonic degree (0 = C .. 6 = B) of a pitch class spelled in a direction.
int SpelledDegree(int pc, int direction) {
  switch (pc) {
    case 0: return 0;
    case 1: return direction < 0 ? 1 : 0;
    case 2: return 1;
    case 3: return direction > 0 ? 1 : 2;
    case 4: return 2;
    case 5: return 3;
    case 6: return direction < 0 ? 4 : 3;
    case 7: return 4;
    case 8: return direction > 0 ? 4 : 5;
    case 9: return 5;
    case 10: return direction > 0 ? 5 : 6;
    default: return 6;
  }
}

}  // namespace

int DefaultAccidental(int pitch, int key) {
  switch (ModPositive(pitch, 12)) {
    case 1:
    case 6: return key < 0 ? -1 : 1;
    case 3:
    case 8:
    case 10: return key > 0 ? 1 : -1;
    default: return 0;
  }
}

int AccidentalOfPitch(int pitch, uint16_t chordCode, int key) {
  pitch = CutPitch(pitch);
  return chordCode != 0 ? ChromaticNoteSpelling(pitch, chordCode) : DefaultAccidental(pitch, key);
}

int PitchToStaffStep(int pitch, uint16_t chordCode, int key) {
  pitch = CutPitch(pitch);
  const int degree = SpelledDegree(pitch % 12, AccidentalOfPitch(pitch, chordCode, key));
  return (pitch / 12) * 7 + degree - 37;
}

int KeySignatureAlters(int pitch, int key) {
  const int pc = ModPositive(pitch, 12);
  key = CutKey(key);
  if (!IsBlackKey(pc)) return 0;
  if (key < 0 && AmongFirst(kFlatOrder, -key, pc)) return -1;
  if (key > 0 && AmongFirst(kSharpOrder, key, pc)) return 1;
  return 0;
}

bool IsNaturalInKey(int pitch, int key) {
  const int pc = ModPositive(pitch, 12);
  key = CutKey(key);
  if (IsBlackKey(pc)) return false;
  if (key > 0) return !AmongFirst(kWhitesRaisedBySharpKeys, key, pc);
  if (key < 0) return !AmongFirst(kWhitesLoweredByFlatKeys, -key, pc);
  return true;
}

int StaffStepToPitch(int stepFromMiddleC) {
  static constexpr int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
  const int s = std::clamp(stepFromMiddleC, -1000, 1000) + 35;
  if (s < 0) return 0;
  return std::min(127, 12 * (s / 7) + kWhite[s % 7]);
}

int OffsetToPitch(int semitonesFromMiddleC) {
  return CutPitch(60 + std::clamp(semitonesFromMiddleC, -1000, 1000));
}

std::string PitchNameWithOctave(int pitch, uint16_t chordCode, int key) {
  pitch = CutPitch(pitch);
  const int direction = AccidentalOfPitch(pitch, chordCode, key);
  const char* name = "C ";
  switch (pitch % 12) {
    case 0: name = "C "; break;
    case 1: name = direction < 0 ? "Db" : "C#"; break;
    case 2: name = "D "; break;
    case 3: name = direction > 0 ? "D#" : "Eb"; break;
    case 4: name = "E "; break;
    case 5: name = "F "; break;
    case 6: name = direction < 0 ? "Gb" : "F#"; break;
    case 7: name = "G "; break;
    case 8: name = direction > 0 ? "G#" : "Ab"; break;
    case 9: name = "A "; break;
    case 10: name = direction > 0 ? "A#" : "Bb"; break;
    default: name = "B "; break;
  }
  std::string text = name + std::to_string(pitch / 12);
  text.resize(4, ' ');
  return text;
}

// ---- chord text ----

namespace {
int32_t LimitedBeat(int32_t tick) {
  return std::clamp<int32_t>(TickToBeatIndex(std::max<int32_t>(0, tick)), 0, kBeatChordCount - 1);
}
}  // namespace

void FillChordRun(TChordRun& run, int32_t firstTick, int32_t lineStartTick) {
  run.fill(0);
  const int32_t firstBeat = LimitedBeat(firstTick);
  const int32_t lineBeat = LimitedBeat(lineStartTick);
  uint16_t inForce = 0;
  for (int32_t b = firstBeat; b >= 0; --b)
    if (BeatChords[size_t(b)] != 0) {
      inForce = BeatChords[size_t(b)];
      break;
    }
  for (int32_t r = firstBeat - lineBeat; r <= kChordRunBeats + kChordRunFirstBeat - 1; ++r) {
    const int32_t b = lineBeat + r;
    if (b >= 0 && b < kBeatChordCount && BeatChords[size_t(b)] != 0) inForce = BeatChords[size_t(b)];
    if (r >= kChordRunFirstBeat) run[size_t(r - kChordRunFirstBeat)] = int16_t(inForce);
  }
}

std::string ChordSymbolText(int32_t beatIndex, int notationTranspose) {
  if (beatIndex < 0 || beatIndex >= kBeatChordCount) return {};
  uint16_t code = BeatChords[size_t(beatIndex)];
  if (code == 0) return {};
  if (notationTranspose != 0) code = TransposeChord(code, notationTranspose, KeySignature);
  return ChordName(code);
}

int32_t FindEventAtTick(int track, int32_t tick) {
  if (track < 1 || track > kTrackCount) return 0;
  int32_t index = 0;
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode; n = Node(n).next, ++index)
    if (Node(n).Tick() >= tick) return index;
  return index;
}

int HighestPitchInBar(int track, int32_t beatIndex, int notationTranspose) {
  if (track < 1 || track > kTrackCount || beatIndex < 0) return 0;
  const int32_t from = FindEventAtTick(track, std::max<int32_t>(0, BeatIndexToTick(beatIndex) - 15));
  const int32_t to = FindEventAtTick(track, BeatIndexToTick(beatIndex + 1));
  int highest = 0;
  int32_t index = 0;
  for (NodeIndex n = TrackFirst[size_t(track)]; n != kNilNode && index < to; n = Node(n).next, ++index) {
    if (index < from) continue;
    const TEventNode& e = Node(n);
    if ((e.status & 0xF0) != 0x90 || e.Data2 == 0) continue;
    const int shown = TransposeForNotation(e.Data1, notationTranspose);
    if (shown >= 1 && shown <= 127) highest = std::max(highest, shown);
  }
  return highest;
}
