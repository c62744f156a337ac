// The page area of the main window: everything below the tool bar that is
// not a pane or the video. It shows the current page bitmap, the bar mark,
// the look-ahead half page and the hot spots, and takes the mouse on the page.
//
// Painting happens only in paintEvent, from state: the two page pictures are
// cached as images, the mark and the half page are drawn over them, and the
// follower only changes state and asks for an update of the rectangles that
// changed. The video rectangle is never painted over.
//
// Coordinates: the widget's (0, 0) is the top of the free area below the tool
// bar; the page origin is (PageLeftOffset, PageCentringOffset + VideoHeight).
//
// Window thread only. The archive, the page button host and the bar array are
// the main window's; the widget does not own them.
#pragma once
#include <QImage>
#include <QWidget>
#include <QByteArray>
#include <array>
#include <functional>
#include <future>
#include <string>

#include "mainwindow/HotSpots.h"
#include "mainwindow/PageFollower.h"
#include "mainwindow/PageLayout.h"
#include "mainwindow/ui/THotSpotButton.h"

class MemoryZipObj;
class PageButtonHost;

// What the page view asks of the main window beyond drawing. Every hook is
// optional.
struct PageViewHooks {
  std::function<void()> followSectionBox;
  std::function<void(int item)> selectSection;
  std::function<void()> resyncSectionBox;
  std::function<void(int bar)> setScrollPosition;
  std::function<void(int32_t tick)> setNextBarTick;
  std::function<void(int bar)> selectBarInEditor;
  // A bar on the shown page was clicked (the window stops, moves there and
  // restarts as it does for every jump); the double click that follows a
  // bar click while stopped.
  std::function<void(int bar)> barClicked;
  std::function<void()> barDoubleClicked;
  // Developer mode: the button editor for an existing hot spot (Ctrl+click)
  // or a new button (right click), at page-bitmap pixels.
  std::function<void(int buttonIndex, int x, int y)> editButton;
  // Developer mode: a bar edge was moved (the bar array is saved by the tools).
  std::function<void(int bar)> barEdited;
  std::function<bool()> songPlaying;
};

// Where the page sits; from the layout.
struct PageViewLayout {
  PageDisplaySize size;
  int centringOffset = 0;   // PageCentringOffset
  int videoHeight = 0;      // VideoHeight
  int keyboardHeight = 0;
  int screenHeight = 768;   // the frame around the page is drawn from 600 up
  QRect videoRect;          // never painted (widget coordinates); empty: none
  bool frameVideo = false;  // a video song in video mode 0: the page's frame around the video too
};

// Developer edge cursors, as the keypad selects them.
enum class EdgeCursor { None = 0, Top = 7, Bottom = 8, Left = 9, Right = 10 };

class TPageView : public QWidget, public PageSurface {
  Q_OBJECT
public:
  explicit TPageView(QWidget* parent = nullptr);
  ~TPageView() override;

  void SetHooks(PageViewHooks hooks) { hooks_ = std::move(hooks); }
  // The developer tools own these two hooks; the page part the others.
  void SetDeveloperHooks(std::function<void(int buttonIndex, int x, int y)> editButton,
                         std::function<void(int bar)> barEdited) {
    hooks_.editButton = std::move(editButton);
    hooks_.barEdited = std::move(barEdited);
  }
  void SetButtonHost(PageButtonHost* host) { buttonHost_ = host; }
  // The song's archive (may be null: no pages), prefix and number.
  void SetSong(MemoryZipObj* archive, const std::string& prefix, int song);
  void SetPageLayout(const PageViewLayout& layout);
  const PageViewLayout& Layout() const { return layout_; }
  void SetViewMode(int mode) { viewMode_ = mode; update(); }
  void SetDeveloperMode(bool on) { developerMode_ = on; }
  void SetShowErrorMessages(bool on) { showErrors_ = on; }

  // The follower over this view.
  void Follow(const FollowInputs& in) { FollowPlayPosition(state_, in, *this); }
  PageFollowerState& State() { return state_; }
  // After a stop: the half page goes, the page, mark and hot spots again.
  void DrawNotationPage();
  // Playback starts: the next page error is reported again.
  void ResetPageErrorReport() { pageErrorShown_ = false; }
  // The song loader: state back to no page, pictures dropped.
  void ResetForSong();
  // Waits until the preloaded page has been decoded (benchmarks: a bar lasts
  // longer than the decoding).
  void FinishPreload() { TakePreloaded(); }

  QPoint PageOrigin() const;
  // The mark's outline in widget coordinates (empty without a bar).
  QRect BarFrameRect(int bar) const;
  int VisibleHotSpots() const;
  THotSpotButton* HotSpot(int i) const { return hotSpots_[static_cast<size_t>(i)]; }
  bool BlackPage() const { return blackPage_; }
  EdgeCursor Edge() const { return edge_; }

  // ---- PageSurface ----
  void ClearToBlack() override;
  void PlaceHotSpots(int page) override;
  void FollowSectionBox() override;
  void SelectBarInEditor(int bar) override;
  void SelectSection(int item) override;
  void ResyncSectionBox() override;
  void SetScrollPosition(int bar) override;
  void SetNextBarTick(int32_t tick) override;
  void MarkBar(int bar) override;
  void ShowPreloaded() override;
  void ShowFromArchive(int page1) override;
  bool Preload(int page1) override;
  void ShowHalfPage(bool on) override;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  bool LoadPage(int page1, QImage& into);
  // The member extracted into the archive's buffer (to be freed by the
  // caller), or false (reported).
  bool ExtractPage(int page1, std::string& member);
  // The preloaded page into page2_ once its decoding has finished (waits for
  // it if need be); false when it could not be decoded (reported).
  bool TakePreloaded();
  void DropPreloaded();
  void ReportPageError(const std::string& member, bool notFound, bool decodeFailed);
  QRect PageRectOnScreen() const;
  void DrawPagePicture(QPainter& p, const QImage& picture) const;
  void HotSpotClicked(int index, Qt::KeyboardModifiers modifiers);
  void SetEdgeCursor(EdgeCursor edge);

  PageFollowerState state_;
  PageViewLayout layout_;
  PageViewHooks hooks_;
  PageButtonHost* buttonHost_ = nullptr;
  MemoryZipObj* archive_ = nullptr;
  std::string prefix_;
  int song_ = 0;
  QImage page1_, page2_;  // PageBitmap1 (shown), PageBitmap2 (preloaded)
  int page1Number_ = 0, page2Number_ = 0;  // their pages (1-based; 0 none)
  // The shown page decoded again at the page's size when it has another:
  // a picture made for an earlier layout is never stretched to a new one.
  void FitShownPage();
  // The preloaded page while a worker decodes and scales it: a turn from it
  // is then an exchange, and no pump tick pays for the decoding.
  std::future<QImage> decoding_;
  std::string decodingMember_;
  bool blackPage_ = true;
  int markedBar_ = -1;
  bool halfPage_ = false;
  bool pageErrorShown_ = false;
  bool barClicked_ = false;
  bool developerMode_ = false;
  bool showErrors_ = true;
  int viewMode_ = 0;
  EdgeCursor edge_ = EdgeCursor::None;
  std::array<THotSpotButton*, kMaxHotSpots> hotSpots_{};
  std::vector<HotSpotPlacement> placed_;
};
