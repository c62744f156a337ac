// Column spacing of irregular beats and the slot layout of a bar.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "notation/Engraver.h"
#include "notation/NoteSpacing.h"

namespace {

TBeatLayout Beat(int k, int n, int widthPixels, uint8_t kind = kColumnNote) {
  TBeatLayout b;
  b.beat = uint8_t(k);
  b.columnCount = uint8_t(n);
  b.widthPixels = widthPixels;
  for (int i = 0; i < n && i < int(b.kind.size()); ++i) b.kind[size_t(i)] = kind;
  return b;
}

TBarSlotLayout Bar(int beats, int widthPixels) {
  TBarSlotLayout bar;
  bar.device.width = 640;  // screen factor 1
  bar.beats = uint8_t(beats);
  bar.barWidthPixels = widthPixels;
  return bar;
}

}  // namespace

// At 100 ppi and a beat of 100 px, x hundredths of an inch are x percent of the beat.
TEST(BeatSpacing, MeasuringAddsItsRoomOnceAndKeepsTheLargest) {
  TBeatLayout b = Beat(4, 1, 100);
  b.device.pixelsPerInchX = 100;
  b.columns[0].dots = 5;  // last beat: room 8 after it; note 12; five dots 40: pos 60
  TBeatPercents start{0, 25, 50, 75}, width{};
  std::array<double, kMaxPositions> x{};
  x.fill(-1);
  EXPECT_EQ(LayoutBarSpacing(b, start, width, x, false), 75);
  EXPECT_EQ(width[3], 19);  // 15 + Round(15 x 0.25)
  EXPECT_EQ(x[0], -1);      // measuring places nothing
  // The other staff and every repaint measure again: no growth.
  for (int i = 0; i < 5; ++i) LayoutBarSpacing(b, start, width, x, false);
  EXPECT_EQ(width[3], 19);
  // A wider beat on the other staff raises it to its own need; a narrower one does not lower it.
  b.columns[0].dots = 6;  // pos 68: 17 + 4
  LayoutBarSpacing(b, start, width, x, false);
  EXPECT_EQ(width[3], 21);
  b.columns[0].dots = 0;
  LayoutBarSpacing(b, start, width, x, false);
  EXPECT_EQ(width[3], 21);
  EXPECT_EQ(width[0] + width[1] + width[2], 0);
  EXPECT_EQ(start, (TBeatPercents{0, 25, 50, 75}));
}

TEST(BeatSpacing, FinalLayoutSpreadsTheRestIntoTheFirstColumn) {
  TBeatLayout b = Beat(2, 2, 100);
  b.device.pixelsPerInchX = 100;
  TBeatPercents start{0, 25, 50, 75}, width{0, 25, 25, 25};
  std::array<double, kMaxPositions> x{};
  ASSERT_EQ(LayoutBarSpacing(b, start, width, x, true), 25);
  // lead Round(25 / 5 x 4) = 20; the second column keeps its share (100 - 24) / 3;
  // the first takes everything else up to the room reserved after the beat.
  EXPECT_DOUBLE_EQ(x[0], 25 + 20 * 0.25);
  EXPECT_NEAR(x[1], 25 + (96 - 76.0 / 3) * 0.25, 1e-9);
}

TEST(BeatSpacing, DegenerateBeatsDivideByNothing) {
  TBeatPercents start{0, 25, 50, 75}, width{10, 10, 10, 10};
  std::array<double, kMaxPositions> x{};
  const struct { int k, n, w, ppi; } kCases[] = {{1, 0, 100, 96}, {0, 3, 100, 96}, {5, 3, 100, 96},
                                                 {2, 3, 0, 96},   {2, 200, 50, 96}, {2, 3, 100, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.k << " " << c.n << " " << c.w << " " << c.ppi);
    TBeatLayout b = Beat(c.k, std::min(c.n, 255), c.w);
    b.device.pixelsPerInchX = c.ppi;
    for (bool final : {false, true}) {
      const int s = LayoutBarSpacing(b, start, width, x, final);
      EXPECT_GE(s, 0);
      EXPECT_LE(s, 100);
      for (double v : x) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(SlotLayout, WithoutTheLayoutTheFixedTable) {
  EXPECT_EQ(kDefaultSlotPercent, TEngraver::DefaultSlotPercent);
  for (bool hasDevice : {false, true}) {
    TBarSlotLayout bar = Bar(hasDevice ? 0 : 4, 400);
    bar.hasDevice = hasDevice;
    bar.kind[0] = kColumnNoteAccidental;
    TBeatPercents start{0, 25, 50, 75}, width{};
    ComputeBarSlotLayout(bar, 100, start, width);
    EXPECT_EQ(bar.position, kDefaultSlotPercent);
    EXPECT_EQ(start, (TBeatPercents{0, 25, 50, 75}));
  }
}

std::array<int, 3> Gaps(const TBarSlotLayout& bar, int step) {
  return {bar.position[size_t(step)] - bar.position[0], bar.position[size_t(2 * step)] - bar.position[size_t(step)],
          bar.position[size_t(3 * step)] - bar.position[size_t(2 * step)]};
}

TEST(SlotLayout, FourQuartersAreEvenlySpaced) {
  TBarSlotLayout bar = Bar(4, 400);
  for (int s : {0, 4, 8, 12}) bar.kind[size_t(s)] = kColumnNote;
  TBeatPercents start{0, 25, 50, 75}, width{};
  ComputeBarSlotLayout(bar, 100, start, width);
  // 12 px per note and per empty slot (the spare width, at most a note each), 12 px end room.
  const std::array<int, kBarSlots> expected{6, 12, 18, 24, 29, 35, 41, 47, 53, 59, 65, 71, 76, 82, 88, 94};
  for (int i = 0; i < kBarSlots; ++i) EXPECT_EQ(bar.position[size_t(i)], expected[size_t(i)]) << i;
  for (int gap : Gaps(bar, 4)) EXPECT_NEAR(gap, 23.5, 0.5);
  EXPECT_EQ(start, (TBeatPercents{0, 26, 50, 73}));
  EXPECT_EQ(width, (TBeatPercents{26, 24, 23, 27}));
  EXPECT_EQ(std::accumulate(width.begin(), width.end(), 0), 100);
}

TEST(SlotLayout, RoomGoesWhereItIsNeeded) {
  TBarSlotLayout plain = Bar(4, 400);
  for (int s : {0, 3, 4, 8, 12}) plain.kind[size_t(s)] = kColumnNote;
  TBeatPercents start{0, 25, 50, 75}, width{};
  ComputeBarSlotLayout(plain, 100, start, width);

  TBarSlotLayout sharp = plain;
  sharp.kind[4] = kColumnNoteAccidental;
  start = {0, 25, 50, 75};
  width = {};
  ComputeBarSlotLayout(sharp, 100, start, width);
  EXPECT_GT(sharp.position[4] - sharp.position[3], plain.position[4] - plain.position[3]);

  // A beat measured at half the bar gets its width; the others shrink.
  TBarSlotLayout measured = plain;
  start = {0, 25, 50, 75};
  width = {0, 50, 0, 0};
  ComputeBarSlotLayout(measured, 100, start, width);
  EXPECT_GT(measured.position[8] - measured.position[4], 40);
  EXPECT_LT(measured.position[4] - measured.position[0], plain.position[4] - plain.position[0]);
  EXPECT_GT(width[1], 40);

  // Zoom scales the fixed sizes: at 1000 % the notes alone overfill the bar and
  // no spare width is handed out, so the empty slots collapse.
  TBarSlotLayout zoomed = plain;
  start = {0, 25, 50, 75};
  width = {};
  ComputeBarSlotLayout(zoomed, 1000, start, width);
  EXPECT_EQ(zoomed.position[1], zoomed.position[0]);
  EXPECT_LE(zoomed.position[15], 100);
}

TEST(SlotLayout, AThreeBeatBarUsesThreeQuartersOfTheWidth) {
  for (int beats : {1, 2, 3}) {
    SCOPED_TRACE(beats);
    TBarSlotLayout bar = Bar(beats, 300);
    for (int b = 0; b < beats; ++b) bar.kind[size_t(4 * b)] = kColumnNote;
    TBeatPercents start{0, 25, 50, 75}, width{};
    ComputeBarSlotLayout(bar, 100, start, width);
    const int e = beats * 25;
    const int last = beats * 4 - 1;
    EXPECT_LT(bar.position[size_t(last)], e);
    EXPECT_GE(bar.position[size_t(last)], e - 6);
    for (int i = 1; i <= last; ++i) EXPECT_GT(bar.position[size_t(i)], bar.position[size_t(i - 1)]);
  }
}

TEST(SlotLayout, PointsToPixelsByDevice) {
  TNotationDevice screen{kDeviceScreen, 96, 96, 1280, 1024, 0};
  TNotationDevice printer{kDevicePrinter, 600, 600, 4800, 6600, 0};
  EXPECT_EQ(PointsToPixels(screen, 12, 100), 24);   // 12 x 96 div 96, x 1280 / 640
  EXPECT_EQ(PointsToPixels(screen, 5, 50), 4);      // Round(2.5) = 2, x 2
  EXPECT_EQ(PointsToPixels(printer, 12, 100), 100);
  EXPECT_EQ(PointsToPixels(printer, 5, 10), 4);     // 41 x 0.1 = 4.1
  TNotationDevice preview = screen;
  preview.kind = kDevicePreview;
  preview.previewPixelsPerInch = 48;
  EXPECT_EQ(PointsToPixels(preview, 12, 100), 12);
  EXPECT_EQ(InchesToPixelsX(preview, 1), 48);
  EXPECT_EQ(Midpoint(24, 29), 26);
  EXPECT_EQ(Midpoint(-3, 0), -1);
}

TEST(SlotLayout, TheSpacingPassHandsItsPositionsToTheNextBar) {
  TSlotPositions slots;
  TBarSlotLayout bar = Bar(4, 400);
  bar.kind[0] = kColumnNote;
  TBeatPercents start{0, 25, 50, 75}, width{};
  ComputeBarSlotLayout(bar, 100, start, width);
  ASSERT_NE(bar.position, kDefaultSlotPercent);
  BeginSpacingPass(slots, bar);
  EXPECT_EQ(slots.working, bar.position);
  EndSpacingPass(slots);
  EXPECT_EQ(slots.lastBar, bar.position);
  EXPECT_EQ(slots.working, kDefaultSlotPercent);
}

// The irregular beats of a spaced bar: each shown staff's flagged beats in
// the widths the bar layout gave them; the lower staff lines up with the
// upper one where both have the same count; nothing else is laid out.
TEST(SlotLayout, IrregularBeatsOfASpacedBar) {
  TBeatLayouts layouts{};
  layouts[0][1] = Beat(2, 5, 100);
  layouts[1][1] = Beat(2, 5, 100, kColumnNoteAccidental);  // same count: the upper columns
  layouts[0][2] = Beat(3, 3, 100);
  layouts[1][2] = Beat(3, 6, 100);                         // its own
  layouts[0][3] = Beat(4, 3, 100);                         // not flagged
  std::array<std::array<uint8_t, kMaxBeats>, 2> flags{};
  flags[0] = {0, 1, 1, 0};
  flags[1] = {0, 1, 1, 1};  // beat 4 flagged without columns
  TNotationDevice device;
  device.width = 640;
  const TBeatPercents start{0, 20, 45, 70}, width{20, 25, 25, 30};
  TIrregularColumns out;
  LayoutIrregularBeats(layouts, flags, true, true, 4, device, start, width, out);

  EXPECT_EQ(out.laidOut[0], (std::array<bool, kMaxBeats>{false, true, true, false}));
  EXPECT_EQ(out.laidOut[1], (std::array<bool, kMaxBeats>{false, true, true, false}));
  EXPECT_EQ(out.x[1][1], out.x[0][1]);
  // Every column inside its beat, left to right.
  for (size_t staff = 0; staff < 2; ++staff)
    for (size_t b = 1; b < 3; ++b) {
      const int n = layouts[staff][b].columnCount;
      for (int i = 0; i < n; ++i) {
        EXPECT_GE(out.x[staff][b][size_t(i)], start[b]) << staff << b << i;
        EXPECT_LT(out.x[staff][b][size_t(i)], start[b] + width[b]) << staff << b << i;
        if (i) {
          EXPECT_GT(out.x[staff][b][size_t(i)], out.x[staff][b][size_t(i - 1)]);
        }
      }
    }
  EXPECT_NE(out.x[1][2][1], out.x[0][2][1]);

  // The lower staff alone (the upper one not shown) lays its own beat 2 out.
  TIrregularColumns alone;
  LayoutIrregularBeats(layouts, flags, false, true, 4, device, start, width, alone);
  EXPECT_FALSE(alone.laidOut[0][1]);
  EXPECT_TRUE(alone.laidOut[1][1]);
  // A three-beat bar has no fourth beat.
  TIrregularColumns three;
  flags[0][3] = 1;
  LayoutIrregularBeats(layouts, flags, true, true, 3, device, start, width, three);
  EXPECT_FALSE(three.laidOut[0][3]);
}
