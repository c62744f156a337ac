#include "mainwindow/ui/TPageDisplay.h"

#include <QScrollBar>
#include <algorithm>

#include "content/BarArray.h"
#include "content/ContentDefinition.h"

TPageDisplay::TPageDisplay(QWidget* area)
    : area_(area), view_(new TPageView(area)), scroll_(new QScrollBar(Qt::Vertical, view_)) {
  scroll_->setObjectName("PageScrollBar");
  PageViewHooks hooks;
  hooks.setScrollPosition = [this](int bar) { scroll_->setValue(bar); };
  view_->SetHooks(hooks);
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
  PageViewLayout layout;
  layout.size = ComputePageDisplaySize(in);
  layout.keyboardHeight = g.keyboardHeight;
  layout.screenHeight = g.screenHeight;

  RelayoutInput r;
  r.screenWidth = g.screenWidth;
  r.screenHeight = g.screenHeight;
  r.clientWidth = g.clientWidth;
  r.toolbarHeight = g.toolbarHeight;
  r.clientHeightBelowToolbar = g.clientHeight - g.toolbarHeight;
  r.keyboardHeight = g.keyboardHeight;
  r.displayPageHeight = layout.size.displayHeight;
  r.pageHeight = layout.size.pageHeight;
  r.viewMode = g.viewMode;
  const RelayoutResult placed = RelayoutForVideo(r);
  layout.centringOffset = placed.pageCentringOffset;
  view_->SetPageLayout(layout);
  view_->SetViewMode(g.viewMode);
  scroll_->setGeometry(layout.size.scrollBarLeft, placed.scrollBarTop - g.toolbarHeight, g.scrollBarWidth,
                       std::max(placed.scrollBarHeight, 0));
  scroll_->setVisible(placed.scrollBarVisible);
}

void TPageDisplay::SongLoaded(MemoryZipObj* archive, const std::string& prefix, int song) {
  view_->ResetForSong();
  view_->SetSong(archive, prefix, song);
  scroll_->setRange(1, std::max<int>(BarCount, 1));
  scroll_->setValue(1);
}
