/*
 * Computes pane rectangles, and the height available to them, by adding and subtracting sizes.
 * Rows run down from the tool bar through the guitar strip and the picture row to the contents;
 * the stacked positions finish in their own branch, and the side by side ones share the code after
 * it.
 */
#include "mainwindow/PaneLayout.h"

#include <algorithm>

#include "song/Rounding.h"

PaneLayout LayoutHtmlPanes(const PaneLayoutInput& in) {
  const int T = in.toolbarHeight, G = in.guitarHeight, M = in.pictureHeight, B = in.pictureWidth;
  const int C = in.chapterSize, W = in.contentWidth, H = in.availableHeight, F = in.frameWidth;
  const int frame = in.ignoreTaskBar ? 2 * F : 0;
  PaneLayout out;
  out.memo.y = out.picture.y = T + G;
  out.memo.height = out.picture.height = M;
  out.picture.width = B;
  if (in.chapterPosition == 2 || in.chapterPosition == 3) {
    out.contents.x = out.chapter.x = 0;
    out.contents.width = out.chapter.width = in.screenWidth - frame;
    out.contents.height = H - G - M - C;
    out.chapter.height = C;
    out.memo.x = 0;
    out.memo.width = W - B - 3;
    out.picture.x = W - B;
    if (in.chapterPosition == 3) {
      out.contents.y = T + G + M;
      out.chapter.y = T + G + M + out.contents.height;
    } else {
      out.contents.y = T + G + M + C;
      out.chapter.y = T + G + M;
    }
    return out;
  }
  out.contents.y = T + G + M;
  out.contents.height = H - G - M;
  out.chapter.y = T + G;
  out.chapter.height = H - G;
  out.chapter.width = C;
  out.memo.width = W - C - B - 3;
  if (in.chapterPosition == 1) {
    out.contents.x = 0;
    out.chapter.x = W - C - (in.ignoreTaskBar && in.screenWidth >= 800 ? 2 * F : 0);
    out.memo.x = 0;
    out.picture.x = W - C - B;
  } else {
    out.chapter.x = 0;
    out.contents.x = out.chapter.width;
    out.memo.x = out.contents.x + B;
    out.picture.x = out.contents.x;
    // Without song memos the picture is centred over the contents pane: W 1000, C 150 and B 300
    // leave 550, so it moves 275 right, to 425.
    if (!in.usingSongMemos) out.picture.x += static_cast<int>(RoundEven((W - C - B) / 2.0));
  }
  out.contents.width = W - C - frame;
  out.memo.width -= frame;
  return out;
}

int AvailableHeightFor(const AvailableHeightInput& in) {
  // With a 40 pixel tool bar and a 4 pixel frame, a 480 high screen leaves 480 - 40 - 8 + 1 = 433.
  if (in.screenHeight < 600) return in.screenHeight - in.newToolBarHeight - 2 * in.frameHeight + 1;
  int h = in.screenHeight - in.newToolBarHeight - in.menuHeight - in.captionHeight;
  return h - (in.ignoreTaskBar ? 2 * in.frameHeight : in.taskbarHeight);
}

int TaskbarHeight(int screenHeight, int availableHeight) { return std::max(0, screenHeight - availableHeight); }
