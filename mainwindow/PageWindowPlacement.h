// Where the HTML page window goes: HelpWindowRect (units of a 640 x 480
// screen) scaled to the screen, help pages at the screen's right edge.
#pragma once
#include <optional>
#include <vector>

#include "content/ContentDefinition.h"

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// The scaled rectangle when all four values are set (not -1) and the size is
// not 0 (a page button's 0 means "not given", never a 0 x 0 window). An x or
// y not less than the screen's size is taken as pixels; width and height are
// held to the screen. Rounding half to even.
std::optional<WindowRect> ScaledHelpWindowRect(const THelpWindowRect& rect, int screenWidth, int screenHeight);

// The page window's rectangle: `window` (its default size and place) moved
// to the right edge for a help page, then replaced by the scaled
// HelpWindowRect when it is set.
WindowRect PageWindowRect(const THelpWindowRect& rect, bool asHelp, WindowRect window, int screenWidth,
                          int screenHeight);

// With its frame: the least a help window beside a dialog may have (a
// quarter of a 640 x 480 screen), and the size it gets where no room beside
// the dialog holds that much.
inline constexpr int kLeastHelpWidth = 320, kLeastHelpHeight = 240;
inline constexpr int kUsableHelpWidth = 400, kUsableHelpHeight = 300;

// A window of `wanted` size (its position a first choice) moved so that it
// covers no part of `keepClear` (a dialog's frame): beside it on the right or
// the left, else under or over it, where the most of it fits on `screen`;
// shrunk to the room there. When no room beside the dialog holds
// kLeastHelp* (or `wanted` when smaller), the window gets kUsableHelp* and
// goes where on the screen it covers the least of the dialog and nothing of
// `never` (the dialog's buttons). `frame` is what the window system adds
// around the window (x, y: left and top border; width, height: both
// borders). A window that already covers nothing of `keepClear` stays where
// it is, moved only to bring its frame onto the screen.
WindowRect WindowBeside(WindowRect wanted, WindowRect keepClear, WindowRect screen, WindowRect frame = {},
                        const std::vector<WindowRect>& never = {});
