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

// The cursor of an edge: a short bar across a two-headed arrow, drawn here.
QCursor EdgeCursorShape(EdgeCursor edge) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 3));
  const bool vertical = edge == EdgeCursor::Top || edge == EdgeCursor::Bottom;
  p.save();
  p.translate(16, 16);
  if (!vertical) p.rotate(90);
  p.drawLine(0, -12, 0, 12);
  p.drawLine(-5, -7, 0, -12);
  p.drawLine(5, -7, 0, -12);
  p.drawLine(-5, 7, 0, 12);
  p.drawLine(5, 7, 0, 12);
  p.setPen(QPen(Qt::white, 1));
  p.drawLine(0, -11, 0, 11);
  p.setPen(QPen(Qt::red, 3));
  const int across = (edge == EdgeCursor::Top || edge == EdgeCursor::Right) ? -4 : 4;
  p.drawLine(-10, across, 10, across);
  p.restore();
  return QCursor(pm, 16, 16);
}
}  // namespace

// ---------------------------------------------------------------- hot spots

THotSpotButton::THotSpotButton(QWidget* parent) : QWidget(parent) {
  setFixedSize(kHotSpotSize, kHotSpotSize);
  setCursor(Qt::PointingHandCursor);
  hide();
}

void THotSpotButton::SetButton(int buttonIndex, int type) {
  buttonIndex_ = buttonIndex;
  type_ = type;
  setProperty("tag", buttonIndex + 1);
  update();
}

QImage THotSpotButton::Glyph(int type) {
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  switch (type) {
    case 0:  // text: a sheet with lines
      p.setPen(Qt::black);
      p.setBrush(Qt::white);
      p.drawRect(3, 1, 13, 17);
      for (int y = 5; y <= 14; y += 3) p.drawLine(6, y, 13, y);
      break;
    case 1: {  // audio: a speaker and a wave
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 110, 0));
      const QPointF speaker[] = {{2, 7}, {6, 7}, {11, 2}, {11, 18}, {6, 13}, {2, 13}};
      p.drawPolygon(speaker, 6);
      p.setPen(QPen(QColor(0, 110, 0), 2));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(9, 5, 8, 10), -60 * 16, 120 * 16);
      break;
    }
    case 2:  // video: a film frame with holes
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 40, 40));
      p.drawRect(1, 3, 18, 14);
      p.setBrush(Qt::white);
      for (int x = 3; x <= 15; x += 4) {
        p.drawRect(x, 4, 2, 2);
        p.drawRect(x, 14, 2, 2);
      }
      p.setBrush(QColor(120, 170, 255));
      p.drawRect(4, 7, 12, 6);
      break;
    case 3:  // MIDI: a round socket with five pins
      p.setPen(QPen(QColor(90, 0, 140), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(2, 2, 16, 16));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(90, 0, 140));
      for (QPointF c : {QPointF(5.5, 10), QPointF(14.5, 10), QPointF(7, 6.5), QPointF(13, 6.5), QPointF(10, 5)})
        p.drawEllipse(c, 1.3, 1.3);
      break;
    case 4:  // HTML: a globe
      p.setPen(QPen(QColor(0, 70, 200), 1.5));
      p.setBrush(QColor(200, 225, 255));
      p.drawEllipse(QRectF(2, 2, 16, 16));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(6.5, 2, 7, 16));
      p.drawLine(QPointF(2, 10), QPointF(18, 10));
      break;
    case 5:  // a note: head, stem and flag
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.save();
      p.translate(7, 15);
      p.rotate(-20);
      p.drawEllipse(QRectF(-4, -2.8, 8, 5.6));
      p.restore();
      p.setPen(QPen(Qt::black, 1.6));
      p.drawLine(QPointF(10.5, 14), QPointF(10.5, 2));
      p.drawLine(QPointF(10.5, 2), QPointF(16, 8));
      break;
    case 6:
    case 7: {  // a command: an arrow
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(230, 120, 0));
      const QPointF arrow[] = {{2, 7}, {10, 7}, {10, 2}, {18, 10}, {10, 18}, {10, 13}, {2, 13}};
      p.drawPolygon(arrow, 7);
      break;
    }
    default:  // type 8: no glyph
      break;
  }
  return img;
}

void THotSpotButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, QColor(212, 208, 200));
  const QColor light = down_ ? QColor(64, 64, 64) : Qt::white;
  const QColor dark = down_ ? Qt::white : QColor(64, 64, 64);
  p.setPen(light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  const int shift = down_ ? 1 : 0;
  p.drawImage(2 + shift, 2 + shift, Glyph(type_));
}

void THotSpotButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  down_ = true;
  update();
}

void THotSpotButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !down_) return;
  down_ = false;
  update();
  if (rect().contains(e->position().toPoint())) emit clicked(buttonIndex_, e->modifiers());
}

// ---------------------------------------------------------------- page view

TPageView::TPageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  for (auto& b : hotSpots_) {
    b = new THotSpotButton(this);
    connect(b, &THotSpotButton::clicked, this, &TPageView::HotSpotClicked);
  }
}

TPageView::~TPageView() = default;

void TPageView::SetSong(MemoryZipObj* archive, const std::string& prefix, int song) {
  archive_ = archive;
  prefix_ = prefix;
  song_ = song;
}

void TPageView::SetPageLayout(const PageViewLayout& layout) {
  layout_ = layout;
  if (state_.shownPage >= 0) PlaceHotSpots(state_.shownPage);
  update();
}

void TPageView::ResetForSong() {
  ResetPageFollower(state_);
  page1_ = QImage();
  page2_ = QImage();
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
  if (bar < 1 || bar > BarCount || static_cast<size_t>(bar) > BarArray.size()) return {};
  const TBarRecord& b = BarArray[static_cast<size_t>(bar - 1)];
  const PageRect scaled = ScalePageRect({b.Left, b.Top, b.Right, b.Bottom}, layout_.size);
  const PageRect f = PageFrameRect(scaled, layout_.size, PageOrigin().y(), layout_.keyboardHeight);
  if (f.right < f.left || f.bottom < f.top) return {};
  return QRect(QPoint(f.left, f.top), QPoint(f.right, f.bottom));
}

int TPageView::VisibleHotSpots() const {
  return static_cast<int>(std::count_if(hotSpots_.begin(), hotSpots_.end(),
                                        [](const THotSpotButton* b) { return b->isVisibleTo(b->parentWidget()); }));
}

void TPageView::DrawPagePicture(QPainter& p, const QImage& picture) const {
  const QRect target = PageRectOnScreen();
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
    const int y0 = HalfPageLine(layout_.size, page.top());
    QRegion upper(QRect(page.left(), page.top(), page.width(), std::max(y0 - page.top(), 0)));
    const QRect bar = BarFrameRect(markedBar_);
    if (!bar.isEmpty()) upper = upper.subtracted(QRegion(bar.adjusted(0, 0, 1, 1)));
    p.save();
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
  area.toolbarHeight = 0;
  area.freeHeight = height();
  placed_ = ::PlaceHotSpots(PageButtons, page, area);
  const int line = HalfPageLine(layout_.size, PageOrigin().y());
  for (size_t i = 0; i < placed_.size(); ++i) {
    THotSpotButton* b = hotSpots_[i];
    b->SetButton(placed_[i].buttonIndex, placed_[i].type);
    b->move(placed_[i].x, placed_[i].y);
    b->setVisible(!(halfPage_ && placed_[i].y <= line));
  }
}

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
  const QRect old = BarFrameRect(markedBar_);
  markedBar_ = bar;
  update(old.adjusted(0, 0, 1, 1));
  update(BarFrameRect(bar).adjusted(0, 0, 1, 1));
}

void TPageView::ShowPreloaded() {
  std::swap(page1_, page2_);
  blackPage_ = false;
  update(PageRectOnScreen());
}

void TPageView::ShowFromArchive(int page1) {
  QImage loaded;
  blackPage_ = !LoadPage(page1, loaded);
  page1_ = blackPage_ ? QImage() : std::move(loaded);
  update(PageRectOnScreen().adjusted(0, 0, 4, 0));
}

bool TPageView::Preload(int page1) {
  QImage loaded;
  if (!LoadPage(page1, loaded)) return false;
  page2_ = std::move(loaded);
  return true;
}

void TPageView::ShowHalfPage(bool on) {
  halfPage_ = on;
  if (state_.shownPage >= 0) PlaceHotSpots(state_.shownPage);
  update(PageRectOnScreen().adjusted(0, 0, 8, 0));
}

void TPageView::DrawNotationPage() {
  halfPage_ = false;
  state_.halfPageShown = false;
  PlaceHotSpots(state_.shownPage);
  update();
}

// The picture is decoded and brought to the page's size here, so that a page
// turn from the preloaded page is an exchange and every paint a plain copy.
bool TPageView::LoadPage(int page1, QImage& into) {
  if (archive_ == nullptr || !archive_->IsOpen()) return false;
  const std::string member = PageMemberName(prefix_, song_, page1);
  if (archive_->ExtractToMemory(member) == 0) {
    ReportPageError(member, ZipNameNotFound != 0, false);
    return false;
  }
  QImage picture;
  if (!picture.loadFromData(archive_->Data(), static_cast<int>(archive_->Size()))) {
    archive_->FreeExtracted();
    ReportPageError(member, false, true);
    return false;
  }
  archive_->FreeExtracted();
  const QSize target(layout_.size.pageWidth, layout_.size.pageHeight);
  if (!target.isEmpty() && picture.size() != target) {
    picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  into = picture.convertToFormat(QImage::Format_RGB32);
  return true;
}

// Once per playback start. A member that is not there is named (developer
// mode); a member that could not be read gives the archive's error.
void TPageView::ReportPageError(const std::string& member, bool notFound, bool decodeFailed) {
  if (pageErrorShown_) return;
  pageErrorShown_ = true;
  if (!showErrors_) return;
  if (notFound) {
    if (developerMode_) ShowErrorText(member + "  " + LoadStringById(kStrNotInZip));
    return;
  }
  ShowErrorText(LoadStringById(kStrUnzipError));
  if (decodeFailed) {
    ShowErrorText(member + "  " + LoadStringById(kStrPictureUnreadable));
  } else {
    ShowNumberBox(UnzipError);
    if (archive_ != nullptr) ShowErrorText(ArchiveStatusText(*archive_));
  }
}

// ---------------------------------------------------------------- mouse and keys

void TPageView::HotSpotClicked(int index, Qt::KeyboardModifiers modifiers) {
  if (index < 0 || index >= PageButtons.Count()) return;
  const TButtonRecord& b = PageButtons.At(index);
  if (developerMode_ && (modifiers & Qt::ControlModifier)) {
    if (hooks_.editButton) hooks_.editButton(index, b.Left, b.Top);
    return;
  }
  if (b.Type < kButtonTypeCount && buttonHost_ != nullptr) RunPageButton(b, *buttonHost_);
}

void TPageView::mousePressEvent(QMouseEvent* e) {
  barClicked_ = false;
  const QPoint at = e->position().toPoint();
  const QPoint rel = at - PageOrigin();
  if (e->button() == Qt::RightButton && developerMode_) {
    if (hooks_.editButton) hooks_.editButton(-1, UnscalePageX(rel.x(), layout_.size), UnscalePageY(rel.y(), layout_.size));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (state_.shownPage < 0 || BarCount <= 0 || viewMode_ != 0) return;

  if (developerMode_ && edge_ != EdgeCursor::None && state_.currentBar >= 1 && state_.currentBar <= BarCount) {
    // Bar edges are stored in page-bitmap pixels.
    TBarRecord& b = BarArray[static_cast<size_t>(state_.currentBar - 1)];
    const QRect before = BarFrameRect(state_.currentBar);
    const int x = UnscalePageX(rel.x(), layout_.size);
    const int y = UnscalePageY(rel.y(), layout_.size);
    switch (edge_) {
      case EdgeCursor::Top:
        b.Top = y;
        if (b.Bottom <= b.Top) b.Bottom = b.Top + 1;
        break;
      case EdgeCursor::Bottom:
        b.Bottom = y;
        if (b.Top >= b.Bottom) b.Top = b.Bottom - 1;
        break;
      case EdgeCursor::Left:
        b.Left = x;
        if (b.Right <= b.Left) b.Right = b.Left + 1;
        break;
      case EdgeCursor::Right:
        b.Right = x;
        if (b.Left >= b.Right) b.Left = b.Right - 1;
        break;
      case EdgeCursor::None:
        break;
    }
    update(before.adjusted(0, 0, 1, 1));
    update(BarFrameRect(state_.currentBar).adjusted(0, 0, 1, 1));
    if (hooks_.barEdited) hooks_.barEdited(state_.currentBar);
    return;
  }

  for (int i = 1; i <= BarCount; ++i) {
    const TBarRecord& b = BarArray[static_cast<size_t>(i - 1)];
    if (b.Page != state_.shownPage) continue;
    const PageRect r = ScalePageRect({b.Left, b.Top, b.Right, b.Bottom}, layout_.size);
    if (rel.x() >= r.left && rel.x() < r.right && rel.y() >= r.top && rel.y() < r.bottom) {
      if (hooks_.barClicked) hooks_.barClicked(i);
      barClicked_ = true;
      return;
    }
  }
}

// Qt delivers the double click in place of the second press: after a bar
// click while stopped it restarts; otherwise it is an ordinary press.
void TPageView::mouseDoubleClickEvent(QMouseEvent* e) {
  const bool playing = hooks_.songPlaying && hooks_.songPlaying();
  if (e->button() == Qt::LeftButton && barClicked_ && !playing) {
    barClicked_ = false;
    if (hooks_.barDoubleClicked) hooks_.barDoubleClicked();
    return;
  }
  mousePressEvent(e);
}

void TPageView::SetEdgeCursor(EdgeCursor edge) {
  edge_ = edge;
  if (edge == EdgeCursor::None) {
    unsetCursor();
  } else {
    setCursor(EdgeCursorShape(edge));
  }
}

void TPageView::keyPressEvent(QKeyEvent* e) {
  if (!developerMode_ || !(e->modifiers() & Qt::KeypadModifier)) {
    QWidget::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_8: SetEdgeCursor(EdgeCursor::Top); break;
    case Qt::Key_2: SetEdgeCursor(EdgeCursor::Bottom); break;
    case Qt::Key_4: SetEdgeCursor(EdgeCursor::Left); break;
    case Qt::Key_6: SetEdgeCursor(EdgeCursor::Right); break;
    case Qt::Key_5: SetEdgeCursor(EdgeCursor::None); break;
    default: QWidget::keyPressEvent(e); return;
  }
}
