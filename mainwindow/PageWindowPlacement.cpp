#include "mainwindow/PageWindowPlacement.h"

#include <algorithm>

#include "song/Rounding.h"

namespace {

int Scale(int value, int screen, int units) {
  return static_cast<int>(RoundEven(static_cast<double>(value) * screen / units));
}

}  // namespace

std::optional<WindowRect> ScaledHelpWindowRect(const THelpWindowRect& rect, int screenWidth, int screenHeight) {
  if (rect.X < 0 || rect.Y < 0 || rect.Width <= 0 || rect.Height <= 0) return std::nullopt;
  WindowRect out;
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

WindowRect WindowBeside(WindowRect wanted, WindowRect keepClear, WindowRect screen, WindowRect frame) {
  // Everything below in outer (framed) coordinates.
  WindowRect outer{wanted.x - frame.x, wanted.y - frame.y, wanted.width + frame.width, wanted.height + frame.height};
  if (!Overlap(outer, keepClear)) return wanted;
  constexpr int kGap = 4;
  const int screenRight = screen.x + screen.width, screenBottom = screen.y + screen.height;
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
    const long area = long(std::min(outer.width, r.width)) * std::min(outer.height, r.height);
    if (area > bestArea) {
      bestArea = area;
      best = &r;
    }
  }
  if (!best) return wanted;  // the dialog fills the screen: nowhere better
  const int width = std::min(outer.width, best->width), height = std::min(outer.height, best->height);
  // Near the dialog: level with its top beside it, under or over it flush with its left edge.
  const bool beside = best == &rooms[0] || best == &rooms[1];
  int x = best == &rooms[1] ? best->x + best->width - width : best->x;
  int y = best == &rooms[3] ? best->y + best->height - height : best->y;
  if (beside) y = std::clamp(keepClear.y, best->y, best->y + best->height - height);
  else x = std::clamp(keepClear.x, best->x, best->x + best->width - width);
  return {x + frame.x, y + frame.y, width - frame.width, height - frame.height};
}
