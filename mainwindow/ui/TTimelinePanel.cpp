/*
 * Paints the song's timeline and turns left clicks into calls on the host. The setters store state
 * and request a repaint, and paintEvent draws from that state alone. Strip, track, line and marks
 * are placed by helper functions, and clicks are judged with the same state_ and height.
 */
#include "mainwindow/ui/TTimelinePanel.h"

#include "audio/ui/OverviewDrawing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>

namespace {
const QColor kSilver(192, 192, 192);
const QColor kEdge(128, 128, 128);
const QColor kOverview(40, 80, 160);
const QColor kLine(200, 0, 0);

void DrawTriangle(QPainter& p, const MarkTriangle& t) {
  const QPoint pts[] = {{t.apexX, t.apexY}, {t.leftX, t.leftY}, {t.rightX, t.rightY}};
  p.drawPolygon(pts, 3);
}
}  // namespace

TTimelinePanel::TTimelinePanel(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background, so paintEvent must itself fill the whole exposed area
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(kTimelineOffset + kTimelineStripWidth + 1, 24);
}

QSize TTimelinePanel::sizeHint() const { return {kTimelineOffset * 2 + kTimelineStripWidth, 40}; }

void TTimelinePanel::SetOverview(const OverviewBytes& columns, const QPixmap* bitmap) {
  overview_ = columns;
  // The panel keeps its own copy; no bitmap becomes a null pixmap, which paintEvent hands on as
  // nullptr.
  overviewBitmap_ = bitmap ? *bitmap : QPixmap();
  update();
}

void TTimelinePanel::ClearOverview() {
  overview_.reset();
  overviewBitmap_ = QPixmap();
  update();
}

void TTimelinePanel::SetSongLength(int64_t ms) {
  songLengthMs_ = ms;
  // The old column belongs to the old length; -1 means no line until the next position arrives.
  state_.positionLineX = -1;
  update();
}

void TTimelinePanel::SetMarks(int startColumn, int endColumn) {
  state_.startMark = std::clamp(startColumn, 1, kTimelineColumns);
  state_.endMark = std::clamp(endColumn, 1, kTimelineColumns);
  update();
}

void TTimelinePanel::UpdatePositionLine(int64_t heardMs) {
  const int x = TimelineLineX(heardMs, songLengthMs_, state_.offset);
  // Successive times often fall on the same column and need no repaint.
  if (x == state_.positionLineX) return;
  // Only the old and the new column are repainted, each one pixel wide like the line.
  if (state_.positionLineX >= 0) update(state_.positionLineX, 0, 1, height());
  state_.positionLineX = x;
  if (x >= 0) update(x, 0, 1, height());
}

void TTimelinePanel::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), palette().window());
  const int h = height();
  const PageRect s = TimelineStripRect(state_.offset, h);
  // The right and bottom bounds are exclusive, but QRect's corner is included: 10 to 20 covers
  // pixels 10 to 19.
  const QRect strip(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1));
  p.fillRect(strip, kSilver);
  p.setPen(kEdge);
  p.drawLine(strip.topLeft(), strip.topRight());
  p.drawLine(strip.bottomLeft(), strip.bottomRight());

  const PageRect t = TimelineTrackRect(state_.offset, h);
  const QRect track(QPoint(t.left, t.top), QPoint(t.right - 1, t.bottom - 1));
  p.fillRect(track, Qt::white);
  p.setPen(Qt::black);
  // A one pixel outline reaches one past the rectangle's size, hence the shrinking.
  p.drawRect(track.adjusted(0, 0, -1, -1));

  if (overview_) {
    p.setPen(kOverview);
    const QRect inside = track.adjusted(0, 1, 0, -1);
    DrawOverview(p, inside, *overview_, overviewBitmap_.isNull() ? nullptr : &overviewBitmap_);
  }
  if (state_.positionLineX >= 0) {
    p.setPen(kLine);
    p.drawLine(state_.positionLineX, 7, state_.positionLineX, h - 7);
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  DrawTriangle(p, StartMarkTriangle(state_));
  DrawTriangle(p, EndMarkTriangle(state_, h));
}

void TTimelinePanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || host_ == nullptr) return;
  const QPoint at = e->position().toPoint();
  if (HandleTimelineClick(state_, at.x(), at.y(), height(), songLengthMs_, *host_)) update();
}
