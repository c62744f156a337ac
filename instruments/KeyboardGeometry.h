// Geometry of the three on-screen keyboards: the strip (TPIANO), the big
// keyboard (TBIGPIANO) and the resizable keyboard (TBigSizeablePiano).
//
// Pure functions and small state records, no Qt Widgets: the windows in
// instruments/ui read them to paint and to hit-test, and the pictures are
// drawn from the same offset tables, so picture and markers cannot disagree.
// Rectangles are half-open: left <= x < right, top <= y < bottom.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

struct KeyRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const KeyRect&) const = default;
};

inline constexpr int kNoteCount = 128;
// x offsets of the 12 pitch classes inside a strip octave of 98 pixels.
inline constexpr std::array<int, 12> kStripPitchOffsets = {0, 9, 14, 23, 28, 42, 51, 56, 65, 70, 79, 84};
inline constexpr std::array<int, 7> kWhitePitchClasses = {0, 2, 4, 5, 7, 9, 11};
inline constexpr int kStripOctaveWidth = 98;
inline constexpr int kStripWhiteWidth = 14;
inline constexpr int kStripBlackTop = 13;  // above this y the black keys win

bool IsWhiteKey(int note);

// RGB colours as 0xRRGGBB.
inline constexpr uint32_t kKeyOnColour = 0x0000FF;          // blue
inline constexpr uint32_t kKeyOutOfRangeColour = 0x00FF00;  // green
inline constexpr uint32_t kRedKeyColour = 0xFF0000;         // notes of channel 8

// ---- the strip ----
// The 8 x 8 marker of strip position i (0..127, counted from the lowest shown note).
KeyRect StripMarkerRect(int i);
// The note under a point of the strip, 0..127.
int StripKeyAtPoint(int x, int y, int lowest);

// Where a note is shown on a keyboard: its key, the marker and whether it
// lies outside the shown range (drawn in the out-of-range colour).
struct KeyPlacement {
  int key = 0;
  KeyRect marker;
  bool outOfRange = false;
};

// The strip's state: shown range, size and the colour of every note.
class StripKeyboardModel {
public:
  static constexpr int kBuiltInWidth = 295, kBuiltInHeight = 26;
  static constexpr int kMaxWidth = 1078, kMaxHeight = 38;

  StripKeyboardModel();
  int Lowest() const { return lowest_; }
  int Highest() const { return highest_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Clamped to 20..1078; wider than 784 shows from note 12, wider than 882
  // from note 0 (never raised again). Returns the width set.
  int SetWidth(int width);
  int SetHeight(int height);  // at most 38, at least 1
  // Lights (velocity >= 1, in `colour`) or clears a note; nullopt for notes
  // outside 0..127 or notes that fold onto no shown key (the strip is narrower
  // than an octave).
  std::optional<KeyPlacement> SetKey(int note, int velocity, uint32_t colour = kKeyOnColour);
  std::optional<KeyPlacement> Placement(int note) const;
  uint32_t Colour(int note) const { return note >= 0 && note < kNoteCount ? colours_[size_t(note)] : 0; }
  void ClearKeys() { colours_.fill(0); }
  int KeyAtPoint(int x, int y) const { return StripKeyAtPoint(x, y, lowest_); }

private:
  int lowest_ = 24, highest_ = 59, width_ = kBuiltInWidth, height_ = kBuiltInHeight;
  std::array<uint32_t, kNoteCount> colours_{};
};

// ---- the big keyboard (notes 12..119 on a 1024 x 192 picture) ----
inline constexpr int kBigLowest = 12, kBigHighest = 119;
inline constexpr int kBigWidth = 1024, kBigHeight = 192;
inline constexpr std::array<int, 12> kBigPitchOffsets = {1, 19, 30, 48, 60, 89, 105, 118, 136, 148, 166, 177};
inline constexpr int kBigOctaveWidth = 205;
inline constexpr int kBigSmallLeftX = 2, kBigSmallRightX = 871;
inline constexpr int kBigLargeTop = 24;  // the large keys start below the small rows
// Empty for notes outside 12..119.
KeyRect BigMarkerRect(int note);
// The key rectangle drawn in the picture (the marker lies inside it).
KeyRect BigKeyRect(int note);

class BigKeyboardModel {
public:
  BigKeyboardModel() = default;
  int Width() const { return width_; }
  int Height() const { return height_; }
  int SetWidth(int width);    // 20..1024
  int SetHeight(int height);  // at most 192, at least 1
  // Notes outside 12..119 are ignored (nullopt).
  std::optional<KeyPlacement> SetKey(int note, int velocity, uint32_t colour = kKeyOnColour);
  uint32_t Colour(int note) const { return note >= 0 && note < kNoteCount ? colours_[size_t(note)] : 0; }
  void ClearKeys() { colours_.fill(0); }
  int KeyAtPoint(int x, int y) const { return StripKeyAtPoint(x, y, kBigLowest); }

private:
  int width_ = StripKeyboardModel::kBuiltInWidth, height_ = StripKeyboardModel::kBuiltInHeight;
  std::array<uint32_t, kNoteCount> colours_{};
};

// ---- the resizable keyboard ----
// Colours for ColourByEventNumber, index 1..9 (0 unused).
inline constexpr std::array<uint32_t, 10> kEventNumberColours = {0,        0x000080, 0x808000, 0xFF00FF, 0x0000FF,
                                                                 0xFFA08F, 0x800000, 0x808080, 0x00FF00, 0xFF0000};
inline constexpr uint32_t kOutOfScaleColour = 0xFFFF00;  // yellow
inline constexpr int kSizeableMargin = 40;

// The chosen lowest key and octave count of the options record (the range
// variant picks the pair), with the range checks applied: 5 or 6 octaves
// start at 36, 7 at 24; octaves 1 .. max(1, (120 - lowest) div 12).
struct SizeableRange {
  int lowest = 24, octaves = 8;
};
SizeableRange ChosenSizeableRange(int variant, const std::array<uint8_t, 2>& lowestKeys,
                                  const std::array<uint8_t, 2>& octaveCounts);

struct SizeableLayout {
  int lowest = 24, octaves = 8, keys = 0, aboveLast = 0;
  int pixelsPerOctave = 0, height = 0, width = 0;
  KeyRect keyboard;  // empty when the frame is too narrow to hold a key
  std::array<KeyRect, kNoteCount> key{}, dot{};
  int H(int units) const;  // round(pixels per octave x units / 210)
  int V(int units) const;  // round(height x units / 160)
  bool Shown(int note) const { return keys > 0 && note >= lowest && note < aboveLast; }
};
// Lays the keys out in a frame. A frame of 80 pixels or narrower has no room
// for a key: the layout is empty (nothing is drawn, nothing divided by).
SizeableLayout LayoutSizeableKeyboard(int frameWidth, int frameHeight, int lowest, int octaves);

// 0 none, 1 the tonic, 2 another tone of the major scale.
int ScaleMarkOfNote(int note, int tonicPitchClass);
bool IsOutsideMajorScale(int note, int tonicPitchClass);

struct SizeableOptions {
  bool colourByEventNumber = false;
  bool markOutOfScaleKeys = false;
  bool showScaleMarks = false;
  int tonicPitchClass = 0;
  uint32_t noteColour = kKeyOnColour;  // the current note colour
};

// Lit flags and colours of the resizable keyboard over a layout.
class SizeableKeyboardModel {
public:
  void SetLayout(const SizeableLayout& layout) { layout_ = layout; }
  const SizeableLayout& Layout() const { return layout_; }
  SizeableOptions& Opts() { return opts_; }
  const SizeableOptions& Opts() const { return opts_; }
  // One note message: statuses 0x80..0x9F only (else nullopt). The note is
  // folded into 0..127 and then into the shown keys; returns the key whose
  // dot changed (nullopt when the layout shows no key).
  std::optional<int> NoteEvent(int status, int number, int velocity, int note);
  bool Lit(int key) const { return key >= 0 && key < kNoteCount && lit_[size_t(key)]; }
  uint32_t Colour(int key) const { return key >= 0 && key < kNoteCount ? colours_[size_t(key)] : 0; }
  void ClearKeys() { lit_.fill(false); }
  // The key that shows a note (after folding); nullopt when none is shown.
  std::optional<int> ShownKey(int note) const;

private:
  SizeableLayout layout_ = LayoutSizeableKeyboard(0, 0, 24, 8);
  SizeableOptions opts_;
  std::array<bool, kNoteCount> lit_{};
  std::array<uint32_t, kNoteCount> colours_{};
};
