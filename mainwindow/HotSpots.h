// Hot spots: the up to 20 small buttons shown on the page for the page
// buttons of the shown page. Placement is computed into a list of display
// positions; the stored buttons (PageButtons) are never changed by it.
#pragma once
#include <vector>

#include "content/PageButtons.h"
#include "mainwindow/PageLayout.h"

inline constexpr int kMaxHotSpots = 20;
inline constexpr int kHotSpotSize = 24;

struct HotSpotPlacement {
  int buttonIndex = 0;  // index into the page button table
  int tag = 0;          // the page button's number (index + 1)
  int type = 0;
  int x = 0, y = 0;     // top left in window coordinates
  bool operator==(const HotSpotPlacement&) const = default;
};

struct HotSpotArea {
  PageDisplaySize size;
  int pageOriginX = 0;
  int pageOriginY = 0;
  int toolbarHeight = 0;  // top of the free area
  int freeHeight = 0;     // client height below the tool bar
};

// The shown page's hot spots, in table order, at most 20. A button whose top
// falls below the free height - 15 is shown at that line instead (its stored
// top is kept). No page (-1) or no buttons: none.
std::vector<HotSpotPlacement> PlaceHotSpots(const PageButtonTable& buttons, int shownPage, const HotSpotArea& area);

// With the look-ahead half page drawn, hot spots in the upper part are hidden:
// those whose top is at or above this line (window coordinates): half the
// drawn page height below the page origin, less 10.
int HalfPageLine(const PageDisplaySize& size, int pageOriginY);

// Names of the type glyphs (types 0..8); type 8 has an empty glyph.
const char* HotSpotGlyphName(int type);
