#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "mainwindow/ui/TopAreaLayout.h"

namespace {

QWidget* Block(int width, int height) {
  auto* b = new QWidget;
  b->setMinimumSize(width, height);
  b->setMaximumHeight(height);
  return b;
}

// The rows' height reaches the window's column: what is below the top area
// starts under its last row at every width, and the blocks get their places.
TEST(TopAreaLayout, RowsPushThePanesDownAndPlaceTheBlocks) {
  struct Case {
    int width;
    int belowTop;
    QRect bar, timeline, boxes;
    int boxesTopWithoutTimeline, belowTopWithoutTimeline;
  } cases[] = {
      // Bar and timeline share a row (the bar takes the spare; the lower
      // timeline centred in it), the boxes below; without the timeline the
      // boxes fit beside the bar.
      {1280, 40 + 4 + 26, QRect(0, 0, 644, 40), QRect(648, 5, 632, 30), QRect(0, 44, 1280, 26), 7, 40},
      // Each block its own row.
      {800, 40 + 4 + 30 + 4 + 26, QRect(0, 0, 800, 40), QRect(0, 44, 632, 30), QRect(0, 78, 800, 26), 44,
       40 + 4 + 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget;
    auto* flow = new TopAreaLayout(top);
    QWidget* bar = Block(560, 40);
    QWidget* timeline = Block(632, 30);
    QWidget* boxes = Block(420, 26);
    flow->AddBlock(bar, 1);
    flow->AddBlock(timeline, 0);
    flow->AddBlock(boxes, 1);
    column->addWidget(top);
    auto* below = new QWidget;
    column->addWidget(below, 1);
    window.resize(c.width, 600);
    window.show();
    column->activate();
    EXPECT_EQ(below->y(), c.belowTop);
    EXPECT_EQ(below->height(), 600 - c.belowTop);
    EXPECT_EQ(bar->geometry(), c.bar);
    EXPECT_EQ(timeline->geometry(), c.timeline);
    EXPECT_EQ(boxes->geometry(), c.boxes);
    // A hidden block gives its room back.
    timeline->hide();
    // The area's own layout request, then the column's it posts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes->y(), c.boxesTopWithoutTimeline);
    EXPECT_EQ(below->y(), c.belowTopWithoutTimeline);
  }
}

}  // namespace
