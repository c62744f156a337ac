// Geometry of the main window's page area, video area and page scroll bar, as
// pure functions of the window, screen and content sizes. All values are
// pixels; page-bitmap pixels are those of the content's NOTATIONBITMAPWIDTH x
// NOTATIONBITMAPHEIGHT bitmaps, display pixels those drawn on screen.
//
// Window coordinates here are those of the main window's client area; the
// page origin is (PageLeftOffset, ToolbarHeight + PageCentringOffset +
// VideoHeight).
//
// Nothing here reads globals: the window passes what it has, so the same
// formulas serve every layout change and the tests.
#pragma once
#include <cstdint>

struct PageRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PageRect&) const = default;
};

// The page's size on screen and the page area's place across the window.
struct PageLayoutInput {
  int clientWidth = 0;      // main window client area
  int clientHeight = 0;
  int toolbarHeight = 0;    // 0 while the tool bar is hidden
  int videoStripHeight = 0; // VideoStripHeightOf()
  int scrollBarWidth = 16;
  int bitmapWidth = 632;    // NOTATIONBITMAPWIDTH (at least 1)
  int bitmapHeight = 400;   // NOTATIONBITMAPHEIGHT (at least 1)
  bool expanded = false;    // Options.ExpandNotationBitmaps
};

struct PageDisplaySize {
  int displayWidth = 0;   // DisplayPageWidth
  int displayHeight = 0;  // DisplayPageHeight
  int pageWidth = 0;      // drawn width: displayWidth when expanded, else bitmapWidth
  int pageHeight = 0;     // drawn height: displayHeight when expanded, else bitmapHeight
  int pageAreaWidth = 0;  // page width + scroll bar width + 8
  int pageLeftOffset = 0; // PageLeftOffset
  int scrollBarLeft = 0;  // page left offset + page width + 8
  int scrollBarHeight = 0;
  int bitmapWidth = 632;
  int bitmapHeight = 400;
  bool expanded = false;
  bool operator==(const PageDisplaySize&) const = default;
};

// The scale is the smaller of the height and width ratios of the room left
// for the page; a window too small for any page gives a zero display size,
// never a negative one.
PageDisplaySize ComputePageDisplaySize(const PageLayoutInput& in);

// Page-bitmap pixels to display pixels (rounded half to even) with expanded
// bitmaps; unchanged otherwise.
int ScalePageX(int x, const PageDisplaySize& size);
int ScalePageY(int y, const PageDisplaySize& size);
PageRect ScalePageRect(const PageRect& r, const PageDisplaySize& size);
// Display pixels back to page-bitmap pixels (what edge editing and new
// buttons store).
int UnscalePageX(int x, const PageDisplaySize& size);
int UnscalePageY(int y, const PageDisplaySize& size);

// (VideoStripHeight, named apart from the content key's global.)
// 0 in video mode 3; else the video height when not 0; else the gap when
// positive; else 0.
int VideoStripHeightOf(int videoMode, int videoHeight, int videoGap);
// 5 on screens at least 600 pixels high, else 0.
int VideoGapFor(int screenHeight);

// The outline of a bar mark in window coordinates, from a rectangle already
// scaled to display pixels: right edge kept left of the page scroll bar,
// bottom kept above the page's bottom less the keyboard height.
PageRect PageFrameRect(const PageRect& scaled, const PageDisplaySize& size, int pageTop, int keyboardHeight);

// ---- layout changes: video strip and guitar fretboard shown or hidden ----
struct RelayoutInput {
  bool shown = false;           // the video (or fretboard) becomes visible
  int screenWidth = 1024;
  int screenHeight = 768;
  int clientWidth = 1024;
  int clientHeightBelowToolbar = 700;
  int toolbarHeight = 0;
  int keyboardHeight = 0;
  int displayPageHeight = 400;
  int pageHeight = 400;         // drawn page height
  int viewMode = 0;             // 0 page view, 1 text view
  bool pageBitmapsUnavailable = false;
  bool isVideoSong = false;
  int videoMode = 0;
  bool notationExists = false;
  bool guitarShown = false;     // the guitar window is visible (video relayout)
  bool alwaysShowGuitar = false;
  int videoWidth = 0;
  int videoHeight = 0;          // VideoHeight (the strip; for the guitar: the fretboard's height)
  int videoGap = 5;
  int videoTop = 0;
  int pageCentringOffset = 0;
  int guitarHeight = 0;         // the fretboard strip (RelayoutForGuitar)
  int guitarWidth = 0;
};

struct RelayoutResult {
  int scrollBarHeight = 0;
  int scrollBarTop = 0;          // window coordinates
  bool scrollBarVisible = true;
  bool panelVisible = false;     // video panel (or guitar window)
  PageRect panelRect;            // left, top, right, bottom
  int pageCentringOffset = 0;
  int videoHeight = 0;           // VideoHeight afterwards
  bool notationVisible = false;
  PageRect notationRect;
  bool operator==(const RelayoutResult&) const = default;
};

RelayoutResult RelayoutForVideo(const RelayoutInput& in);
RelayoutResult RelayoutForGuitar(const RelayoutInput& in);

// ---- the video area by video mode (0 strip above the page, 1 and 2 the video
// in place of the page, 3 page only) ----
struct VideoAreaInput {
  int videoMode = 0;
  int screenWidth = 1024;
  int screenHeight = 768;
  int windowWidth = 1024;
  int frameWidth = 0;
  int toolbarHeight = 0;
  int freeHeight = 700;         // client height below the tool bar
  int videoWidth = 320;         // the video's own size
  int videoHeight = 240;
  int videoOffset = 0;          // VIDEOOFFSET=: 0 none, 1000 offset 0
  int stripHeight = 120;        // VIDEOSTRIPHEIGHT for the screen class
  int displayHeight = 400;      // DisplayPageHeight
  int smallScreenAdjust = 0;    // 0 on screens at least 600 high
};

struct VideoAreaLayout {
  PageRect panel;               // window coordinates
  PageRect picture;             // inside the panel
  bool bevels = false;
  int videoWidth = 0;           // as the page layout counts them
  int videoHeight = 0;
  int gap = 0;
  int scrollBarHeight = 0;
  int pageCentringOffset = 0;
  bool notationHidden = false;
  bool operator==(const VideoAreaLayout&) const = default;
};

// A video without width (or height) gives a zero-height area in modes 1 and 2
// rather than a division by zero.
VideoAreaLayout LayoutVideoArea(const VideoAreaInput& in);
