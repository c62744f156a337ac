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
