// Geometry of the text-and-graphics view: the two HTML panes (chapter
// headings, contents), the song picture and the memo box, and the height
// the panes may take below the tool bar. Plain numbers in pixels; the
// window applies them.
#pragma once
#include "mainwindow/PageWindowPlacement.h"

struct PaneLayoutInput {
  int toolbarHeight = 0;      // T: 0 when the tool bar is hidden or at the bottom
  int guitarHeight = 0;       // G: the guitar strip, 0 without it
  int pictureHeight = 0;      // M: SONGBMPANDMEMOHEIGHT
  int pictureWidth = 0;       // B: SONGBMPWIDTH
  int chapterSize = 150;      // C: CHAPTERFRAMESIZE (width side by side, height stacked)
  int contentWidth = 0;       // W
  int availableHeight = 0;    // H
  int frameWidth = 0;         // F
  int screenWidth = 0;
  int chapterPosition = 0;    // 0 left, 1 right, 2 above, 3 below
  bool ignoreTaskBar = false; // the window covers the task bar
  bool usingSongMemos = false;
};

struct PaneLayout {
  WindowRect memo, picture, contents, chapter;
};

// LayoutHtmlPanes: side by side (positions 0 and 1) the chapter pane takes
// C of the width and the full height below the guitar strip, the contents
// pane the rest below the picture row; stacked (2 and 3) both panes take the
// screen's width and the chapter pane C of the height. With ignoreTaskBar
// the frame (2F) comes off the widths. A position outside 0..3 counts as 0.
PaneLayout LayoutHtmlPanes(const PaneLayoutInput& in);

struct AvailableHeightInput {
  int screenHeight = 0;
  int newToolBarHeight = 0;  // 0 when the tool bar is hidden
  int menuHeight = 0;
  int captionHeight = 0;
  int frameHeight = 0;
  int taskbarHeight = 0;
  bool ignoreTaskBar = false;
};
// RelayoutAll's AvailableHeight: screens under 600 high lose the tool bar
// and the frame (+1); others also the menu and caption, then the frame with
// ignoreTaskBar, else the task bar.
int AvailableHeightFor(const AvailableHeightInput& in);

// The task bar's height: what the screen's available area leaves of its
// height; never below 0.
int TaskbarHeight(int screenHeight, int availableHeight);
