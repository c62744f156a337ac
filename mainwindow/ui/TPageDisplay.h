// The page area's parts put together for the main window: the page view and
// the page scroll bar inside the area below the tool bar, laid out by the
// page formulas. The main window creates one, calls Relayout after every
// size, tool-bar or option change, SongLoaded after a load and Follow on
// every position update.
//
// Window thread only. The widgets are children of the area widget.
#pragma once
#include <string>

#include "mainwindow/ui/TPageView.h"

class QScrollBar;
class QWidget;

struct PageDisplayGeometry {
  int clientWidth = 1024;   // the main window's client area
  int clientHeight = 768;
  int toolbarHeight = 0;    // everything above the area
  int screenWidth = 1024;
  int screenHeight = 768;
  int keyboardHeight = 0;
  int scrollBarWidth = 16;
  bool expanded = false;    // Options.ExpandNotationBitmaps
  int viewMode = 0;
  // A video song: its picture's own size, the video mode (0 strip above the
  // page, 1 and 2 in place of the page, 3 none), VIDEOOFFSET= and the strip
  // height of the screen class.
  bool videoSong = false;
  int videoMode = 0;
  int videoWidth = 0;
  int videoHeight = 0;
  int videoOffset = 0;
  int stripHeight = 120;
};

// The height a video song's strip (video mode 0) takes above the page, with
// its gap; 0 for every other layout.
int VideoStripOf(const PageDisplayGeometry& geometry);

class TPageDisplay {
public:
  // `area` is the widget below the tool bar; the view fills it.
  explicit TPageDisplay(QWidget* area);

  TPageView* View() const { return view_; }
  QScrollBar* ScrollBar() const { return scroll_; }
  // The black panel the video picture sits in (hidden without a video song).
  QWidget* VideoPanel() const { return videoPanel_; }
  // The widget showing the picture; reparented into the panel. Null: none.
  void SetVideoWidget(QWidget* picture);
  // The view's hooks; the scroll position hook stays the display's own when
  // `hooks` has none.
  void SetHooks(PageViewHooks hooks);

  // The page centred in the free height; a video song's panel placed by its
  // video mode (the page below the strip in mode 0, none in modes 1 and 2).
  void Relayout(const PageDisplayGeometry& geometry);
  // True when the video takes the page's place (modes 1 and 2 of a video song).
  bool VideoTakesPageArea() const { return videoTakesPage_; }
  // After a load: the song's archive (null: no pages), prefix and number;
  // the follower starts afresh and the scroll bar spans the bars.
  void SongLoaded(MemoryZipObj* archive, const std::string& prefix, int song);
  // The bar array changed: the scroll bar runs to max(BarCount, 1).
  void BarsChanged();
  void Follow(const FollowInputs& in) { view_->Follow(in); }

private:
  QWidget* area_;
  TPageView* view_;
  QScrollBar* scroll_;
  QWidget* videoPanel_;
  QWidget* picture_ = nullptr;
  bool videoTakesPage_ = false;
};
