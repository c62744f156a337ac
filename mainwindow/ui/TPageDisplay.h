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
};

class TPageDisplay {
public:
  // `area` is the widget below the tool bar; the view fills it.
  explicit TPageDisplay(QWidget* area);

  TPageView* View() const { return view_; }
  QScrollBar* ScrollBar() const { return scroll_; }

  // No video and no fretboard shown: the page centred in the free height.
  void Relayout(const PageDisplayGeometry& geometry);
  // After a load: the song's archive (null: no pages), prefix and number;
  // the follower starts afresh and the scroll bar spans the bars.
  void SongLoaded(MemoryZipObj* archive, const std::string& prefix, int song);
  void Follow(const FollowInputs& in) { view_->Follow(in); }

private:
  QWidget* area_;
  TPageView* view_;
  QScrollBar* scroll_;
};
