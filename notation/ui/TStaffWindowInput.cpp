// The notation window's keys and mouse: page keys, the pitch under the
// mouse, moving the play position, scrubbing, dragging a note, the wheel,
// and the drag cursors.
#include "notation/ui/TStaffWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "notation/NotationSettings.h"
#include "notation/ui/TStaffWindowParts.h"
#include "song/Rounding.h"
#include "song/SongModel.h"

using namespace staff_window;

namespace {

// Turns keys and mouse events on the staff into position moves, scrolling and auditioned notes. A
// left press sets the state that later moves read: it either picks a note head to drag or starts a
// scrub, and the release clears both. Scrubbing runs through ScrubStep, which maps the pointer to
// a tick with TickAtX and pages by whole lines while the pointer is past an edge. Paging back, by
// key or by scrub, takes its distance from PreviousLineQuarters. While the song plays, page keys,
// position moves and scrubbing do nothing, but a note can still be dragged.
QPixmap CursorPixmap(int kind) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(Qt::black, 2);
  p.setPen(pen);
  if (kind == 0) {  // DRAG: an arrow carrying a note head
    QPainterPath arrow;
    arrow.moveTo(2, 2);
    arrow.lineTo(2, 20);
    arrow.lineTo(7, 15);
    arrow.lineTo(11, 23);
    arrow.lineTo(14, 21);
    arrow.lineTo(10, 13);
    arrow.lineTo(17, 13);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::white);
    p.drawPath(arrow);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(18, 22, 9, 6));
    p.drawLine(QPointF(26.5, 25), QPointF(26.5, 12));
  } else if (kind == 1) {  // DROPNOTALLOWED: a struck-through circle
    p.setPen(QPen(Qt::red, 3));
    p.drawEllipse(QRectF(5, 5, 22, 22));
    p.drawLine(QPointF(9, 9), QPointF(23, 23));
  } else {  // SCRUB: a bar between two arrows
    p.drawLine(16, 4, 16, 28);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(11, 10), QPointF(11, 22)}));
    p.drawPolygon(QPolygonF({QPointF(29, 16), QPointF(21, 10), QPointF(21, 22)}));
  }
  return pm;
}

}  // namespace

// The hot spot (2, 2) is the arrow's tip in the pixmap; the other two cursors point with the
// centre of their 32 by 32 image.
QCursor TStaffWindow::DragCursor() { return QCursor(CursorPixmap(0), 2, 2); }
QCursor TStaffWindow::NoDropCursor() { return QCursor(CursorPixmap(1), 16, 16); }
QCursor TStaffWindow::ScrubCursor() { return QCursor(CursorPixmap(2), 16, 16); }
void TStaffWindow::keyPressEvent(QKeyEvent* e) {
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  if (!Playing() && (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp)) {
    const int q = follow_.Line.ScrollQuarter;
    const int lineQuarters = std::max(1, follow_.Line.LineBeatsShown);
    // Back by the line before this one (its bars may be more or fewer).
    SetHorzPosition(e->key() == Qt::Key_PageDown ? q + lineQuarters : std::max(0, q - PreviousLineQuarters()));
  } else if (keypad && e->key() == Qt::Key_0) {
    Send(WM_CHORD_BACK, uintptr_t(shownTrack_));
  } else if (keypad && (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma)) {
    Send(WM_CHORD_FORWARD, uintptr_t(shownTrack_));
  }
  // Every key goes on to the hook, including those already handled above.
  if (hooks_.passKey) hooks_.passKey(e);
}

void TStaffWindow::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  pressPoint_ = pt;
  pressPending_ = false;
  if (e->button() != Qt::LeftButton || !setUp_) return;
  if (pt.x() > width() - geometry_.EndMargin) return;
  // The position moves before the staff area is tested, so a stopped song also follows a press
  // above the staff or left of the notes; such a press starts no drag or scrub.
  if (!Playing() && hooks_.moveTo) hooks_.moveTo(TickAtX(pt.x()));
  if (pt.y() < kTopMargin || pt.x() < geometry_.NoteAreaLeft - obj2_->metrics().halfHeadWidth) return;
  pressPending_ = true;
  // On a head: that note may be dragged; elsewhere the press scrubs.
  const TNotationMetrics& m = obj2_->metrics();
  dragCell_ = -1;
  // The first head hit wins. The vertical reach is at least 2 pixels either way: a step height of
  // 1.5 still gives 2, one of 4 gives 4.
  for (int i = 0; i < obj2_->PageNoteCount() && dragCell_ < 0; ++i) {
    const TPageNoteCell& c = obj2_->PageNote(i);
    if (pt.x() >= c.x && pt.x() <= c.x + m.headWidth && std::abs(pt.y() - c.y) <= std::max(2.0, m.stepHeight)) dragCell_ = i;
  }
  // Starting from the note's own pitch keeps the drag silent until the pointer reaches a different
  // one.
  dragPitch_ = dragCell_ >= 0 ? obj2_->PageNote(dragCell_).pitch : -1;
  scrubbing_ = dragCell_ < 0 && !Playing() && host_.scrubbingEnabled;
  if (scrubbing_) {
    setCursor(ScrubCursor());
    obj2_->Audition(TickAtX(pt.x()));
  }
}

int32_t TStaffWindow::TickAtX(int x) const {
  return std::max<int32_t>(0, TickAtLineX(follow_.Line, geometry_, x));
}

void TStaffWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  std::string name;
  const int pitch = pt.y() >= kTopMargin ? PitchUnderY(pt.y(), &name) : -1;
  pitchPanel_->setText(pitch >= 0 ? QString::fromStdString(name) : QString());
  if (scrubbing_) {
    if (Playing()) return;
    scrubX_ = pt.x();
    // With the timer already running, a mouse move only updates the tick and does not page, so
    // shaking the mouse past the edge does not speed up the paging.
    ScrubStep(!scrubTimer_->isActive());
    return;
  }
  // A shift of (1, 1) counts 2 and is still a click; (2, 1) counts 3 and starts the drag, which
  // then lasts until release.
  if (pressPending_ && (pt - pressPoint_).manhattanLength() > 2) dragging_ = true;
  if (dragging_ && dragCell_ >= 0 && pitch >= 0 && pitch != dragPitch_ && dragCell_ < obj2_->PageNoteCount()) {
    // The dragged note sounds at its new pitch for 120 ms.
    dragPitch_ = pitch;
    const TPageNoteCell& c = obj2_->PageNote(dragCell_);
    // When the event no longer resolves, channel 0 and the cell's velocity stand in, raised to at
    // least 1 because velocity 0 is what ends a note below.
    const TEventNode* n = Events().Resolve(c.event);
    const int channel = n ? n->status & 0x0F : 0;
    const int velocity = n ? n->Data2 : std::max<int>(1, c.velocity);
    if (INoteOutput* out = host_.output) {
      out->Note(shownTrack_, channel, pitch, velocity);
      // The track is copied so that the note ends on the track it began on, even if another is
      // shown by then. With the window as context, Qt drops the callback once the window is
      // destroyed.
      const int track = shownTrack_;
      QTimer::singleShot(120, this, [this, track, channel, pitch] {
        if (host_.output) host_.output->Note(track, channel, pitch, 0);
      });
    }
  }
  if (dragging_) {
    const bool valid = pitch >= 0 && pt.x() >= geometry_.NoteAreaLeft &&
                       pt.x() <= geometry_.NoteAreaLeft + geometry_.NoteAreaWidth;
    setCursor(valid ? DragCursor() : NoDropCursor());
  }
}

// Runs one scrub step; scroll says whether this step may also turn the line. If playback has
// started, it stops the timer and leaves the position alone.
void TStaffWindow::ScrubStep(bool scroll) {
  if (!scrubbing_ || Playing()) {
    scrubTimer_->stop();
    return;
  }
  const int left = geometry_.NoteAreaLeft, right = geometry_.NoteAreaLeft + geometry_.NoteAreaWidth;
  const bool past = scrubX_ > right || scrubX_ < left;
  if (!past) {
    scrubTimer_->stop();
  } else {
    if (!scrubTimer_->isActive()) scrubTimer_->start();
    // A line on, or back by the line before.
    const int q = follow_.Line.ScrollQuarter;
    const int lineQuarters = std::max(1, follow_.Line.LineBeatsShown);
    // Kept within the scroll bar's range: from quarter 8 with 4 shown, the right edge leads to 12,
    // or to 10 if that is the maximum. At either end next equals q and nothing scrolls.
    const int next = std::clamp(scrubX_ > right ? q + lineQuarters : q - PreviousLineQuarters(), 0,
                                std::max(0, hbar_->maximum()));
    if (scroll && next != q) SetHorzPosition(next);
  }
  // TickAtX reads the current line, so this follows the scroll. A pointer beyond the edge counts
  // as on it.
  const int32_t tick = TickAtX(std::clamp(scrubX_, left, right));
  if (hooks_.moveTo) hooks_.moveTo(tick);
  obj2_->Audition(tick);
}

// Finds the previous line's length by laying out candidate lines from earlier bars, since lines
// differ in length. It falls back to the current line's length at the song's start, when the line
// does not begin on a bar, or when no candidate fits.
int TStaffWindow::PreviousLineQuarters() const {
  const int current = std::max(1, follow_.Line.LineBeatsShown);
  const int32_t start = follow_.Line.ScreenFirstTick;
  if (start <= 0) return current;
  // The line that ends where this one starts, the longest first: a line
  // from a later bar may end there only because a marker cuts it short.
  const TMeterBar here = bars_.BarAt(start);
  if (here.tick != start) return current;
  const TLayoutSettings s = LayoutSettingsFromUser(false, false);
  // For a line starting at bar 9 this tries bars 1 to 8 in turn; if the line laid out from bar 5
  // is the first to end exactly at bar 9, its quarters are returned.
  for (int back = std::min(16, here.bar - 1); back >= 1; --back) {
    const TLineState line = LayoutLineAt(bars_.Bar(here.bar - back).tick, bars_, &track_, s, geometry_, follow_.Line);
    if (line.ScreenFirstTick + line.LineTicks == start) return std::max(1, line.LineBeatsShown);
  }
  return current;
}

void TStaffWindow::wheelEvent(QWheelEvent* e) {
  if (!vbar_->isVisible() || e->angleDelta().y() == 0) {
    QWidget::wheelEvent(e);
    return;
  }
  // One wheel notch is 120, so with a single step of 10 a notch up moves 30 up, and -240 moves 60
  // down.
  ScrollVertTo(vbar_->value() - e->angleDelta().y() / 120 * vbar_->singleStep() * 3);
  e->accept();
}

// Ends a scrub or a drag without storing a pitch: dragging only sounds the note.
void TStaffWindow::mouseReleaseEvent(QMouseEvent*) {
  if (scrubbing_) {
    scrubbing_ = false;
    scrubTimer_->stop();
    obj2_->Audition(-1);  // nothing sounds before the song: every auditioned note stops
    unsetCursor();
  }
  dragCell_ = -1;
  pressPending_ = false;
  if (dragging_) unsetCursor();
  dragging_ = false;
}

