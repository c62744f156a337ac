// The clip window's layout and its timer's rules.
#include <gtest/gtest.h>

#include "audio/ClipWindowLayout.h"

namespace {
TEST(ClipWindowLayout, AHtmlPageUnderASoundClipMakesTheWindowTwoPixelsMoreThanThePage) {
  ClipLayoutInput in;
  // The same input without a page is the baseline, so the difference below is the page's share
  // alone: 200 + 2 = 202.
  const ClipLayout bare = LayOutClipWindow(in);
  in.htmlWidth = 400;
  in.htmlHeight = 200;
  const ClipLayout page = LayOutClipWindow(in);
  EXPECT_EQ(page.window.height - bare.window.height, 202);
  EXPECT_EQ(page.html.y, in.controls + 2);
  EXPECT_EQ(page.closeTop, page.html.y + 200 + 5) << "Close 5 pixels below the page";
  EXPECT_TRUE(page.closeVisible);
  // The 400 pixel page does not narrow the window: it stays 1240 wide, which puts the page at
  // (1240 - 8 - 400) / 2 = 416.
  EXPECT_EQ(page.window.width, 1280 - 40);
  EXPECT_EQ(page.html.x, (page.window.width - 8 - 400) / 2) << "the page centred";
}

TEST(ClipWindowLayout, PictureClipsTakeTheirSizeAndStayOnTheScreen) {
  struct Case {
    int vw, vh, screenW, screenH;
    // As x, y, width, height. The 640 x 480 clip needs 649 x 561; on 800 x 600 that centres at
    // 75.5 -> 76 and 19.5 -> 20.
    ClipRect window;
  };
  // 2 x 4 border + 1 wide; 2 x 4 + 20 caption + 48 controls + 5 high.
  const Case cases[] = {
      // Centred with halves to even: (1024 - 321) / 2 = 351.5 -> 352.
      {320, 240, 1280, 1024, {476, 352, 329, 321}},
      {640, 480, 800, 600, {76, 20, 649, 561}},
      {1920, 1080, 800, 600, {0, 0, 800, 600}},  // too big: held to the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vw << "x" << c.vh << " on " << c.screenW);
    ClipLayoutInput in;
    in.video = true;
    in.videoWidth = c.vw;
    in.videoHeight = c.vh;
    in.screenWidth = c.screenW;
    in.screenHeight = c.screenH;
    const ClipLayout l = LayOutClipWindow(in);
    EXPECT_EQ(l.window, c.window);
    // The panel keeps the full picture size even where the window is cut to the screen, as with
    // 1920 x 1080 on 800 x 600.
    EXPECT_EQ(l.panel.width, c.vw);
    EXPECT_EQ(l.panel.height, c.vh);
    EXPECT_FALSE(l.closeVisible);
  }
}

TEST(ClipWindowLayout, AWaveWithoutAPageSitsOnTheMainWindowsStrip) {
  ClipLayoutInput in;
  in.wavAnchored = true;
  in.anchorBottom = 700;
  const ClipLayout l = LayOutClipWindow(in);
  // The anchor fixes the bottom edge, so the top follows from the window's height.
  EXPECT_EQ(l.window.y + l.window.height, 700);
  in.anchorBottom = 10;  // never above the screen
  EXPECT_EQ(LayOutClipWindow(in).window.y, 0);
}

TEST(ClipWindowLayout, Extensions) {
  EXPECT_EQ(ClipExtension("/a/b/Song.mid"), ".MID");
  // A dot in a directory name does not start an extension.
  EXPECT_EQ(ClipExtension("/a.b/noext"), "");
  EXPECT_TRUE(IsVideoClip(".WMV"));
  EXPECT_FALSE(IsVideoClip(".WAV"));
}

TEST(ClipWindowLayout, TimerAndScrollBar) {
  // 29.99 % is truncated, not rounded to 30.
  EXPECT_EQ(ClipTimerTick(true, false, 2999, 10000, false).scrollPercent, 29);
  EXPECT_EQ(ClipTimerTick(true, false, 5, 0, false).scrollPercent, -1) << "no length yet";
  EXPECT_EQ(ClipTimerTick(false, true, 10000, 10000, true).rewindAndPlay, false) << "not playing";
  // At the end of the clip a rewind needs both playing and loop; the bar then goes to 0 rather
  // than 100.
  const ClipTick loop = ClipTimerTick(true, true, 10000, 10000, true);
  EXPECT_TRUE(loop.rewindAndPlay);
  EXPECT_EQ(loop.scrollPercent, 0);
  EXPECT_FALSE(ClipTimerTick(true, false, 10000, 10000, true).rewindAndPlay) << "loop off";
  // Half of 9999 is 4999.5, truncated; a percentage above 100 is held to the clip's length.
  EXPECT_EQ(ClipScrollTarget(9999, 50), 4999);
  EXPECT_EQ(ClipScrollTarget(1000, 150), 1000);
}
}  // namespace
