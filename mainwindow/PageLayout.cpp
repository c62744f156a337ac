/*
 * Computes positions and sizes for the page, scroll bar, video, guitar panel and notation as plain
 * arithmetic, without touching a window. ComputePageDisplaySize fits the bitmap to the free area,
 * and its result feeds the scaling functions and PageFrameRect. The two Relayout functions and
 * LayoutVideoArea share one vertical order: toolbar, centring offset, video or guitar, then the
 * scroll bar. Each returns a fresh result that the caller has to apply.
 */
#include "mainwindow/PageLayout.h"

#include <algorithm>

#include "song/Rounding.h"

namespace {
int Round(long double x) { return static_cast<int>(RoundEven(x)); }
}  // namespace

PageDisplaySize ComputePageDisplaySize(const PageLayoutInput& in) {
  PageDisplaySize out;
  // At least 1, because both sizes are used as divisors below.
  const int bw = std::max(in.bitmapWidth, 1);
  const int bh = std::max(in.bitmapHeight, 1);
  out.bitmapWidth = bw;
  out.bitmapHeight = bh;
  out.expanded = in.expanded;
  const long double byHeight =
      static_cast<long double>(in.clientHeight - in.videoStripHeight - in.toolbarHeight) / bh;
  const long double byWidth = static_cast<long double>(in.clientWidth - in.scrollBarWidth - 8) / bw;
  // The tighter direction wins. An 800 x 1000 bitmap with 550 free rows and 976 free columns gives
  // 0.55 and 1.22, so it shows at 440 x 550. Negative room becomes scale 0.
  const long double scale = std::max<long double>(std::min(byHeight, byWidth), 0);
  out.displayWidth = Round(bw * scale);
  // Derived from the rounded width, so the height follows the width really used.
  out.displayHeight = Round(static_cast<long double>(bh) / bw * out.displayWidth);
  // Without expansion the page keeps its bitmap size, though the display size is still computed
  // and sets the scroll bar height.
  out.pageWidth = in.expanded ? out.displayWidth : bw;
  out.pageHeight = in.expanded ? out.displayHeight : bh;
  out.pageAreaWidth = out.pageWidth + in.scrollBarWidth + 8;
  // Page, 8-pixel gap and scroll bar are centred as one block: 440 + 8 + 16 in a client 1000 wide
  // leaves 268 on the left.
  out.pageLeftOffset = Round(static_cast<long double>(in.clientWidth - out.pageAreaWidth) / 2);
  out.scrollBarLeft = out.pageLeftOffset + out.pageWidth + 8;
  out.scrollBarHeight = out.displayHeight;
  return out;
}

// Maps bitmap to screen pixels: at 440 shown of 800, x = 100 becomes 55. UnscalePageX goes back,
// but rounding can cost a pixel on the round trip.
int ScalePageX(int x, const PageDisplaySize& size) {
  if (!size.expanded) return x;
  return Round(static_cast<long double>(x) * size.displayWidth / std::max(size.bitmapWidth, 1));
}

int ScalePageY(int y, const PageDisplaySize& size) {
  if (!size.expanded) return y;
  return Round(static_cast<long double>(y) * size.displayHeight / std::max(size.bitmapHeight, 1));
}

int UnscalePageX(int x, const PageDisplaySize& size) {
  // A page scaled to nothing has no inverse, so the coordinate passes through and the division by
  // zero is avoided.
  if (!size.expanded || size.displayWidth <= 0) return x;
  return Round(static_cast<long double>(x) * size.bitmapWidth / size.displayWidth);
}

int UnscalePageY(int y, const PageDisplaySize& size) {
  if (!size.expanded || size.displayHeight <= 0) return y;
  return Round(static_cast<long double>(y) * size.bitmapHeight / size.displayHeight);
}

PageRect ScalePageRect(const PageRect& r, const PageDisplaySize& size) {
  return {ScalePageX(r.left, size), ScalePageY(r.top, size), ScalePageX(r.right, size), ScalePageY(r.bottom, size)};
}

int VideoStripHeightOf(int videoMode, int videoHeight, int videoGap) {
  if (videoMode == 3) return 0;
  // A video height already present wins; the gap counts only when there is none.
  if (videoHeight != 0) return videoHeight;
  return videoGap > 0 ? videoGap : 0;
}

int VideoGapFor(int screenHeight) { return screenHeight < 600 ? 0 : 5; }

PageRect PageFrameRect(const PageRect& scaled, const PageDisplaySize& size, int pageTop, int keyboardHeight) {
  PageRect out;
  out.left = size.pageLeftOffset + scaled.left;
  // Stops one pixel short of the scroll bar.
  out.right = std::min(size.pageLeftOffset + scaled.right, size.scrollBarLeft - 1);
  out.top = pageTop + scaled.top;
  // The bottom stays above the keyboard: page height 550 with a keyboard of 100 limits it to
  // pageTop + 449.
  out.bottom = pageTop + std::min(scaled.bottom, size.pageHeight - 1 - keyboardHeight);
  return out;
}

namespace {

int ScrollBarHeightFor(const RelayoutInput& in) {
  if (in.screenHeight >= 600) {
    // Screens up to 1024 wide cap the page part at 400: a 550-pixel page with an 80-pixel keyboard
    // gives 320.
    const int page = in.screenWidth <= 1024 ? std::min(in.displayPageHeight, 400) : in.displayPageHeight;
    return page - in.keyboardHeight;
  }
  return 399 - in.keyboardHeight;
}

int CentredLeft(int width, int screenWidth, int clientWidth) {
  // Compares with the screen but centres in the client area: 640 in a client of 1000 starts at
  // 180.
  return width < screenWidth ? (clientWidth - width) / 2 : 0;
}

void PlaceNotation(const RelayoutInput& in, RelayoutResult& out) {
  const bool videoTakesPage = in.isVideoSong && (in.videoMode == 1 || in.videoMode == 2);
  out.notationVisible =
      in.viewMode == 0 && in.pageBitmapsUnavailable && !videoTakesPage && in.notationExists;
  if (out.notationVisible) {
    // Uses the result's video height, so callers must set it first; RelayoutForGuitar puts the
    // guitar's height there.
    const int top = in.toolbarHeight + out.videoHeight;
    out.notationRect = {0, top, in.clientWidth, top + std::max(in.clientHeightBelowToolbar - out.videoHeight, 0)};
  }
}

}  // namespace

RelayoutResult RelayoutForVideo(const RelayoutInput& in) {
  RelayoutResult out;
  out.scrollBarHeight = ScrollBarHeightFor(in);
  out.pageCentringOffset = in.pageCentringOffset;
  out.videoHeight = in.videoHeight;
  if (in.shown) {
    out.panelVisible = in.viewMode != 1;
    const int left = CentredLeft(in.videoWidth, in.screenWidth, in.clientWidth);
    int top = in.videoTop;
    // Without page bitmaps there is nothing to centre on, so the offset is taken back out of the
    // panel's top.
    if (in.videoMode == 0 && in.pageBitmapsUnavailable) top -= in.pageCentringOffset;
    out.panelRect = {left, top, left + in.videoWidth, top + std::max(in.videoHeight - in.videoGap, 0)};
    out.scrollBarTop = in.toolbarHeight + in.pageCentringOffset + in.videoHeight;
  } else {
    out.scrollBarVisible = in.viewMode == 0;
    if (!in.guitarShown) {
      // With 700 rows free and a 400-row scroll bar, 300 remain and the offset is 150. A page of
      // 600 rows leaves only 100, and the smaller value is used.
      const int room = std::max(in.clientHeightBelowToolbar - out.scrollBarHeight - in.videoHeight, 0);
      out.pageCentringOffset = static_cast<int>(RoundEven(room / 2.0L));
      // The scroll bar may be held shorter than an expanded page: the page's
      // bottom still stays inside the free area.
      const int pageRoom = std::max(in.clientHeightBelowToolbar - in.pageHeight - in.videoHeight, 0);
      out.pageCentringOffset = std::min(out.pageCentringOffset, pageRoom);
    }
    out.scrollBarTop = in.toolbarHeight + out.pageCentringOffset + in.videoHeight;
  }
  PlaceNotation(in, out);
  return out;
}

RelayoutResult RelayoutForGuitar(const RelayoutInput& in) {
  RelayoutResult out;
  int h = ScrollBarHeightFor(in);
  out.pageCentringOffset = in.pageCentringOffset;
  out.videoHeight = in.videoHeight;
  if (in.shown) {
    out.panelVisible = in.viewMode != 1;
    h -= in.guitarHeight;
    const int room = std::min(in.pageHeight - in.keyboardHeight, in.clientHeightBelowToolbar - in.guitarHeight - 12);
    // Grows back into the free rows: 400 less a guitar of 120 is 280, but a 550-row page with 568
    // rows available raises it to 550.
    if (room > h) h = room;
    const int free = std::max(in.clientHeightBelowToolbar - in.guitarHeight - h, 0);
    out.pageCentringOffset = static_cast<int>(RoundEven(free / 2.0L));
    const int left = CentredLeft(in.guitarWidth, in.screenWidth, in.clientWidth);
    int top = in.toolbarHeight;
    if (!in.pageBitmapsUnavailable && !in.alwaysShowGuitar) top += out.pageCentringOffset;
    out.panelRect = {left, top, left + in.guitarWidth, top + in.guitarHeight};
    // Passes the guitar's height on as the video height, so the scroll bar and notation start
    // beneath the panel.
    out.videoHeight = in.guitarHeight;
  } else if (!in.isVideoSong) {
    const int room = std::max(in.clientHeightBelowToolbar - h - in.videoHeight, 0);
    out.pageCentringOffset = static_cast<int>(RoundEven(room / 2.0L));
  }
  out.scrollBarHeight = h;
  out.scrollBarVisible = in.viewMode == 0;
  out.scrollBarTop = in.toolbarHeight + out.pageCentringOffset + out.videoHeight;
  PlaceNotation(in, out);
  return out;
}

VideoAreaLayout LayoutVideoArea(const VideoAreaInput& in) {
  VideoAreaLayout out;
  out.gap = VideoGapFor(in.screenHeight);
  const int a = in.smallScreenAdjust;
  auto centredLeft = [&](int width) {
    return width < in.screenWidth ? (in.windowWidth - 2 * in.frameWidth - width) / 2 : 0;
  };
  auto scaledHeight = [&](int width) {
    // An unknown video size gives height 0 instead of a division by zero.
    if (in.videoWidth <= 0 || in.videoHeight <= 0) return 0;
    return static_cast<int>(RoundEven(static_cast<long double>(in.videoHeight) / in.videoWidth * width));
  };
  switch (in.videoMode) {
    case 0: {
      int w = in.videoWidth, h = in.videoHeight;
      if (in.videoOffset != 0) {
        // A strip of the picture: the picture moved up by the offset.
        w = 640;
        h = in.stripHeight;
        // Offset 0 already selects the whole picture, so 1000 is the value that gives an unshifted
        // strip. An offset of 100 puts the picture at -100 to 376 within the panel.
        const int v = in.videoOffset == 1000 ? 0 : in.videoOffset;
        out.picture = {0, -v, 640, -v + 476};
      } else {
        out.picture = {0, 0, w, h};
      }
      out.videoWidth = w;
      out.videoHeight = h;
      int bar = 400 - a - h;
      const int grown = std::min(in.displayHeight - a, in.freeHeight - 12 - h);
      // Takes the larger height. With no adjustment, h = 240, a display height of 600 and 700 rows
      // free, 160 grows to 448.
      if (grown > bar) bar = grown;
      out.scrollBarHeight = bar;
      out.pageCentringOffset = std::max(0, in.freeHeight - (bar + h + out.gap)) / 2;
      const int left = centredLeft(w);
      const int top = in.toolbarHeight + out.pageCentringOffset;
      out.panel = {left, top, left + w, top + h};
      break;
    }
    case 1:
    case 2: {
      // On a 1024-wide screen mode 1 allows up to 768 but never enlarges the video, while mode 2
      // takes 976.
      int w = in.videoMode == 1 ? std::min(static_cast<int>(RoundEven(in.screenWidth * 0.75L)), in.videoWidth)
                                : in.screenWidth - 48;
      w = std::max(w, 0);
      int h = scaledHeight(w);
      if (in.videoMode == 2) h = std::min(h, in.freeHeight);
      const int left = centredLeft(w);
      const int top = in.toolbarHeight + std::max(in.freeHeight - h, 0) / 2;
      out.panel = {left, top, left + w, top + h};
      // Leaves a 2-pixel border for the bevels; the lower bound keeps a tiny panel's rectangle
      // from turning inside out.
      out.picture = {2, 2, std::max(w - 2, 2), std::max(h - 2, 2)};
      out.bevels = true;
      out.videoWidth = w;
      out.videoHeight = h;
      out.pageCentringOffset = 0;
      out.notationHidden = true;
      out.scrollBarHeight = 0;
      break;
    }
    default: {
      // Other modes park the panel beyond the screen's right and bottom edges, so it takes no room
      // in the layout.
      out.panel = {in.screenWidth + 4, in.screenHeight + 10, in.screenWidth + 4 + 640, in.screenHeight + 10 + 480};
      out.picture = {0, 0, 640, 480};
      if (in.screenHeight < 600) {
        out.scrollBarHeight = 400 - a;
      } else if (in.screenHeight <= 768) {
        out.scrollBarHeight = std::min(in.displayHeight, 400 - a);
      } else {
        out.scrollBarHeight = in.displayHeight - a;
      }
      out.pageCentringOffset = std::max(0, in.freeHeight - out.scrollBarHeight) / 2;
      break;
    }
  }
  return out;
}
