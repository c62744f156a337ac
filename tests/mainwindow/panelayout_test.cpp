/*
 * Checks how LayoutHtmlPanes divides the window among memo, picture, contents and chapter panes
 * for the four chapter positions, and how much height AvailableHeightFor leaves them. Base
 * supplies common sizes, single cases change one setting, and rectangles are compared as text.
 */
#include <gtest/gtest.h>

#include "mainwindow/PaneLayout.h"

namespace {

// Written as "x,y widthxheight", so the table stays short and a failure shows the whole rectangle.
std::string Text(const WindowRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// T 40, G 0, M 100, B 120, C 150, W 1024, H 700, F 4, screen 1024.
PaneLayoutInput Base(int position) {
  PaneLayoutInput in;
  in.toolbarHeight = 40;
  in.pictureHeight = 100;
  in.pictureWidth = 120;
  in.chapterSize = 150;
  in.contentWidth = 1024;
  in.availableHeight = 700;
  in.frameWidth = 4;
  in.screenWidth = 1024;
  in.chapterPosition = position;
  return in;
}

TEST(PaneLayoutTest, FourChapterPositions) {
  struct Case {
    const char* name;
    PaneLayoutInput in;
    const char *memo, *picture, *contents, *chapter;
  };
  PaneLayoutInput leftMemos = Base(0);
  leftMemos.usingSongMemos = true;
  PaneLayoutInput rightCovering = Base(1);
  rightCovering.ignoreTaskBar = true;
  PaneLayoutInput belowGuitar = Base(3);
  belowGuitar.guitarHeight = 131;
  // Beside the contents, 1024 - 150 = 874 remains, and the memo gets 874 - 120 - 3 = 751. The
  // centred picture starts at 150 + (874 - 120) / 2 = 527. Covering the task bar takes two frame
  // widths, 874 - 8 = 866. The guitar's 131 moves all panes down and comes off the contents: 700 -
  // 131 - 100 - 150 = 319.
  const Case cases[] = {
      // picture centred in the contents width without memos
      {"left", Base(0), "270,40 751x100", "527,40 120x100", "150,140 874x600", "0,40 150x700"},
      {"left with memos", leftMemos, "270,40 751x100", "150,40 120x100", "150,140 874x600", "0,40 150x700"},
      {"right", Base(1), "0,40 751x100", "754,40 120x100", "0,140 874x600", "874,40 150x700"},
      {"right covering the task bar", rightCovering, "0,40 743x100", "754,40 120x100", "0,140 866x600",
       "866,40 150x700"},
      {"above", Base(2), "0,40 901x100", "904,40 120x100", "0,290 1024x450", "0,140 1024x150"},
      {"below, guitar strip", belowGuitar, "0,171 901x100", "904,171 120x100", "0,271 1024x319",
       "0,590 1024x150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneLayout out = LayoutHtmlPanes(c.in);
    EXPECT_EQ(Text(out.memo), c.memo);
    EXPECT_EQ(Text(out.picture), c.picture);
    EXPECT_EQ(Text(out.contents), c.contents);
    EXPECT_EQ(Text(out.chapter), c.chapter);
  }
}

TEST(PaneLayoutTest, AvailableHeightAndTaskbar) {
  AvailableHeightInput in{768, 60, 20, 22, 4, 30, false};
  EXPECT_EQ(AvailableHeightFor(in), 768 - 60 - 20 - 22 - 30);
  in.ignoreTaskBar = true;
  // Two frame widths of 4 replace the 30 of the task bar.
  EXPECT_EQ(AvailableHeightFor(in), 768 - 60 - 20 - 22 - 8);
  in.screenHeight = 480;
  EXPECT_EQ(AvailableHeightFor(in), 480 - 60 - 8 + 1) << "small screens keep menu and caption above the screen";
  EXPECT_EQ(TaskbarHeight(1024, 984), 40);
  EXPECT_EQ(TaskbarHeight(1024, 1024), 0);
  // A second argument above the screen height gives 0, not a negative height.
  EXPECT_EQ(TaskbarHeight(1024, 1100), 0);
}

}  // namespace
