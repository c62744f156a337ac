#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWidget>

#include "content/BarArray.h"
#include "mainwindow/ui/TPageDisplay.h"

namespace {

const std::string kDemo = std::string(KF_BINARY_DIR) + "/demo/";

struct VideoCase {
  const char* name;
  int videoMode;
  int viewMode;
  bool panelShown;
  QRect panel;
  QRect picture;      // inside the panel
  bool takesPage;
  int pageTop;        // the page origin's y
  bool scrollShown;
};

// A 320x240 video in a 1000x700 page area on a 1280x1024 screen, the page
// at its own size (632x400).
TEST(PageDisplayVideo, ThePanelGoesWhereTheVideoModeSays) {
  ASSERT_TRUE(ReadBarArrayFile(kDemo + "KD001.BRY", false));
  const VideoCase cases[] = {
      // Strip above the page: the scroll bar as high as the page (400),
      // (700 - 400 - 240 - 5) / 2 = 27 above.
      {"strip", 0, 0, true, QRect(340, 27, 320, 240), QRect(0, 0, 320, 240), false, 27 + 240 + 5, true},
      // In place of the page, centred, with 2-pixel bevels.
      {"page area", 1, 0, true, QRect(340, 230, 320, 240), QRect(2, 2, 316, 236), true, 0, false},
      // Mode 3 and the text view: no video panel, the page centred alone.
      {"none", 3, 0, false, QRect(), QRect(), false, 150, true},
      {"text view", 0, 1, false, QRect(), QRect(), false, 150, false},
  };
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget area;
    area.resize(1000, 700);
    TPageDisplay display(&area);
    QWidget picture;
    display.SetVideoWidget(&picture);
    EXPECT_EQ(picture.parentWidget(), display.VideoPanel());
    PageDisplayGeometry g;
    g.clientWidth = 1000;
    g.clientHeight = 700;
    g.screenWidth = 1280;
    g.screenHeight = 1024;
    g.viewMode = c.viewMode;
    g.videoSong = true;
    g.videoMode = c.videoMode;
    g.videoWidth = 320;
    g.videoHeight = 240;
    display.Relayout(g);
    display.SongLoaded(nullptr, "KD", 6);
    EXPECT_EQ(display.VideoPanel()->isVisibleTo(&area), c.panelShown);
    EXPECT_EQ(display.VideoTakesPageArea(), c.takesPage);
    EXPECT_EQ(display.ScrollBar()->isVisibleTo(&area), c.scrollShown);
    const PageViewLayout& l = display.View()->Layout();
    if (c.panelShown) {
      EXPECT_EQ(display.VideoPanel()->geometry(), c.panel);
      EXPECT_EQ(picture.geometry(), c.picture);
      // The page is never painted over the video; framed only in the strip.
      EXPECT_EQ(l.videoRect, c.panel);
      EXPECT_EQ(l.frameVideo, c.videoMode == 0);
    } else {
      EXPECT_TRUE(l.videoRect.isEmpty());
    }
    if (!c.takesPage) {
      EXPECT_EQ(display.View()->PageOrigin(), QPoint(172, c.pageTop));  // (1000 - 656) / 2
      if (c.scrollShown) EXPECT_EQ(display.ScrollBar()->geometry(), QRect(172 + 632 + 8, c.pageTop, 16, 400));
    }
  }
  ResetBarArrayState();
}

TEST(PageDisplayVideo, AStripWithAnOffsetShowsTheStripOfThePicture) {
  QWidget area;
  area.resize(1000, 700);
  TPageDisplay display(&area);
  QWidget picture;
  display.SetVideoWidget(&picture);
  PageDisplayGeometry g;
  g.clientWidth = 1000;
  g.clientHeight = 700;
  g.screenWidth = 1280;
  g.screenHeight = 1024;
  g.videoSong = true;
  g.videoWidth = 320;
  g.videoHeight = 240;
  g.videoOffset = 100;
  g.stripHeight = 120;
  display.Relayout(g);
  // 640 wide, 120 high; the picture moved up by the offset inside it.
  EXPECT_EQ(display.VideoPanel()->geometry().size(), QSize(640, 120));
  EXPECT_EQ(display.VideoPanel()->x(), 180);
  EXPECT_EQ(picture.geometry(), QRect(0, -100, 640, 476));
  // Without a picture widget nothing is placed.
  TPageDisplay bare(&area);
  bare.Relayout(g);
  EXPECT_FALSE(bare.VideoPanel()->isVisibleTo(&area));
}

}  // namespace
