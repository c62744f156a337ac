// The page view's mouse and keys: hot spot clicks, bar clicks and the
// developer's bar edges.
#include "mainwindow/ui/TPageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "content/BarArray.h"
#include "content/PageButtons.h"

namespace {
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
  // The bar marks the edge being placed. Under the 90 degree turn a local y of -4 lands at x +4 on
  // screen, so Right shares its value with Top, and Left shares +4 with Bottom.
  const int across = (edge == EdgeCursor::Top || edge == EdgeCursor::Right) ? -4 : 4;
  p.drawLine(-10, across, 10, across);
  p.restore();
  return QCursor(pm, 16, 16);
}
}  // namespace

void TPageView::HotSpotClicked(int index, Qt::KeyboardModifiers modifiers) {
  // An index outside the list is dropped here, so At gets only valid ones.
  if (index < 0 || index >= PageButtons.Count()) return;
  const TButtonRecord& b = PageButtons.At(index);
  // With Ctrl held in developer mode the click opens the button for editing, and the return keeps
  // its action from running as well.
  if (developerMode_ && (modifiers & Qt::ControlModifier)) {
    if (hooks_.editButton) hooks_.editButton(index, b.Left, b.Top);
    return;
  }
  if (b.Type < kButtonTypeCount && buttonHost_ != nullptr) RunPageButton(b, *buttonHost_);
}

void TPageView::mousePressEvent(QMouseEvent* e) {
  // Only a hit in the bar loop below sets this again, so a following double click can tell whether
  // the first press landed on a bar.
  barClicked_ = false;
  const QPoint at = e->position().toPoint();
  const QPoint rel = at - PageOrigin();
  if (e->button() == Qt::RightButton && developerMode_) {
    // The -1 takes the place of a button's index: this spot is not tied to an existing button. The
    // position is turned back into unscaled page pixels.
    if (hooks_.editButton) hooks_.editButton(-1, UnscalePageX(rel.x(), layout_.size), UnscalePageY(rel.y(), layout_.size));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (state_.shownPage < 0 || BarCount <= 0 || viewMode_ != 0) return;

  // A chosen edge takes the click before the bar search does. Bars count from 1, so the range is
  // checked before currentBar - 1 is used as an index.
  if (developerMode_ && edge_ != EdgeCursor::None && state_.currentBar >= 1 && state_.currentBar <= BarCount) {
    // Bar edges are stored in page-bitmap pixels.
    TBarRecord& b = BarArray[static_cast<size_t>(state_.currentBar - 1)];
    // Taken before the edit, since both the old and the new frame must be repainted.
    const QRect before = BarFrameRect(state_.currentBar);
    const int x = UnscalePageX(rel.x(), layout_.size);
    const int y = UnscalePageY(rel.y(), layout_.size);
    switch (edge_) {
      case EdgeCursor::Top:
        b.Top = y;
        // The opposite edge gives way, so the bar keeps at least one pixel: Top set to 120 with
        // Bottom at 100 makes Bottom 121.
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
    // Right and bottom edges are outside, so bars that touch do not both claim the shared pixel;
    // where bars overlap, the lowest number wins.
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
  // A missing hook counts as stopped.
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
  // Digits of the main key row lack the keypad modifier and go on to the base class.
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
