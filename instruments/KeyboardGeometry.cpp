/*
 * Turns note numbers into pixel rectangles and pixel points back into notes for three on-screen
 * keyboards, and keeps the colour of each lit note. The strip and the resizable keyboard show a
 * limited range, so a note outside it is folded by whole octaves onto a key that is shown, while
 * the big keyboard refuses notes beyond its fixed range. All the octave arithmetic counts from a
 * C, which is why lowest keys have to be multiples of 12. The resizable keyboard needs a layout
 * computed first, and its model then folds and colours notes against that layout.
 */
#include "instruments/KeyboardGeometry.h"

#include <algorithm>
#include <cmath>

#include "shared/Rounding.h"

bool IsWhiteKey(int note) {
  // The second modulo keeps negative notes in 0..11: for -1, C++ gives -1 % 12 = -1, and adding 12
  // makes it 11, a white key.
  const int p = ((note % 12) + 12) % 12;
  return std::find(kWhitePitchClasses.begin(), kWhitePitchClasses.end(), p) != kWhitePitchClasses.end();
}

// ---- the strip ----

KeyRect StripMarkerRect(int i) {
  const bool white = IsWhiteKey(i);
  // The position counts from the lowest shown note, so its pitch class is right only because the
  // strip starts on a C. Position 61 is black in octave 5: 5 * 98 + 9 + 2 = 501.
  const int x = (white ? 1 : 0) + (i / 12) * kStripOctaveWidth + kStripPitchOffsets[size_t(i % 12)] + 2;
  const int y = white ? 14 : 2;
  return {x, y, x + 8, y + 8};
}

int StripKeyAtPoint(int x, int y, int lowest) {
  x = std::max(x, 0);
  const int c = x % kStripOctaveWidth;
  // The white key is found first from its 14-pixel column, and a black key replaces it in the
  // upper part. With lowest 24, the point (110, 5) gives c = 12, so white 0 becomes black 1 and
  // the note is 1 + 12 + 24 = 37.
  int pitch = kWhitePitchClasses[size_t(std::min(c / kStripWhiteWidth, 6))];
  if (y < kStripBlackTop) {
    if (c >= 9 && c <= 20) pitch = 1;
    else if (c >= 23 && c <= 34) pitch = 3;
    else if (c >= 51 && c <= 62) pitch = 6;
    else if (c >= 65 && c <= 76) pitch = 8;
    else if (c >= 79 && c <= 90) pitch = 10;
  }
  return std::clamp(pitch + (x / kStripOctaveWidth) * 12 + lowest, 0, 127);
}

// Width 295 probes x = 292, which is pitch 11 in the third octave, so the highest note becomes 11
// + 24 + 24 = 59.
StripKeyboardModel::StripKeyboardModel() { SetWidth(kBuiltInWidth); }

int StripKeyboardModel::SetWidth(int width) {
  width = std::min(width, kMaxWidth);
  if (width > 784) lowest_ = std::min(lowest_, 12);
  if (width > 882) lowest_ = 0;
  width = std::max(width, 20);
  width_ = width;
  // Has to follow the changes to lowest_, because KeyAtPoint counts from it. The probe sits 3
  // pixels inside the right edge.
  highest_ = KeyAtPoint(width - 3, 0);
  return width_;
}

int StripKeyboardModel::SetHeight(int height) {
  height_ = std::clamp(height, 1, kMaxHeight);
  return height_;
}

std::optional<KeyPlacement> StripKeyboardModel::Placement(int n) const {
  if (n < 0 || n >= kNoteCount) return std::nullopt;
  KeyPlacement p;
  p.key = n;
  if (n < lowest_) {
    // Folds up by whole octaves, so the pitch class is kept. With lowest 24, note 23 goes to 35,
    // and note 12, exactly one octave below, goes to 36 rather than 24.
    p.key = n + ((lowest_ - n) / 12) * 12 + 12;
    p.outOfRange = true;
  } else if (n > highest_) {
    // The mirror of the case above: with highest 59, note 60 goes to 48 and note 71 to 47.
    p.key = n - ((n - highest_) / 12) * 12 - 12;
    p.outOfRange = true;
  }
  // A strip narrower than an octave has keys the folding cannot reach.
  if (p.key < lowest_ || p.key > highest_) return std::nullopt;
  p.marker = StripMarkerRect(p.key - lowest_);
  return p;
}

std::optional<KeyPlacement> StripKeyboardModel::SetKey(int note, int velocity, uint32_t colour) {
  if (note < 0 || note >= kNoteCount) return std::nullopt;
  // The colour is kept under the note itself, not the key it folds onto, and 0 stands for unlit.
  // It is stored even when Placement then finds no key to show.
  colours_[size_t(note)] = velocity >= 1 ? colour : 0;
  return Placement(note);
}

// ---- the big keyboard ----

namespace {
// Left x of a note of the small rows (12..35 and 96..119): + 11 from a white
// key to a white key, + 8 from a white key to a black one, + 3 after a black key.
int SmallKeyX(int note) {
  // Each small row is walked from its own first C. Note 14 adds 8 for the step to the black key
  // and 3 after it, so it lies at 2 + 11 = 13.
  const int first = note < 36 ? 12 : 96;
  int x = note < 36 ? kBigSmallLeftX : kBigSmallRightX;
  for (int n = first; n < note; ++n) {
    if (!IsWhiteKey(n)) x += 3;
    else x += IsWhiteKey(n + 1) ? 11 : 8;
  }
  return x;
}
bool SmallRow(int note) { return note < 36 || note > 95; }
}  // namespace

KeyRect BigMarkerRect(int note) {
  if (note < kBigLowest || note > kBigHighest) return {};
  const bool white = IsWhiteKey(note);
  if (SmallRow(note)) {
    const int x = SmallKeyX(note);
    return white ? KeyRect{x, 11, x + 8, 18} : KeyRect{x, 2, x + 3, 8};
  }
  // The large keys begin at note 36, so note 60 is in octave 2 and its marker starts at 1 + 2 *
  // 205 = 411.
  const int x = kBigPitchOffsets[size_t(note % 12)] + kBigOctaveWidth * ((note - 36) / 12);
  return white ? KeyRect{x, 118, x + 24, 176} : KeyRect{x, 33, x + 20, 91};
}

KeyRect BigKeyRect(int note) {
  if (note < kBigLowest || note > kBigHighest) return {};
  const bool white = IsWhiteKey(note);
  if (SmallRow(note)) {
    const int x = SmallKeyX(note);
    return white ? KeyRect{x - 1, 0, x + 10, 21} : KeyRect{x - 1, 0, x + 4, 10};
  }
  const int base = kBigOctaveWidth * ((note - 36) / 12);
  const int p = note % 12;
  if (!white) {
    const int x = base + kBigPitchOffsets[size_t(p)];
    return {x - 2, kBigLargeTop, x + 22, 96};
  }
  // A white key reaches the next white key's edge.
  const int next = p == 11 ? kBigOctaveWidth + kBigPitchOffsets[0] : kBigPitchOffsets[size_t(p + (p == 4 ? 1 : 2))];
  return {base + kBigPitchOffsets[size_t(p)] - 1, kBigLargeTop, base + next - 1, 184};
}

int BigKeyboardModel::SetWidth(int width) {
  width_ = std::clamp(width, 20, kBigWidth);
  return width_;
}

int BigKeyboardModel::SetHeight(int height) {
  height_ = std::clamp(height, 1, kBigHeight);
  return height_;
}

std::optional<KeyPlacement> BigKeyboardModel::SetKey(int note, int velocity, uint32_t colour) {
  // Checked before the array access, so a negative note never becomes an index.
  if (note < kBigLowest || note > kBigHighest) return std::nullopt;
  colours_[size_t(note)] = velocity >= 1 ? colour : 0;
  return KeyPlacement{note, BigMarkerRect(note), false};
}

// ---- the resizable keyboard ----

SizeableRange ChosenSizeableRange(int variant, const std::array<uint8_t, 2>& lowestKeys,
                                  const std::array<uint8_t, 2>& octaveCounts) {
  // Variant 0 takes the second pair and every other variant the first.
  const size_t i = variant == 0 ? 1 : 0;
  SizeableRange r{std::clamp<int>(lowestKeys[i], 0, 108), octaveCounts[i]};
  if (r.octaves == 5 || r.octaves == 6) r.lowest = 36;
  else if (r.octaves == 7) r.lowest = 24;
  // The picture starts at a C: a lowest key inside an octave (a damaged file)
  // would draw keys that are not the notes they light.
  r.lowest -= r.lowest % 12;
  // Limits the octaves after the lowest key is settled, so that the keys end at note 119 or below.
  // A stored 41 with 8 octaves becomes 36, which leaves (120 - 36) / 12 = 7.
  r.octaves = std::clamp(r.octaves, 1, std::max(1, (120 - r.lowest) / 12));
  return r;
}

// An octave is 210 units wide, which makes each of its seven white keys 30 units.
int SizeableLayout::H(int units) const { return int(RoundEven(pixelsPerOctave * units / 210.0)); }
int SizeableLayout::V(int units) const { return int(RoundEven(height * units / 160.0)); }

SizeableLayout LayoutSizeableKeyboard(int frameWidth, int frameHeight, int lowest, int octaves) {
  SizeableLayout l;
  l.lowest = lowest;
  l.octaves = std::max(octaves, 1);
  l.width = frameWidth;
  l.height = std::max(frameHeight, 0);
  // Whole-pixel division, so a frame with fewer spare pixels than octaves also gives 0. The early
  // return leaves keys at 0, which makes Shown false for every note.
  l.pixelsPerOctave = (frameWidth - 2 * kSizeableMargin) / l.octaves;
  if (l.pixelsPerOctave <= 0 || l.height <= 0) {
    l.pixelsPerOctave = 0;
    l.aboveLast = lowest;
    return l;
  }
  l.keys = l.octaves * 12;
  l.aboveLast = std::min(lowest + l.keys, kNoteCount);
  l.keyboard = {kSizeableMargin, 0, frameWidth - kSizeableMargin, l.height};
  const int w30 = l.H(30), w12 = l.H(12), w2 = l.H(2);
  for (int i = 0; i < l.keys; ++i) {
    const int pc = i % 12;
    const auto at = std::find(kWhitePitchClasses.begin(), kWhitePitchClasses.end(), pc);
    if (at == kWhitePitchClasses.end()) continue;
    const int w = int(at - kWhitePitchClasses.begin()) + (i / 12) * 7;
    const int left = kSizeableMargin + w30 * w;
    const int note = lowest + i;
    if (note >= kNoteCount) break;
    l.key[size_t(note)] = {left, 0, left + w30, l.height};
    l.dot[size_t(note)] = {left + w2, l.V(90), left + w30 - w2, l.height - l.V(2)};
    const int m = w % 7;
    // Only the white keys with a black key to their right place one, so the third and seventh of
    // an octave are left out. The black key is centred on the shared edge: at 210 pixels per
    // octave the first white key covers 40..70 and the black one 58..82.
    if ((m == 0 || m == 1 || m == 3 || m == 4 || m == 5) && note + 1 < kNoteCount && i + 1 < l.keys) {
      const KeyRect k{left + w30 - w12, 0, left + w30 + w12, l.V(88)};
      l.key[size_t(note + 1)] = k;
      l.dot[size_t(note + 1)] = {k.left + w2, k.top + l.V(6), k.right - w2, k.bottom - l.V(2)};
    }
  }
  return l;
}

int ScaleMarkOfNote(int note, int tonicPitchClass) {
  // Semitones above the tonic, brought into 0..11. Note 60 with tonic 7 gives 77 % 12 = 5, a scale
  // tone.
  const int r = ((note - tonicPitchClass + 24) % 12 + 12) % 12;
  if (r == 0) return 1;
  return (r == 2 || r == 4 || r == 5 || r == 7 || r == 9 || r == 11) ? 2 : 0;
}

bool IsOutsideMajorScale(int note, int tonicPitchClass) { return ScaleMarkOfNote(note, tonicPitchClass) == 0; }

std::optional<int> SizeableKeyboardModel::ShownKey(int note) const {
  const SizeableLayout& l = layout_;
  if (l.keys <= 0) return std::nullopt;
  while (note > 127) note -= 12;
  while (note < 0) note += 12;
  const int last = l.aboveLast - 1;
  if (note > last) note -= ((note - last) / 12) * 12 + 12;
  else if (note < l.lowest) note += ((l.lowest - note) / 12) * 12 + 12;
  // On a one-octave board the octave step can overshoot by one octave.
  while (note > last) note -= 12;
  while (note < l.lowest) note += 12;
  if (!l.Shown(note)) return std::nullopt;
  return note;
}

std::optional<int> SizeableKeyboardModel::NoteEvent(int status, int number, int velocity, int note) {
  if (status < 0x80 || status > 0x9F) return std::nullopt;
  const std::optional<int> key = ShownKey(note);
  if (!key) return std::nullopt;
  const size_t k = size_t(*key);
  // A cleared key keeps its old colour in colours_, so whether it is lit has to be read from lit_.
  if (velocity <= 0) {
    lit_[k] = false;
    return key;
  }
  // The event number's last digit picks the colour, and 0 is raised to 1 because entry 0 is
  // unused: 13 takes entry 3 and 20 takes entry 1.
  uint32_t colour = opts_.colourByEventNumber ? kEventNumberColours[size_t(std::max(((number % 10) + 10) % 10, 1))]
                                              : opts_.noteColour;
  // Comes last, so it overrides both colour sources. Testing the folded key is enough, since
  // folding keeps the pitch class.
  if (opts_.markOutOfScaleKeys && IsOutsideMajorScale(*key, opts_.tonicPitchClass)) colour = kOutOfScaleColour;
  lit_[k] = true;
  colours_[k] = colour;
  return key;
}
