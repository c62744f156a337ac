/*
 * Works out where notes stand across a bar, in percent of its width, from the room that heads,
 * signs, dots and flags need. Results pass from step to step in the beat starts and widths the
 * caller hands over: measuring with LayoutBarSpacing raises the widths, ComputeBarSlotLayout takes
 * them as targets and overwrites both arrays, and LayoutIrregularBeats then lays columns out
 * inside the new values. Measuring must therefore come before the bar layout.
 */
#include "notation/NoteSpacing.h"

#include <algorithm>

#include "song/Rounding.h"

namespace {

// An open preview's resolution wins over the device's; a negative one becomes 0, the value
// ComputeBarSlotLayout tests for.
int PixelsPerInchX(const TNotationDevice& d) {
  return d.previewPixelsPerInch > 0 ? d.previewPixelsPerInch : std::max(0, d.pixelsPerInchX);
}
int PixelsPerInchY(const TNotationDevice& d) {
  return d.previewPixelsPerInch > 0 ? d.previewPixelsPerInch : std::max(0, d.pixelsPerInchY);
}

// The limit is what a byte holds, not 100: a larger value would wrap round when stored.
int Percent(int v) { return std::clamp(v, 0, 255); }

}  // namespace

double StaffScale(const TNotationDevice& device) {
  if (device.kind != kDeviceScreen || !(device.staffPixels > 0)) return 1;
  // The screen's staff at zoom 100 in a window of full height.
  const long double nominal = std::max<long double>(1, RoundEven((long double)std::max(device.height, 480) / 14.7L));
  // A height of 480 or less gives a nominal 33 (480 / 14.7 = 32.65), so a staff of 66 pixels
  // scales by 2.
  return double(std::clamp<long double>(device.staffPixels / nominal, 0.05L, 20.0L));
}

int InchesToPixelsX(const TNotationDevice& device, double inches) {
  return int(RoundEven((long double)inches * PixelsPerInchX(device)));
}
int InchesToPixelsY(const TNotationDevice& device, double inches) {
  return int(RoundEven((long double)inches * PixelsPerInchY(device)));
}

int LayoutBarSpacing(const TBeatLayout& layout, TBeatPercents& beatStart, TBeatPercents& beatWidth,
                     std::array<double, kMaxPositions>& x, bool final) {
  const int k = layout.beat;
  const int n = std::min<int>(layout.columnCount, kBeatLayoutColumns);
  if (k < 1 || k > kMaxBeats || n < 1) return 0;
  const size_t kb = size_t(k - 1);
  const int W = layout.widthPixels;
  // Pixels per inch of the staff's size (hundredths of an inch at zoom 100).
  const int ppi = int(RoundEven((long double)InchesToPixelsX(layout.device, 1) * StaffScale(layout.device)));
  // x hundredths of an inch in percent of the beat (0 when the beat has no width).
  auto h = [&](int hundredths) -> double {
    if (W <= 0) return 0;
    // Pixels are cut to a whole number first: at 96 per inch, 12 hundredths are 11 pixels, or 10
    // percent of a beat 110 pixels wide.
    return double(hundredths * ppi / 100) / W * 100;
  };

  // Room before the first column. The final pass counts in quarters of a percent of the bar: a
  // beat 25 wide gives 25 / 5 * 4 = 20, which is 5 percent.
  double lead = 0;
  if (final) {
    int b = beatWidth[kb];
    if (k > 1) b = std::min(b, 25);
    lead = double(RoundEven((long double)b / 5 * 4));
    if (k == 1) lead += h(4);
  }
  // pos totals the room taken so far, including this margin, which goes to no column and so stays
  // free at the beat's end.
  double pos = h(k == layout.barBeats ? 8 : 4) + lead;
  const double avail = final ? beatWidth[kb] * 4.0 : 400.0;
  const double f = final ? avail : 100.0;

  const int m = kColumnSizes[0] * ppi / 100;
  double share;
  if (W > 0 && m < RoundEven((long double)W / n))
    share = double(m) / W * (f - pos);
  else
    share = (f - pos) / n;
  // A share is at least two thirds of an equal one: with 90 to divide among 4 columns, 15 where
  // equal shares would be 22.5.
  if ((f - pos) / (n * 1.5) > share) share = (f - pos) / (n * 1.5);

  std::array<double, kBeatLayoutColumns> width{};
  for (int i = 0; i < n; ++i) {
    width[size_t(i)] = (layout.kind[size_t(i)] != kColumnEmpty && i > 0) ? share : std::min(h(1), share);
    pos += width[size_t(i)];
  }

  // Gives no more than the room left, so when a beat is full the columns served first keep theirs.
  auto cut = [&](double add) { return std::max(0.0, std::min(add, avail - pos)); };
  // A column's x is where its width begins, so room on its left has to come from the column before
  // it, or from lead for the first.
  auto addBefore = [&](int i, double add) {
    add = cut(add);
    (i > 0 ? width[size_t(i - 1)] : lead) += add;
    pos += add;
  };
  for (int i = 0; i < n && avail > pos; ++i) {
    const uint8_t kind = layout.kind[size_t(i)];
    const TBeatLayout::Column& c = layout.columns[size_t(i)];
    double need = (kind >= kColumnNote && kind <= kColumnRest) ? h(12) : 0;
    if (kind == kColumnNoteAccidental) addBefore(i, h(10));
    if (c.displacedLeft != 0) addBefore(i, h(9));
    if (kind == kColumnNote || kind == kColumnNoteAccidental) {
      if (c.displacedRight) need += h(9);
      if (c.flagHookUp) need += h(8);
    }
    if (kind == kColumnGrace) need = h(8);
    if (kind == kColumnGraceAccidental) need = h(14);
    // The width is raised to the need, not increased by it, so a share already wide enough stays.
    if (need > width[size_t(i)]) {
      const double add = cut(need - width[size_t(i)]);
      width[size_t(i)] += add;
      pos += add;
    }
  }
  // Dots wait for a second pass and get only what heads, signs and flags left over.
  for (int i = 0; i < n && avail > pos; ++i) {
    const double add = cut(h(8) * layout.columns[size_t(i)].dots);
    width[size_t(i)] += add;
    pos += add;
  }
  if (final && avail > pos && n > 1) {
    // With 30 left and 4 columns, the first three widen by 10 each; the last keeps its width.
    const double spread = (avail - pos) / (n - 1);
    for (int i = 0; i < n - 1; ++i) width[size_t(i)] += spread;
  }
  if (!final) {
    // The quarter of room is added to what the columns need, once: the beat
    // is measured again for the other staff and on every repaint.
    const int c = int(RoundEven((long double)pos * 0.25));
    // A pos of 100 gives c = 25 and withRoom = 25 + 6 = 31.
    const int withRoom = c + int(RoundEven((long double)c * 0.25));
    beatWidth[kb] = uint8_t(Percent(std::max<int>(withRoom, beatWidth[kb])));
  }

  const int start = final ? beatStart[kb] : 25 * (k - 1);
  double run = lead;
  for (int i = 0; i < n; ++i) {
    // In a beat starting at 25, a run of 20 puts the column at 30.
    if (final) x[size_t(i)] = start + run * 0.25;
    run += width[size_t(i)];
  }
  return start;
}

int PointsToPixels(const TNotationDevice& device, int points, int zoomPercent) {
  const int ppi = PixelsPerInchX(device);
  // With a staff size, zoomPercent is not read. On a screen 1280 wide at 96 per inch and scale 1,
  // 12 points are 12 pixels, doubled to 24 by the width.
  if (device.kind == kDeviceScreen && device.staffPixels > 0) {
    const int64_t atStaff = RoundEven((long double)(points * ppi / 96) * StaffScale(device));
    return int(RoundEven((long double)device.width / 640 * atStaff));
  }
  if (device.kind == kDevicePrinter)
    return int(RoundEven((long double)(points * ppi / 72) * zoomPercent / 100));
  const int64_t atZoom = RoundEven((long double)(points * ppi / 96) * zoomPercent / 100);
  return int(RoundEven((long double)device.width / 640 * atZoom));
}

int Midpoint(int a, int b) { return int(TruncToInt(((long double)a + b) / 2)); }

void ComputeBarSlotLayout(TBarSlotLayout& layout, int zoomPercent, TBeatPercents& beatStart,
                          TBeatPercents& beatWidth) {
  const int beats = layout.beats;
  std::array<bool, kMaxBeats> measured{};
  std::array<int, kMaxBeats> target{};
  for (size_t b = 0; b < size_t(kMaxBeats); ++b) {
    // Noted now because beatWidth is overwritten at the end.
    measured[b] = beatWidth[b] != 0;
    target[b] = int(RoundEven((long double)layout.barWidthPixels * beatWidth[b] / 100));
  }
  layout.position = kDefaultSlotPercent;
  // Returning here leaves beatStart and beatWidth as they came.
  if (!layout.hasDevice || PixelsPerInchX(layout.device) == 0 || beats < 1 || beats > kMaxBeats) return;

  const TLayoutSizes pt;
  auto px = [&](int points) { return PointsToPixels(layout.device, points, zoomPercent); };
  const int note = px(pt.note);
  const int used = beats * 4;
  // w[i] is the room between slot i and the one before it; the extra entry is the room after the
  // last slot.
  std::array<int64_t, kBarSlots + 1> w{};
  for (int i = 0; i < used; ++i) {
    switch (layout.kind[size_t(i)]) {
      case kColumnNote: w[size_t(i)] = note; break;
      case kColumnNoteAccidental: w[size_t(i)] = note + px(pt.accidental); break;
      case kColumnRest: w[size_t(i)] = px(pt.rest); break;
      case kColumnGrace: w[size_t(i)] = px(pt.grace); break;
      case kColumnGraceAccidental: w[size_t(i)] = px(pt.grace + pt.graceAccidental); break;
      default: break;
    }
  }
  for (int i = 0; i < used; ++i) {
    const TBarSlotLayout::Slot& s = layout.slotFacts[size_t(i)];
    // Ink to the right of a slot widens the next slot's entry, and only the first case that
    // applies counts; ink to the left widens its own.
    if (s.displacedRight) w[size_t(i + 1)] += px(pt.displacedHead);
    else if (s.flagHookUp) w[size_t(i + 1)] += px(pt.flagHook);
    else if (s.dotted) w[size_t(i + 1)] += px(pt.dot);
    if (s.displacedLeft == kColumnNote) w[size_t(i)] += px(pt.displacedHeadLeft);
    else if (s.displacedLeft == kColumnNoteAccidental) w[size_t(i)] += px(pt.accidental);
  }
  // Allowances of the last slot in use belong to the end entry.
  if (used < kBarSlots) {
    w[kBarSlots] += w[size_t(used)];
    w[size_t(used)] = 0;
  }
  w[0] += px(pt.lead);
  w[kBarSlots] += px(pt.endRoom);

  for (int b = 0; b < beats; ++b) {
    if (!measured[size_t(b)]) continue;
    const int first = b * 4;
    const int64_t P = w[size_t(first)] + w[size_t(first + 1)] + w[size_t(first + 2)] + w[size_t(first + 3)];
    const int64_t Q = target[size_t(b)];
    if (P < 0 || P >= Q) continue;
    // A surplus of 80 pixels is split 10, 20, 20, 20, and 10 to the next beat's first slot or the
    // end entry. That last part counts in the next beat's P, so beats must run left to right.
    const int64_t eighth = RoundEven((long double)(Q - P) * 0.125);
    const int64_t quarter = RoundEven((long double)(Q - P) * 0.25);
    w[size_t(first)] += eighth;
    for (int j = 1; j < 4; ++j) w[size_t(first + j)] += quarter;
    w[size_t(b + 1 == beats ? kBarSlots : first + 4)] += eighth;
  }

  int64_t sum = 0;
  for (int64_t v : w) sum += v;
  if (sum < layout.barWidthPixels) {
    int nonZero = 0;
    for (int i = 0; i < kBarSlots; ++i) nonZero += w[size_t(i)] != 0;
    const int z = used - nonZero;
    // An empty slot gains at most one note's width; z below 1 gives 0 and avoids dividing by zero.
    const int64_t S = z < 1 ? 0 : std::min<int64_t>((layout.barWidthPixels - sum) / z, note);
    for (int i = 0; i < used; ++i)
      if (layout.kind[size_t(i)] == kColumnEmpty) w[size_t(i)] += S;
  }

  int64_t total = 0;
  for (int64_t v : w) total += v;
  if (total <= 0) return;
  // Three beats use 12 slots, so e is 75; the slots after them have no room and repeat the last
  // position.
  const int e = used < kBarSlots ? int(TruncToInt((long double)used / 16 * 100)) : 100;
  int64_t run = 0;
  for (int i = 0; i < kBarSlots; ++i) {
    run += w[size_t(i)];
    layout.position[size_t(i)] = uint8_t(Percent(int(RoundEven((long double)run * e / total))));
  }

  beatStart[0] = 0;
  // Beats meet halfway between the last slot of one and the first of the next: slots at 20 and 30
  // give a start of 25.
  for (int b = 2; b <= kMaxBeats; ++b) {
    beatStart[size_t(b - 1)] =
        uint8_t(Percent(Midpoint(layout.position[size_t(4 * b - 5)], layout.position[size_t(4 * b - 4)])));
    beatWidth[size_t(b - 2)] = uint8_t(Percent(beatStart[size_t(b - 1)] - beatStart[size_t(b - 2)]));
  }
  beatWidth[3] = uint8_t(Percent(100 - beatStart[3]));
}

void BeginSpacingPass(TSlotPositions& positions, const TBarSlotLayout& layout) { positions.working = layout.position; }

void EndSpacingPass(TSlotPositions& positions) {
  // This copy must come before the reset, or ties would start from the fixed table.
  positions.lastBar = positions.working;
  positions.working = kDefaultSlotPercent;
}

void LayoutIrregularBeats(TBeatLayouts& layouts, const std::array<std::array<uint8_t, kMaxBeats>, 2>& irregular,
                          bool upper, bool lower, int beats, const TNotationDevice& device,
                          const TBeatPercents& beatStart, const TBeatPercents& beatWidth, TIrregularColumns& out) {
  out = TIrregularColumns{};
  beats = std::clamp(beats, 0, kMaxBeats);
  for (size_t staff = 0; staff < 2; ++staff) {
    if (!(staff == 0 ? upper : lower)) continue;
    for (size_t b = 0; b < size_t(beats); ++b) {
      TBeatLayout& layout = layouts[staff][b];
      if (!irregular[staff][b] || layout.columnCount == 0) continue;
      // The upper staff is done first, so its columns are ready here; when it is hidden,
      // laidOut[0] stays false and the lower staff is laid out by itself.
      if (staff == 1 && out.laidOut[0][b] && layouts[0][b].columnCount == layout.columnCount) {
        out.x[1][b] = out.x[0][b];
      } else {
        layout.device = device;
        // Copies, because LayoutBarSpacing takes these by non-const reference. It picks the beat
        // by layout.beat, not by b, so the two must agree.
        TBeatPercents start = beatStart, width = beatWidth;
        LayoutBarSpacing(layout, start, width, out.x[staff][b], true);
      }
      out.laidOut[staff][b] = true;
    }
  }
}
