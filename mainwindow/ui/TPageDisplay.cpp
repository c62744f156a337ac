/*
 * Assembles the page area and turns one PageDisplayGeometry into positions for the page view, the
 * scroll bar and the video panel. Relayout computes the page size, then the centring and the
 * scroll bar, and for a video song lets the video layout override parts of these before the view
 * gets the result. The scroll bar and the panel are children of the view and are placed in its
 * coordinates, while the page formulas measure the scroll bar's top with the tool bar included.
 * Loading a song and changing the bars both take the scroll range from the global BarCount.
 */
#include "mainwindow/ui/TPageDisplay.h"

#include <QPalette>
#include <QScrollBar>
#include <algorithm>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"

TPageDisplay::TPageDisplay(QWidget* area)
    : area_(area),
      view_(new TPageView(area)),
      scroll_(new QScrollBar(Qt::Vertical, view_)),
      videoPanel_(new QWidget(view_)) {
  scroll_->setObjectName("PageScrollBar");
  videoPanel_->setObjectName("VideoPanel");
  videoPanel_->setAutoFillBackground(true);
  QPalette black = videoPanel_->palette();
  black.setColor(QPalette::Window, Qt::black);
  videoPanel_->setPalette(black);
  videoPanel_->hide();
  // An empty set still installs the default scroll hook, so the view can move the scroll bar
  // before an owner has set any hooks.
  SetHooks({});
}

// Replaces the view's whole hook set, so hooks given earlier through SetDeveloperHooks are lost
// and must be set again afterwards.
void TPageDisplay::SetHooks(PageViewHooks hooks) {
  if (!hooks.setScrollPosition) hooks.setScrollPosition = [this](int bar) { scroll_->setValue(bar); };
  view_->SetHooks(std::move(hooks));
}

void TPageDisplay::SetVideoWidget(QWidget* picture) {
  if (picture_ == picture) return;
  picture_ = picture;
  if (picture_) {
    // As a child of the panel the picture is placed in panel coordinates and hidden with it; it
    // gets its place at the next Relayout.
    picture_->setParent(videoPanel_);
    picture_->show();
  }
}

int VideoStripOf(const PageDisplayGeometry& g) {
  if (!g.videoSong || g.videoMode != 0 || g.viewMode != 0) return 0;
  const int height = g.videoOffset != 0 ? g.stripHeight : g.videoHeight;
  return VideoStripHeightOf(g.videoMode, height, VideoGapFor(g.screenHeight)) + VideoGapFor(g.screenHeight);
}

void TPageDisplay::Relayout(const PageDisplayGeometry& g) {
  view_->setGeometry(0, 0, area_->width(), area_->height());
  PageLayoutInput in;
  in.clientWidth = g.clientWidth;
  in.clientHeight = g.clientHeight;
  in.toolbarHeight = g.toolbarHeight;
  in.scrollBarWidth = g.scrollBarWidth;
  in.bitmapWidth = NotationBitmapWidth;
  in.bitmapHeight = NotationBitmapHeight;
  in.expanded = g.expanded;
  in.videoStripHeight = VideoStripOf(g);
  PageViewLayout layout;
  layout.size = ComputePageDisplaySize(in);
  // A client narrower than the area (room kept for the frame rings): the
  // page is still centred in the whole area.
  const int shift = std::max(area_->width() - g.clientWidth, 0) / 2;
  // An area of 1024 with a client of 1000 gives a shift of 12. Page and scroll bar move by the
  // same amount to stay side by side.
  layout.size.pageLeftOffset += shift;
  layout.size.scrollBarLeft += shift;
  layout.keyboardHeight = g.keyboardHeight;
  layout.screenHeight = g.screenHeight;

  RelayoutInput r;
  r.screenWidth = g.screenWidth;
  r.screenHeight = g.screenHeight;
  r.clientWidth = g.clientWidth;
  r.toolbarHeight = g.toolbarHeight;
  r.clientHeightBelowToolbar = g.clientHeight - g.toolbarHeight;
  r.keyboardHeight = g.keyboardHeight;
  // The scroll bar spans the page as drawn (its own size unless expanded).
  r.displayPageHeight = layout.size.pageHeight;
  r.pageHeight = layout.size.pageHeight;
  r.viewMode = g.viewMode;
  RelayoutResult placed = RelayoutForVideo(r);
  layout.centringOffset = placed.pageCentringOffset;
  videoTakesPage_ = false;
  const bool video = g.videoSong && picture_ != nullptr && g.videoMode != 3 && g.viewMode == 0;
  if (video) {
    // The area is the video's window: its own width stands for the screen's.
    VideoAreaInput v;
    v.videoMode = g.videoMode;
    v.screenWidth = v.windowWidth = area_->width();
    v.screenHeight = g.screenHeight;
    v.freeHeight = area_->height();
    v.videoWidth = g.videoWidth;
    v.videoHeight = g.videoHeight;
    v.videoOffset = g.videoOffset;
    v.stripHeight = g.stripHeight;
    v.displayHeight = layout.size.pageHeight;
    const VideoAreaLayout va = LayoutVideoArea(v);
    // The right and bottom edges are exclusive while QRect's corners are inclusive, hence the - 1:
    // left 0 and right 320 give a panel 320 wide.
    const QRect panel(QPoint(va.panel.left, va.panel.top), QPoint(va.panel.right - 1, va.panel.bottom - 1));
    videoPanel_->setGeometry(panel);
    picture_->setGeometry(QRect(QPoint(va.picture.left, va.picture.top),
                                QPoint(va.picture.right - 1, va.picture.bottom - 1)));
    layout.videoRect = panel;
    if (g.videoMode == 0) {
      layout.frameVideo = true;
      layout.centringOffset = va.pageCentringOffset;
      layout.videoHeight = va.videoHeight + va.gap;
      // With a tool bar of 60, an offset of 20 and a video height of 130 the top is 210;
      // setGeometry below takes the 60 off again, giving 150, which is the page's own top in the
      // view.
      placed.scrollBarTop = g.toolbarHeight + layout.centringOffset + layout.videoHeight;
      placed.scrollBarHeight = va.scrollBarHeight;
    } else {
      videoTakesPage_ = true;
      placed.scrollBarVisible = false;
    }
  }
  videoPanel_->setVisible(video);
  view_->SetPageLayout(layout);
  view_->SetViewMode(g.viewMode);
  scroll_->setGeometry(layout.size.scrollBarLeft, placed.scrollBarTop - g.toolbarHeight, g.scrollBarWidth,
                       std::max(placed.scrollBarHeight, 0));
  scroll_->setVisible(placed.scrollBarVisible);
}

void TPageDisplay::BarsChanged() {
  scroll_->setRange(1, std::max<int>(BarCount, 1));
  view_->update();
}

void TPageDisplay::SongLoaded(MemoryZipObj* archive, const std::string& prefix, int song) {
  // Reset first: it forgets the shown page's number, so a page of the old song is not looked up in
  // the new archive.
  view_->ResetForSong();
  view_->SetSong(archive, prefix, song);
  scroll_->setRange(1, std::max<int>(BarCount, 1));
  scroll_->setValue(1);
}
