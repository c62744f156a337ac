// Horizontal spacing of a bar: the columns of an irregular beat
// (LayoutBarSpacing) and the 16 slots of a bar (ComputeBarSlotLayout), in
// percent of the bar, and the unit conversions they use.
//
// A device is described by value (TNotationDevice) in logical pixels, so the
// model needs no painter. Sizes in hundredths of an inch or in points at zoom
// 100 become pixels through the device. Every divisor (beat width, column
// count, device resolution, bar width) may be 0: the result is then the
// fixed layout, never a division by zero.
#pragma once
#include <array>
#include <cstdint>

#include "notation/EngraverRecords.h"

enum TDeviceKind : uint8_t { kDeviceScreen = 0, kDevicePrinter = 1, kDevicePreview = 2 };

struct TNotationDevice {
  TDeviceKind kind = kDeviceScreen;
  int pixelsPerInchX = 96;  // logical pixels; 0 = no device
  int pixelsPerInchY = 96;
  int width = 640;          // the device's width in pixels (HORZRES)
  int height = 480;         // VERTRES
  int previewPixelsPerInch = 0;  // used instead of the device's while a preview is open (0 = none)
  // The screen staff's size in pixels (the music face's em) when known: the
  // spacing pass's sizes follow it, zoom and short window alike, in place of
  // the zoom alone (0: the zoom alone, as on the printer).
  double staffPixels = 0;
};
// The staff's size over the one the device gives at zoom 100 (1 when the
// device has no staff size or is no screen).
double StaffScale(const TNotationDevice& device);

// Round(inches x pixels per inch).
int InchesToPixelsX(const TNotationDevice& device, double inches);
int InchesToPixelsY(const TNotationDevice& device, double inches);

using TBeatPercents = std::array<uint8_t, kMaxBeats>;  // per beat 1..4 (index 0..3)

// Column kinds of a beat or slot.
enum TColumnKind : uint8_t {
  kColumnEmpty = 0, kColumnNote = 1, kColumnNoteAccidental = 2, kColumnRest = 3,
  kColumnGrace = 4, kColumnGraceAccidental = 5,
};

inline constexpr int kBeatLayoutColumns = 32;

// One irregular beat's facts, filled by the drawing of the beat.
struct TBeatLayout {
  TNotationDevice device;
  std::array<uint8_t, 64> kind{};  // TColumnKind per column
  int32_t windowValue = 0;
  int32_t widthPixels = 0;          // W
  uint8_t columnCount = 0;          // n, 1..32 (more is cut to 32)
  uint8_t beat = 1;                 // k, 1..4
  struct Column {
    uint8_t dots = 0;
    uint8_t displacedRight = 0;
    uint8_t flagHookUp = 0;
    uint8_t displacedLeft = 0;      // the column's kind, 0 when none
  };
  std::array<Column, kBeatLayoutColumns> columns{};
  uint8_t barBeats = 4;
};

// Minimum column, accidental room, room per dot, grace head, grace accidental
// (hundredths of an inch).
inline constexpr std::array<int, 5> kColumnSizes{12, 10, 8, 8, 6};

// Measuring (final false): raises beatWidth of the layout's beat to what its
// columns need plus a quarter of that for room; measuring the same beat again
// (the other staff, a repaint) never raises it further. Final: writes the x
// of each column in percent of the bar into x (n entries) within the beat's
// start and width. Returns the beat's start in percent of the bar (0 for a
// beat outside 1..4 or no columns; nothing written then).
int LayoutBarSpacing(const TBeatLayout& layout, TBeatPercents& beatStart, TBeatPercents& beatWidth,
                     std::array<double, kMaxPositions>& x, bool final);

// ---- bar slot layout ----

// The x of each slot in percent of the bar without the spacing layout.
inline constexpr std::array<uint8_t, kBarSlots> kDefaultSlotPercent{5, 10, 15, 20, 30, 35, 40, 45,
                                                                    55, 60, 65, 70, 80, 85, 90, 95};

struct TBarSlotLayout {
  TNotationDevice device;
  bool hasDevice = true;             // false: the fixed table
  std::array<uint8_t, kBarSlots> kind{};       // TColumnKind
  std::array<uint8_t, kBarSlots> position{};   // result, percent of the bar
  int32_t barWidthPixels = 0;
  uint8_t beats = 4;                 // 1..4; other values keep the fixed table
  uint8_t maxColumnsPerBeat = 0;     // kept for the drawing, not read here
  uint8_t lineBeatsShown = 0;
  struct Slot {
    uint8_t dotted = 0;
    uint8_t flagHookUp = 0;
    uint8_t displacedRight = 0;
    uint8_t displacedLeft = 0;       // the slot's kind, 0 when none
  };
  std::array<Slot, kBarSlots> slotFacts{};
};

// Sizes in points at zoom 100.
struct TLayoutSizes {
  int lead = 0, endRoom = 12, note = 12, accidental = 8, rest = 12, flagHook = 8, displacedHead = 8,
      displacedHeadLeft = 8, dot = 5, grace = 8, graceAccidental = 6;
};

// Points at a zoom percent in the device's pixels: on the printer
// Round(size x ppi div 72 x zoom / 100); on the screen and in the preview
// Round(width / 640 x Round(size x ppi div 96 x zoom / 100)). A screen with
// its staff size takes StaffScale for the zoom.
int PointsToPixels(const TNotationDevice& device, int points, int zoomPercent);
// Trunc of the point halfway between a and b.
int Midpoint(int a, int b);

// Fills layout.position and rewrites beatStart / beatWidth (which hold the
// measured beat widths on entry: a beat of width 0 was not measured).
void ComputeBarSlotLayout(TBarSlotLayout& layout, int zoomPercent, TBeatPercents& beatStart,
                          TBeatPercents& beatWidth);

// The slot positions the drawing of a group reads, per spacing pass.
struct TSlotPositions {
  std::array<uint8_t, kBarSlots> working = kDefaultSlotPercent;
  std::array<uint8_t, kBarSlots> lastBar = kDefaultSlotPercent;  // origin of ties from the previous bar
};
// Start of the pass: the bar's layout becomes the working positions.
void BeginSpacingPass(TSlotPositions& positions, const TBarSlotLayout& layout);
// End of the pass: lastBar := working; working := the fixed table.
void EndSpacingPass(TSlotPositions& positions);

// ---- the irregular beats of a spaced bar ----

using TBeatLayouts = std::array<std::array<TBeatLayout, kMaxBeats>, 2>;  // [staff 0 upper, 1 lower][beat]
struct TIrregularColumns {
  std::array<std::array<std::array<double, kMaxPositions>, kMaxBeats>, 2> x{};  // percent of the bar
  std::array<std::array<bool, kMaxBeats>, 2> laidOut{};
};
// After the bar layout: the columns of every irregular beat (irregular[staff]
// [beat] not 0, a layout with columns) of the shown staves, in the start and
// width the bar layout gave the beat. Where both staves are shown and have
// the same column count in a beat, the lower staff takes the upper staff's
// columns, so the two line up.
void LayoutIrregularBeats(TBeatLayouts& layouts, const std::array<std::array<uint8_t, kMaxBeats>, 2>& irregular,
                          bool upper, bool lower, int beats, const TNotationDevice& device,
                          const TBeatPercents& beatStart, const TBeatPercents& beatWidth, TIrregularColumns& out);
