/*
 * Works out window rectangles from plain numbers, with no state kept between calls. PageWindowRect
 * picks the scaled content rectangle if there is one, else the default place. WindowBeside deals
 * with a dialog in stages: it keeps the wanted place if that is clear, else takes the strip around
 * the dialog that holds most of the window, and failing that lets LeastCovering search a grid of
 * candidate places. It calculates with the frame included and takes the frame off again in the
 * result.
 */
#include "mainwindow/PageWindowPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "song/Rounding.h"

namespace {

// The product is formed in double, so it cannot overflow int before the division. On an 800 pixel
// screen 2 of 640 units is 2.5 and gives 2, by rounding half to even.
int Scale(int value, int screen, int units) {
  return static_cast<int>(RoundEven(static_cast<double>(value) * screen / units));
}

}  // namespace

std::optional<WindowRect> ScaledHelpWindowRect(const THelpWindowRect& rect, int screenWidth, int screenHeight) {
  if (rect.X < 0 || rect.Y < 0 || rect.Width <= 0 || rect.Height <= 0) return std::nullopt;
  WindowRect out;
  // The comparison uses the unscaled value: on a 1024 wide screen 320 becomes 512, while 1100
  // stays 1100.
  out.x = rect.X < screenWidth ? Scale(rect.X, screenWidth, 640) : rect.X;
  out.y = rect.Y < screenHeight ? Scale(rect.Y, screenHeight, 480) : rect.Y;
  out.width = std::min(Scale(rect.Width, screenWidth, 640), screenWidth);
  out.height = std::min(Scale(rect.Height, screenHeight, 480), screenHeight);
  return out;
}

WindowRect PageWindowRect(const THelpWindowRect& rect, bool asHelp, WindowRect window, int screenWidth,
                          int screenHeight) {
  if (asHelp) window.x = screenWidth - window.width;
  if (auto scaled = ScaledHelpWindowRect(rect, screenWidth, screenHeight)) return *scaled;
  return window;
}

namespace {

bool Overlap(const WindowRect& a, const WindowRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

namespace {

long OverlapArea(const WindowRect& a, const WindowRect& b) {
  const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  // Both sides must be tested: rectangles apart in both directions give two negative numbers,
  // whose product would pass for an area.
  return w > 0 && h > 0 ? long(w) * h : 0;
}

// An outer rectangle of `width` x `height` on `screen` that covers the least
// of `dialog` and none of `never` (else the least of them), nearest `near`.
WindowRect LeastCovering(int width, int height, const WindowRect& dialog, const WindowRect& screen,
                         const std::vector<WindowRect>& never, const WindowRect& near, int gap) {
  // The places worth trying: the screen's edges and flush beside the dialog or a button.
  std::vector<int> xs{screen.x, screen.x + screen.width - width, dialog.x - gap - width, dialog.x + dialog.width + gap,
                      near.x};
  std::vector<int> ys{screen.y, screen.y + screen.height - height, dialog.y - gap - height,
                      dialog.y + dialog.height + gap, dialog.y, near.y};
  for (const WindowRect& n : never) {
    xs.insert(xs.end(), {n.x - gap - width, n.x + n.width + gap});
    ys.insert(ys.end(), {n.y - gap - height, n.y + n.height + gap});
  }
  WindowRect best{near.x, near.y, width, height};
  bool found = false;
  long bestButtons = 0, bestDialog = 0, bestDistance = 0;
  for (int x : xs)
    for (int y : ys) {
      // std::clamp needs its low bound not above its high one, so width and height must not exceed
      // the screen's; WindowBeside caps them before the call.
      const WindowRect r{std::clamp(x, screen.x, screen.x + screen.width - width),
                         std::clamp(y, screen.y, screen.y + screen.height - height), width, height};
      long buttons = 0;
      for (const WindowRect& n : never) buttons += OverlapArea(r, n);
      const long covered = OverlapArea(r, dialog);
      const long distance = long(std::abs(r.x - near.x)) + std::abs(r.y - near.y);
      // The tuples compare in order, so one pixel less over the buttons outweighs any gain over
      // the dialog, and distance decides only between equals. A full tie keeps the earlier
      // candidate.
      if (!found || std::tie(buttons, covered, distance) < std::tie(bestButtons, bestDialog, bestDistance)) {
        found = true;
        best = r;
        bestButtons = buttons;
        bestDialog = covered;
        bestDistance = distance;
      }
    }
  return best;
}

}  // namespace

WindowRect WindowBeside(WindowRect wanted, WindowRect keepClear, WindowRect screen, WindowRect frame,
                        const std::vector<WindowRect>& never) {
  // Everything below in outer (framed) coordinates.
  WindowRect outer{wanted.x - frame.x, wanted.y - frame.y, wanted.width + frame.width, wanted.height + frame.height};
  const int screenRight = screen.x + screen.width, screenBottom = screen.y + screen.height;
  // Its frame too on the screen, where it fits.
  if (outer.width <= screen.width) outer.x = std::clamp(outer.x, screen.x, screenRight - outer.width);
  if (outer.height <= screen.height) outer.y = std::clamp(outer.y, screen.y, screenBottom - outer.height);
  if (!Overlap(outer, keepClear)) return {outer.x + frame.x, outer.y + frame.y, wanted.width, wanted.height};
  constexpr int kGap = 4;
  const int clearRight = keepClear.x + keepClear.width, clearBottom = keepClear.y + keepClear.height;
  struct Room {
    int x, y, width, height;
  };
  const Room rooms[] = {
      {clearRight + kGap, screen.y, screenRight - clearRight - kGap, screen.height},   // right
      {screen.x, screen.y, keepClear.x - kGap - screen.x, screen.height},               // left
      {screen.x, clearBottom + kGap, screen.width, screenBottom - clearBottom - kGap},  // under
      {screen.x, screen.y, screen.width, keepClear.y - kGap - screen.y},                // over
  };
  const Room* best = nullptr;
  long bestArea = -1;
  for (const Room& r : rooms) {
    if (r.width <= 0 || r.height <= 0) continue;
    // What counts is how much of the window fits, not the size of the strip. On a 1024 x 768
    // screen with a 400 x 300 dialog at (300, 200), a frameless 400 x 300 window gets 320 x 300 =
    // 96000 on the right but 400 x 264 = 105600 under the dialog, so it goes there, at (300, 504)
    // and 264 high.
    const long area = long(std::min(outer.width, r.width)) * std::min(outer.height, r.height);
    if (area > bestArea) {
      bestArea = area;
      best = &r;
    }
  }
  const int usableWidth = std::min({outer.width, kUsableHelpWidth, screen.width});
  const int usableHeight = std::min({outer.height, kUsableHelpHeight, screen.height});
  // A window smaller than the least size is asked only for its own size, so it is not refused for
  // being small.
  const int besideWidth = std::min(outer.width, kLeastHelpWidth), besideHeight = std::min(outer.height, kLeastHelpHeight);
  // Testing best first keeps a null pointer from being read when the dialog leaves no strip at
  // all.
  if (!best || std::min(outer.width, best->width) < besideWidth || std::min(outer.height, best->height) < besideHeight) {
    // No room beside it: a window that can be read, over as little of the dialog as can be.
    if (keepClear.x <= screen.x && keepClear.y <= screen.y && clearRight >= screenRight && clearBottom >= screenBottom &&
        never.empty())
      return wanted;  // the dialog fills the screen: nowhere better
    const WindowRect r = LeastCovering(usableWidth, usableHeight, keepClear, screen, never, outer, kGap);
    return {r.x + frame.x, r.y + frame.y, r.width - frame.width, r.height - frame.height};
  }
  const int width = std::min(outer.width, best->width), height = std::min(outer.height, best->height);
  // Near the dialog: level with its top beside it, under or over it flush with its left edge.
  const bool beside = best == &rooms[0] || best == &rooms[1];
  // In the left and upper strips the window is pushed to the far end, so that it lies against the
  // dialog and not at the screen's edge.
  int x = best == &rooms[1] ? best->x + best->width - width : best->x;
  int y = best == &rooms[3] ? best->y + best->height - height : best->y;
  if (beside) y = std::clamp(keepClear.y, best->y, best->y + best->height - height);
  else x = std::clamp(keepClear.x, best->x, best->x + best->width - width);
  return {x + frame.x, y + frame.y, width - frame.width, height - frame.height};
}
