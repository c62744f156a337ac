#include <gtest/gtest.h>

#include "mainwindow/PageWindowPlacement.h"

namespace {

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
      {"small screen: over it, shrunk", {276, 0, 524, 444}, {126, 155, 548, 490}, {0, 0, 800, 600},
       {126, 0, 524, 151}},
      {"the dialog fills the screen", {0, 0, 300, 300}, {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 300, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowRect got = WindowBeside(c.wanted, c.dialog, c.screen);
    EXPECT_EQ(got, c.placed) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

TEST(HelpBesideADialog, TheWindowFrameIsKeptClearToo) {
  // 5-pixel borders and a 25-pixel title: the frame, not only the inside, stays clear.
  const WindowRect frame{5, 25, 10, 30};
  const WindowRect got = WindowBeside({400, 0, 520, 440}, {100, 100, 500, 400}, {0, 0, 1280, 1024}, frame);
  EXPECT_EQ(got, (WindowRect{609, 125, 520, 440}));
  EXPECT_GE(got.x - frame.x, 100 + 500) << "the left border is right of the dialog";
}

}  // namespace
