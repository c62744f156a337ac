// The page view's pages: the song's archive, the page pictures, the mark, the
// half page and the hot spots' places, all painted from state.
#include "mainwindow/ui/TPageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <algorithm>

#include "content/BarArray.h"
#include "content/PageButtons.h"
#include "platform/archive/MemoryZipObj.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"

namespace {
constexpr uint16_t kStrUnzipError = 384;
constexpr uint16_t kStrNotInZip = 695;
constexpr uint16_t kStrPictureUnreadable = 9820;
const QColor kMarkColour(220, 0, 0);
const QColor kDividerColour(192, 192, 192);

// A page member decoded and brought to the page's size, so that every paint
// is a plain copy; null when it is no picture. Any thread.
QImage DecodePage(const QByteArray& bytes, QSize target) {
  // An empty target keeps the picture's own size. Otherwise the proportions give way to the page's
  // exact size, which DrawPagePicture needs for its unscaled copy.
  QImage picture;
  if (!picture.loadFromData(bytes)) return {};
  if (!target.isEmpty() && picture.size() != target)
    picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// ---------------------------------------------------------------- page view

TPageView::TPageView(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background, so paintEvent has to fill everything it is asked for,
  // apart from the video rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  for (auto& b : hotSpots_) {
    b = new THotSpotButton(this);
    connect(b, &THotSpotButton::clicked, this, &TPageView::HotSpotClicked);
  }
}

// The future comes from std::async, so destroying it waits for a running decode; the worker does
// not outlive the view.
TPageView::~TPageView() = default;

// Only stores the values; nothing is read until a page is extracted. The archive must stay alive
// until another one or null is set.
void TPageView::SetSong(MemoryZipObj* archive, const std::string& prefix, int song) {
  archive_ = archive;
  prefix_ = prefix;
  song_ = song;
}

void TPageView::SetPageLayout(const PageViewLayout& layout) {
  layout_ = layout;
  // Runs after layout_ is stored, because the decoding size and the hot spot places are both taken
  // from it.
  FitShownPage();
  if (state_.shownPage >= 0) PlaceHotSpots(state_.shownPage);
  update();
}

void TPageView::ResetForSong() {
  ResetPageFollower(state_);
  // Waits for a decode still running and discards its result, so a page of the previous song
  // cannot turn up later as the preloaded one.
  DropPreloaded();
  page1_ = QImage();
  page2_ = QImage();
  page1Number_ = page2Number_ = 0;
  blackPage_ = true;
  markedBar_ = -1;
  halfPage_ = false;
  barClicked_ = false;
  placed_.clear();
  for (auto* b : hotSpots_) b->hide();
  update();
}

QPoint TPageView::PageOrigin() const {
  return {layout_.size.pageLeftOffset, layout_.centringOffset + layout_.videoHeight};
}

QRect TPageView::PageRectOnScreen() const {
  return {PageOrigin(), QSize(layout_.size.pageWidth, layout_.size.pageHeight)};
}

QRect TPageView::BarFrameRect(int bar) const {
  // Bars count from 1 and the array from 0. Checking both BarCount and the array's size keeps the
  // index valid when they differ; a bar of -1, meaning no mark, gives an empty rectangle too.
  if (bar < 1 || bar > BarCount || static_cast<size_t>(bar) > BarArray.size()) return {};
  const TBarRecord& b = BarArray[static_cast<size_t>(bar - 1)];
  const PageRect scaled = ScalePageRect({b.Left, b.Top, b.Right, b.Bottom}, layout_.size);
  const PageRect f = PageFrameRect(scaled, layout_.size, PageOrigin().y(), layout_.keyboardHeight);
  if (f.right < f.left || f.bottom < f.top) return {};
  // Both corners are inclusive: left 10 and right 50 make a rectangle 41 wide.
  return QRect(QPoint(f.left, f.top), QPoint(f.right, f.bottom));
}

int TPageView::VisibleHotSpots() const {
  // isVisibleTo the parent counts the buttons that are not hidden themselves, even while the
  // window is not on screen.
  return static_cast<int>(std::count_if(hotSpots_.begin(), hotSpots_.end(),
                                        [](const THotSpotButton* b) { return b->isVisibleTo(b->parentWidget()); }));
}

void TPageView::DrawPagePicture(QPainter& p, const QImage& picture) const {
  const QRect target = PageRectOnScreen();
  // Pictures are normally decoded at the page's size already. The stretched draw serves one left
  // from another layout, such as a page preloaded before a resize.
  if (picture.size() == target.size()) {
    p.drawImage(target.topLeft(), picture);
  } else {
    p.drawImage(target, picture);
  }
}

void TPageView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!layout_.videoRect.isEmpty()) p.setClipRegion(QRegion(rect()).subtracted(QRegion(layout_.videoRect)));
  p.fillRect(e->rect(), Qt::black);
  // Any view mode other than 0 leaves the area plain black, without frame, page or mark.
  if (viewMode_ != 0) return;
  const QRect page = PageRectOnScreen();
  if (layout_.screenHeight >= 600) {
    // Two grey rings next to the page, three light grey ones outside them.
    auto frame = [&p](const QRect& r) {
      for (int k = 1; k <= 5; ++k) {
        p.setPen(k <= 2 ? QColor(128, 128, 128) : QColor(192, 192, 192));
        p.drawRect(r.adjusted(-k, -k, k - 1, k - 1));  // covers r.left - k .. r.right + k
      }
    };
    frame(page);
    if (layout_.frameVideo && !layout_.videoRect.isEmpty()) {
      p.save();
      p.setClipping(false);
      frame(layout_.videoRect);
      p.restore();
    }
  }
  const bool bars = BarCount > 0;
  p.fillRect(page, bars ? Qt::white : Qt::black);
  if (!bars) return;
  if (blackPage_) {
    p.fillRect(page, Qt::black);
    return;
  }
  if (!page1_.isNull()) DrawPagePicture(p, page1_);
  if (halfPage_ && !page2_.isNull()) {
    // The next page's upper part goes over the current page down to y0. With the page top at 40
    // and y0 at 240, rows 40 to 239 are covered and the divider lies on row 239.
    const int y0 = HalfPageLine(layout_.size, page.top());
    QRegion upper(QRect(page.left(), page.top(), page.width(), std::max(y0 - page.top(), 0)));
    const QRect bar = BarFrameRect(markedBar_);
    // The marked bar is cut out of the overlay, so it stays readable on the current page even when
    // it lies in the upper half.
    if (!bar.isEmpty()) upper = upper.subtracted(QRegion(bar.adjusted(0, 0, 1, 1)));
    p.save();
    // Intersecting keeps the clip set at the start, which leaves out the video; replacing it would
    // let the page paint there.
    p.setClipRegion(upper, Qt::IntersectClip);
    DrawPagePicture(p, page2_);
    p.restore();
    p.setPen(kDividerColour);
    p.drawLine(page.left(), y0 - 1, layout_.size.scrollBarLeft, y0 - 1);
  }
  const QRect mark = BarFrameRect(markedBar_);
  if (!mark.isEmpty()) {
    p.setPen(QPen(kMarkColour, 1));
    p.setBrush(Qt::NoBrush);
    // A stroked QRect covers right + 1: these cover exactly left..right.
    p.drawRect(mark.adjusted(0, 0, -1, -1));
    p.drawRect(mark.adjusted(1, 1, -2, -2));
  }
}

// ---------------------------------------------------------------- surface

void TPageView::ClearToBlack() {
  // Repeated calls ask for no repaint. halfPage_ need not count, as a black page is painted
  // without its half page.
  const bool changed = !blackPage_ || !placed_.empty();
  blackPage_ = true;
  halfPage_ = false;
  placed_.clear();
  for (auto* b : hotSpots_) b->hide();
  if (changed) update(PageRectOnScreen().adjusted(0, 0, 4, 0).united(QRect(PageOrigin(), QSize(632, 400))));
}

void TPageView::PlaceHotSpots(int page) {
  for (auto* b : hotSpots_) b->hide();
  HotSpotArea area;
  area.size = layout_.size;
  area.pageOriginX = PageOrigin().x();
  area.pageOriginY = PageOrigin().y();
  // The widget starts below the tool bar, so hot spot places need no tool bar height added.
  area.toolbarHeight = 0;
  area.freeHeight = height();
  // The leading :: reaches the free function, which this method's own name would otherwise hide.
  placed_ = ::PlaceHotSpots(PageButtons, page, area);
  const int line = HalfPageLine(layout_.size, PageOrigin().y());
  for (size_t i = 0; i < placed_.size(); ++i) {
    // Placements use the fixed buttons by index, so there must be no more of them than
    // kMaxHotSpots.
    THotSpotButton* b = hotSpots_[i];
    b->SetButton(placed_[i].buttonIndex, placed_[i].type);
    b->move(placed_[i].x, placed_[i].y);
    // While the half page shows, hot spots at or above the line belong to the covered part: with
    // the line at 240, one at y 240 is hidden and one at 241 stays.
    b->setVisible(!(halfPage_ && placed_[i].y <= line));
  }
}

// This and the five forwarders below test the hook first, since calling an empty std::function
// throws.
void TPageView::FollowSectionBox() {
  if (hooks_.followSectionBox) hooks_.followSectionBox();
}
void TPageView::SelectBarInEditor(int bar) {
  if (hooks_.selectBarInEditor) hooks_.selectBarInEditor(bar);
}
void TPageView::SelectSection(int item) {
  if (hooks_.selectSection) hooks_.selectSection(item);
}
void TPageView::ResyncSectionBox() {
  if (hooks_.resyncSectionBox) hooks_.resyncSectionBox();
}
void TPageView::SetScrollPosition(int bar) {
  if (hooks_.setScrollPosition) hooks_.setScrollPosition(bar);
}
void TPageView::SetNextBarTick(int32_t tick) {
  if (hooks_.setNextBarTick) hooks_.setNextBarTick(tick);
}

void TPageView::MarkBar(int bar) {
  // Taken before markedBar_ changes, so the old outline is repainted as well. The extra pixel
  // right and bottom is a margin around the inclusive edges.
  const QRect old = BarFrameRect(markedBar_);
  markedBar_ = bar;
  update(old.adjusted(0, 0, 1, 1));
  update(BarFrameRect(bar).adjusted(0, 0, 1, 1));
}

void TPageView::ShowPreloaded() {
  // Must come before the swap: it waits for the decode and fills page2_, which then becomes the
  // shown page. The page shown until now moves to page2_ until the next Preload clears it.
  const bool ok = TakePreloaded();
  std::swap(page1_, page2_);
  std::swap(page1Number_, page2Number_);
  blackPage_ = !ok;
  // The layout may have changed since the preload started, so the size is checked again here.
  if (ok) FitShownPage();
  update(PageRectOnScreen());
}

void TPageView::ShowFromArchive(int page1) {
  QImage loaded;
  blackPage_ = !LoadPage(page1, loaded);
  // A failed load leaves no picture and page number 0, which keeps FitShownPage from trying that
  // page again at each layout.
  page1_ = blackPage_ ? QImage() : std::move(loaded);
  page1Number_ = blackPage_ ? 0 : page1;
  update(PageRectOnScreen().adjusted(0, 0, 4, 0));
}

void TPageView::FitShownPage() {
  const QSize size(layout_.size.pageWidth, layout_.size.pageHeight);
  if (page1_.isNull() || page1Number_ <= 0 || size.isEmpty() || page1_.size() == size) return;
  QImage loaded;
  // If decoding again fails, the old picture stays and is drawn stretched.
  if (LoadPage(page1Number_, loaded)) page1_ = std::move(loaded);
}

// True means only that the member was extracted and its decoding started; a bad picture comes to
// light in TakePreloaded.
bool TPageView::Preload(int page1) {
  std::string member;
  if (!ExtractPage(page1, member)) return false;
  // The worker gets its own copy: the archive's buffer is the next extraction's.
  QByteArray bytes(reinterpret_cast<const char*>(archive_->Data()), static_cast<qsizetype>(archive_->Size()));
  archive_->FreeExtracted();
  // Waits for an earlier decode before page2_ and the member name are set for the new page.
  DropPreloaded();
  page2_ = QImage();
  page2Number_ = page1;
  decodingMember_ = member;
  // The target size is fixed at this moment; a later layout change does not reach the worker.
  decoding_ = std::async(std::launch::async, DecodePage, std::move(bytes),
                         QSize(layout_.size.pageWidth, layout_.size.pageHeight));
  return true;
}

bool TPageView::TakePreloaded() {
  // get() below empties the future, so a later call ends here and answers from page2_; a decode
  // failure is thus reported from here just once.
  if (!decoding_.valid()) return !page2_.isNull();
  page2_ = decoding_.get();
  if (page2_.isNull()) ReportPageError(decodingMember_, false, true);
  return !page2_.isNull();
}

void TPageView::DropPreloaded() {
  if (decoding_.valid()) decoding_.wait();
  decoding_ = {};
}

void TPageView::ShowHalfPage(bool on) {
  // The result can be ignored: paintEvent draws no half page while page2_ is null.
  if (on) TakePreloaded();
  halfPage_ = on;
  if (state_.shownPage >= 0) PlaceHotSpots(state_.shownPage);
  update(PageRectOnScreen().adjusted(0, 0, 8, 0));
}

void TPageView::DrawNotationPage() {
  halfPage_ = false;
  // The follower's flag is cleared along with the view's own, or it would still take the half page
  // as shown. Both go before PlaceHotSpots, which reads halfPage_ to decide what to hide.
  state_.halfPageShown = false;
  PlaceHotSpots(state_.shownPage);
  update();
}

bool TPageView::ExtractPage(int page1, std::string& member) {
  // Having no open archive is an ordinary state and is not reported.
  if (archive_ == nullptr || !archive_->IsOpen()) return false;
  member = PageMemberName(prefix_, song_, page1);
  // A nonzero result is success, and the bytes then stay in the archive's buffer until the caller
  // frees them.
  if (archive_->ExtractToMemory(member) != 0) return true;
  ReportPageError(member, ZipNameNotFound != 0, false);
  return false;
}

bool TPageView::LoadPage(int page1, QImage& into) {
  std::string member;
  if (!ExtractPage(page1, member)) return false;
  // Decoded where it lies: the bytes are not needed afterwards.
  into = DecodePage(QByteArray::fromRawData(reinterpret_cast<const char*>(archive_->Data()),
                                            static_cast<qsizetype>(archive_->Size())),
                    QSize(layout_.size.pageWidth, layout_.size.pageHeight));
  // fromRawData does not copy, so the buffer may be freed only now that decoding is done.
  archive_->FreeExtracted();
  if (into.isNull()) ReportPageError(member, false, true);
  return !into.isNull();
}

// Once per playback start. A member that is not there is named (developer
// mode); a member that could not be read gives the archive's error.
void TPageView::ReportPageError(const std::string& member, bool notFound, bool decodeFailed) {
  if (pageErrorShown_) return;
  // Set before the display checks, so an error that is not shown also uses up the one report until
  // ResetPageErrorReport.
  pageErrorShown_ = true;
  if (!showErrors_) return;
  if (notFound) {
    if (developerMode_) ShowErrorText(member + "  " + LoadStringById(kStrNotInZip));
    return;
  }
  ShowErrorText(LoadStringById(kStrUnzipError));
  // A decode failure comes after a successful extraction, so the member is named; the archive's
  // error number and status are shown only for a failed read.
  if (decodeFailed) {
    ShowErrorText(member + "  " + LoadStringById(kStrPictureUnreadable));
  } else {
    ShowNumberBox(UnzipError);
    if (archive_ != nullptr) ShowErrorText(ArchiveStatusText(*archive_));
  }
}
