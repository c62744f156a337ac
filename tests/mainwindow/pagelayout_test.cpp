/*
 * Checks the arithmetic that places the notation page, its scroll bar, the video panel and the
 * guitar in the window, with plain structs going in and rectangles coming out.
 * ComputePageDisplaySize comes first for bar rectangles, because ScalePageRect and PageFrameRect
 * work on its result. The video and guitar layouts are called on their own inputs. Expected
 * numbers are literal pixels, so a changed margin or rounding rule shows up at once. The relayout
 * tests change one input struct step by step, and each expectation depends on the assignments
 * above it.
 */
#include <gtest/gtest.h>

#include "mainwindow/PageLayout.h"

namespace {

// One window size with its expected layout; the display size is the largest fit, while the page
// size equals it only when expanded.
struct DisplayCase {
  int width, height, strip;
  bool expanded;
  int displayWidth, displayHeight, pageWidth, pageLeft, scrollLeft;
};

// Tool bar 60, scroll bar 16, 632 x 400 bitmaps.
TEST(PageLayout, DisplaySizeTable) {
  // The width leaves 24 pixels beside the page: 800 - 24 = 776, and 776 * 400 / 632 = 491. In the
  // 1920 row the height 1080 - 60 = 1020 is the tighter bound and gives 1020 * 632 / 400 = 1612.
  // The rest is halved for the left offset, (1920 - 1612 - 24) / 2 = 142, and the scroll bar
  // stands 8 pixels right of the page.
  const DisplayCase cases[] = {
      {800, 600, 0, true, 776, 491, 776, 0, 784},        // width-bound
      {800, 600, 0, false, 776, 491, 632, 72, 712},
      {1024, 768, 0, true, 1000, 633, 1000, 0, 1008},
      {1024, 768, 0, false, 1000, 633, 632, 184, 824},
      {1920, 1080, 0, true, 1612, 1020, 1612, 142, 1762},  // height-bound
      {1920, 1080, 0, false, 1612, 1020, 632, 632, 1272},
      {1024, 768, 125, true, 921, 583, 921, 40, 969},     // a strip takes height; 39.5 -> 40
      {200, 50, 0, true, 0, 0, 0, 88, 96},                // no room: zero, never negative
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " strip " << c.strip << " expanded "
                                    << c.expanded);
    PageLayoutInput in;
    in.clientWidth = c.width;
    in.clientHeight = c.height;
    in.toolbarHeight = 60;
    in.videoStripHeight = c.strip;
    in.expanded = c.expanded;
    const PageDisplaySize s = ComputePageDisplaySize(in);
    EXPECT_EQ(s.displayWidth, c.displayWidth);
    EXPECT_EQ(s.displayHeight, c.displayHeight);
    EXPECT_EQ(s.pageWidth, c.pageWidth);
    // An unexpanded page keeps its bitmap height of 400, although the display and scroll bar
    // heights still follow the window.
    EXPECT_EQ(s.pageHeight, c.expanded ? c.displayHeight : 400);
    EXPECT_EQ(s.pageAreaWidth, c.pageWidth + 24);
    EXPECT_EQ(s.pageLeftOffset, c.pageLeft);
    EXPECT_EQ(s.scrollBarLeft, c.scrollLeft);
    EXPECT_EQ(s.scrollBarHeight, c.displayHeight);
  }
}

// Each axis has its own scale. Across it is 1000 / 632, so 16 becomes 25.3 and then 25, and 316
// becomes exactly 500.
TEST(PageLayout, ScalingRoundsHalfToEvenAndOnlyWhenExpanded) {
  PageLayoutInput in;
  in.clientWidth = 1024;
  in.clientHeight = 768;
  in.toolbarHeight = 60;
  in.expanded = true;
  const PageDisplaySize s = ComputePageDisplaySize(in);  // 1000 x 633
  // 200 * 633 / 400 = 316.5 -> 316; 60 * 633 / 400 = 94.95 -> 95.
  EXPECT_EQ(ScalePageRect({16, 60, 316, 200}, s), (PageRect{25, 95, 500, 316}));
  in.expanded = false;
  const PageDisplaySize own = ComputePageDisplaySize(in);
  EXPECT_EQ(ScalePageRect({16, 60, 316, 200}, own), (PageRect{16, 60, 316, 200}));
}

TEST(PageLayout, BarFrameStaysOffTheScrollBarAndAboveTheKeyboard) {
  PageLayoutInput in;
  in.clientWidth = 1024;
  in.clientHeight = 768;
  in.toolbarHeight = 60;
  const PageDisplaySize s = ComputePageDisplaySize(in);  // own size, left 184, scroll bar at 824
  EXPECT_EQ(PageFrameRect({16, 60, 316, 200}, s, 100, 0), (PageRect{200, 160, 500, 300}));
  // The left offset gives 700 + 184 = 884, cut to 823, one pixel before the scroll bar. The bottom
  // would be 100 + 420 = 520 and is cut to 100 + 400 - 30 - 1 = 469, counted from the page height
  // of 400 and not the display height of 633.
  EXPECT_EQ(PageFrameRect({316, 220, 700, 420}, s, 100, 30), (PageRect{500, 320, 823, 100 + 369}));
}

TEST(PageLayout, VideoStripHeightRules) {
  // Mode 3 takes no strip whatever the video height; in the other modes a height of 0 falls back
  // to the third argument.
  EXPECT_EQ(VideoStripHeightOf(3, 240, 5), 0);
  EXPECT_EQ(VideoStripHeightOf(0, 240, 5), 240);
  EXPECT_EQ(VideoStripHeightOf(1, 0, 5), 5);
  EXPECT_EQ(VideoStripHeightOf(0, 0, 0), 0);
  EXPECT_EQ(VideoGapFor(599), 0);
  EXPECT_EQ(VideoGapFor(600), 5);
}

// The counted size is what the layout reports as taken by the video. It can differ from the panel:
// in page only mode the panel is 640 x 480, yet 0 x 0 is counted.
struct VideoCase {
  const char* name;
  int mode, offset, videoWidth, videoHeight;
  PageRect panel, picture;
  int countedWidth, countedHeight, scrollBar, centring;
  bool bevels;
};

// Screen and window 1024 x 768, tool bar 60, free height 708, strip 120,
// display height 633, gap 5.
TEST(PageLayout, VideoAreaByModeTable) {
  // With an offset the panel is 640 wide and 120 high, and the picture slides up inside it by the
  // offset; 1000 is out of range and counts as 0. Wide takes 1024 - 48 = 976 across, and 976 * 240
  // / 320 = 732 is cut to 708. Without a width the height is 0 and the panel sits at 60 + 708 / 2
  // = 414. Page only puts the panel at 1028, 778, outside the 1024 x 768 window.
  const VideoCase cases[] = {
      {"strip, whole video", 0, 0, 320, 240, {352, 63, 672, 303}, {0, 0, 320, 240}, 320, 240, 456, 3, false},
      {"strip, offset 100", 0, 100, 320, 240, {192, 63, 832, 183}, {0, -100, 640, 376}, 640, 120, 576, 3, false},
      {"strip, offset 1000 is 0", 0, 1000, 320, 240, {192, 63, 832, 183}, {0, 0, 640, 476}, 640, 120, 576, 3, false},
      {"in place", 1, 0, 320, 240, {352, 294, 672, 534}, {2, 2, 318, 238}, 320, 240, 0, 0, true},
      {"in place, offset ignored", 1, 100, 320, 240, {352, 294, 672, 534}, {2, 2, 318, 238}, 320, 240, 0, 0, true},
      {"wide, held to the free height", 2, 0, 320, 240, {24, 60, 1000, 768}, {2, 2, 974, 706}, 976, 708, 0, 0,
       true},
      {"wide, no width", 2, 0, 0, 240, {24, 414, 1000, 414}, {2, 2, 974, 2}, 976, 0, 0, 0, true},
      {"in place, no width", 1, 0, 0, 240, {512, 414, 512, 414}, {2, 2, 2, 2}, 0, 0, 0, 0, true},
      {"page only", 3, 0, 320, 240, {1028, 778, 1668, 1258}, {0, 0, 640, 480}, 0, 0, 400, 154, false},
      {"page only, offset ignored", 3, 100, 320, 240, {1028, 778, 1668, 1258}, {0, 0, 640, 480}, 0, 0, 400, 154,
       false},
  };
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    VideoAreaInput in;
    in.videoMode = c.mode;
    in.windowWidth = 1024;
    in.toolbarHeight = 60;
    in.freeHeight = 708;
    in.videoWidth = c.videoWidth;
    in.videoHeight = c.videoHeight;
    in.videoOffset = c.offset;
    in.displayHeight = 633;
    const VideoAreaLayout l = LayoutVideoArea(in);
    EXPECT_EQ(l.panel, c.panel);
    EXPECT_EQ(l.picture, c.picture);
    EXPECT_EQ(l.videoWidth, c.countedWidth);
    EXPECT_EQ(l.videoHeight, c.countedHeight);
    EXPECT_EQ(l.scrollBarHeight, c.scrollBar);
    EXPECT_EQ(l.pageCentringOffset, c.centring);
    EXPECT_EQ(l.bevels, c.bevels);
    EXPECT_EQ(l.notationHidden, c.mode == 1 || c.mode == 2);
    EXPECT_EQ(l.gap, 5);
  }
}

TEST(PageLayout, PageOnlyScrollBarBySceenHeight) {
  VideoAreaInput in;
  in.videoMode = 3;
  in.displayHeight = 900;
  in.smallScreenAdjust = 20;
  in.screenHeight = 480;
  // Up to a screen height of 768 the bar is 400 - 20 = 380; at 1024 it follows the display height,
  // 900 - 20 = 880.
  EXPECT_EQ(LayoutVideoArea(in).scrollBarHeight, 380);
  in.screenHeight = 768;
  EXPECT_EQ(LayoutVideoArea(in).scrollBarHeight, 380);
  in.screenHeight = 1024;
  EXPECT_EQ(LayoutVideoArea(in).scrollBarHeight, 880);
}

TEST(PageLayout, RelayoutForVideoHiddenCentresThePage) {
  RelayoutInput in;
  in.screenWidth = 1280;
  in.screenHeight = 1024;
  in.clientWidth = 1280;
  in.clientHeightBelowToolbar = 900;
  in.toolbarHeight = 60;
  in.displayPageHeight = 800;
  in.keyboardHeight = 50;
  RelayoutResult r = RelayoutForVideo(in);
  EXPECT_FALSE(r.panelVisible);
  EXPECT_EQ(r.scrollBarHeight, 750);  // wider than 1024: the whole display height
  // Half of the height left over: (900 - 750) / 2 = 75, and the scroll bar top is 60 + 75 = 135.
  EXPECT_EQ(r.pageCentringOffset, 75);
  EXPECT_EQ(r.scrollBarTop, 135);
  EXPECT_FALSE(r.notationVisible);  // page bitmaps are there

  in.screenWidth = 1024;
  EXPECT_EQ(RelayoutForVideo(in).scrollBarHeight, 350);  // held to 400 on narrower screens
  in.pageHeight = 800;
  // Centring on the scroll bar would give (900 - 350) / 2 = 275 and push the page out, so 900 -
  // 800 = 100 is used.
  EXPECT_EQ(RelayoutForVideo(in).pageCentringOffset, 100);  // an expanded page keeps its bottom on screen
  in.pageHeight = 400;
  in.screenHeight = 480;
  // At a screen height of 480 one more pixel goes: 400 - 50 - 1.
  EXPECT_EQ(RelayoutForVideo(in).scrollBarHeight, 349);

  in.shown = true;
  in.screenHeight = 768;
  in.videoWidth = 320;
  in.videoHeight = 245;
  in.videoTop = 63;
  in.pageBitmapsUnavailable = true;
  in.notationExists = true;
  in.pageCentringOffset = 3;
  r = RelayoutForVideo(in);
  EXPECT_TRUE(r.panelVisible);
  EXPECT_EQ(r.panelRect, (PageRect{480, 60, 800, 300}));  // moved up by the centring offset
  EXPECT_TRUE(r.notationVisible);
  // The video height of 245 includes 5 pixels below the panel, so the notation starts at 60 + 245
  // = 305 and runs to 60 + 900 = 960.
  EXPECT_EQ(r.notationRect, (PageRect{0, 305, 1280, 960}));
}

TEST(PageLayout, RelayoutForGuitarPutsThePageBelowTheFretboard) {
  RelayoutInput in;
  in.shown = true;
  in.screenWidth = 1024;
  in.screenHeight = 768;
  in.clientWidth = 1024;
  in.clientHeightBelowToolbar = 708;
  in.toolbarHeight = 60;
  in.displayPageHeight = 400;
  in.pageHeight = 400;
  in.guitarHeight = 168;
  in.guitarWidth = 900;
  const RelayoutResult r = RelayoutForGuitar(in);
  EXPECT_EQ(r.scrollBarHeight, 400);  // 400 - 168 grown back to the page height
  // Guitar and page are centred together: (708 - 168 - 400) / 2 = 70.
  EXPECT_EQ(r.pageCentringOffset, 70);
  EXPECT_EQ(r.panelRect, (PageRect{62, 130, 962, 298}));
  EXPECT_EQ(r.videoHeight, 168);
  EXPECT_EQ(r.scrollBarTop, 60 + 70 + 168);
  in.alwaysShowGuitar = true;
  // A guitar that is always shown stays directly under the tool bar and ignores the centring
  // offset.
  EXPECT_EQ(RelayoutForGuitar(in).panelRect.top, 60);
}

}  // namespace
