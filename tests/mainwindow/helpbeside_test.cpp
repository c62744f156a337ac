/*
 * Checks where WindowBeside puts a help window so that the dialog it belongs to stays usable. The
 * function takes the wanted place, the dialog and the screen, and optionally the window frame and
 * the dialog's buttons. It prefers a spot clear of the dialog, shrinks the window if it must, and
 * falls back to a corner of the screen, where the buttons decide which corner. Rectangles are x,
 * y, width and height.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mainwindow/PageWindowPlacement.h"

namespace {

// The gap to the dialog is 4 pixels: on the right 100 + 500 + 4 = 604, on the left 700 - 4 - 520 =
// 176, below 50 + 400 + 4 = 454. Over the dialog the height shrinks to 320 - 4 = 316. The corner
// window is cut to half the screen, 400x300, unless it was smaller already.
TEST(HelpBesideADialog, GoesWhereMostOfItFitsAndCoversNoneOfTheDialog) {
  const WindowRect screen{0, 0, 1280, 1024};
  const struct {
    const char* what;
    WindowRect wanted, dialog, screen;
    WindowRect placed;
  } cases[] = {
      {"already clear: stays", {900, 0, 300, 400}, {100, 100, 500, 400}, screen, {900, 0, 300, 400}},
      {"room on the right", {400, 0, 520, 440}, {100, 100, 500, 400}, screen, {604, 100, 520, 440}},
      {"dialog at the right edge: left", {760, 0, 520, 440}, {700, 200, 560, 480}, screen, {176, 200, 520, 440}},
      {"wide dialog: under it", {760, 0, 520, 440}, {0, 50, 1280, 400}, screen, {0, 454, 520, 440}},
      {"room over it for a usable window", {276, 0, 524, 444}, {126, 320, 548, 270}, {0, 0, 800, 600},
       {126, 0, 524, 316}},
      // No room anywhere beside: a usable window in a corner, over the least of the dialog.
      {"small screen: a usable window at a corner", {276, 0, 524, 444}, {126, 155, 548, 490}, {0, 0, 800, 600},
       {400, 0, 400, 300}},
      {"a small help window keeps its size", {276, 0, 300, 200}, {126, 55, 548, 490}, {0, 0, 800, 600},
       {500, 0, 300, 200}},
      {"the dialog fills the screen", {0, 0, 300, 300}, {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowRect got = WindowBeside(c.wanted, c.dialog, c.screen);
    EXPECT_EQ(got, c.placed) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

TEST(HelpBesideADialog, WithNoRoomBesideItCoversNoneOfTheDialogsButtons) {
  // Print Options at 800x600: 548x490 with its buttons along the foot.
  const WindowRect screen{0, 0, 800, 600}, dialog{126, 55, 548, 490};
  // The right-hand top corner is taken when no button lies in it. In the last case buttons lie in
  // three of the 400x300 corners, which leaves only the one at the foot on the left.
  const struct {
    const char* what;
    std::vector<WindowRect> buttons;
    WindowRect placed;
  } cases[] = {
      {"buttons at the foot", {{140, 505, 100, 25}, {560, 505, 100, 25}}, {400, 0, 400, 300}},
      {"a button at the top right: the other corner", {{580, 70, 80, 25}}, {0, 0, 400, 300}},
      {"buttons down the right side: at the foot on the left",
       {{580, 70, 80, 25}, {580, 260, 80, 25}, {580, 480, 80, 25}, {130, 60, 80, 25}},
       {0, 300, 400, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowRect got = WindowBeside({276, 0, 524, 444}, dialog, screen, {}, c.buttons);
    EXPECT_EQ(got, c.placed) << got.x << "," << got.y << " " << got.width << "x" << got.height;
    // Two rectangles overlap only if they do so on both axes. The comparisons are strict, so edges
    // that merely touch are allowed.
    for (const WindowRect& b : c.buttons)
      EXPECT_FALSE(got.x < b.x + b.width && b.x < got.x + got.width && got.y < b.y + b.height && b.y < got.y + got.height)
          << "over the button at " << b.x << "," << b.y;
  }
  // With a frame, its border stays off the buttons too.
  const WindowRect frame{5, 25, 10, 30};
  // The frame gives the left border, the title height, and the total extra width and height. The
  // outer window fills the 400x300 corner, so the inside is 400 - 10 by 300 - 30, moved in by 5
  // and 25.
  const WindowRect got = WindowBeside({276, 0, 524, 444}, dialog, screen, frame, {{580, 70, 80, 25}});
  EXPECT_EQ(got, (WindowRect{5, 25, 390, 270}));
}

TEST(HelpBesideADialog, TheWindowFrameIsKeptClearToo) {
  // 5-pixel borders and a 25-pixel title: the frame, not only the inside, stays clear.
  const WindowRect frame{5, 25, 10, 30};
  // The frame's outer corner lands at 604,100 as without a frame. The returned rectangle is the
  // inside, 5 further right and 25 further down.
  const WindowRect got = WindowBeside({400, 0, 520, 440}, {100, 100, 500, 400}, {0, 0, 1280, 1024}, frame);
  EXPECT_EQ(got, (WindowRect{609, 125, 520, 440}));
  EXPECT_GE(got.x - frame.x, 100 + 500) << "the left border is right of the dialog";
}

}  // namespace
