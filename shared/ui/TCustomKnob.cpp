/*
 * Draws a rotary knob and turns mouse positions or a typed number into a value between min_ and
 * max_. Angles are in degrees and grow clockwise, as y grows downwards: the sweep runs from -240
 * at the lower left over -90 at the top to 60 at the lower right. Painting uses pointerAngle_,
 * which follows the value or, during a drag, the mouse. User changes are reported through the
 * callbacks and a command message to a parent; the setters report nothing.
 */
#include "shared/ui/TCustomKnob.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/Messages.h"
#include "shared/CommonHelpers.h"
#include "shared/StringTable.h"
#include "shared/ui/TBtnBottomDlg.h"
#include "shared/ui/TXQForm.h"
#include "shared/Rounding.h"

namespace {
constexpr double kDegree = std::numbers::pi / 180.0;
}

TCustomKnob::TCustomKnob(QWidget* owner) : QWidget(owner) {
  setFocusPolicy(Qt::ClickFocus);  // takes the focus on a click, never the dialog's keys
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(25, 25);
  Recompute();
}

void TCustomKnob::Recompute() {
  tickRing_ = std::max(1, width() / 10);
  // Widened before subtracting, since the distance between two int limits can overflow an int.
  const int64_t span = int64_t(max_) - int64_t(min_);
  // The middle is the value at the top of the sweep, where the two halves in ValueAtPoint meet;
  // for 0 to 127, 63.5 becomes 64.
  middle_ = int(RoundEven(double(span) / 2.0 + double(min_)));
  PointAt(AngleOfValue(current_));
}

// An odd side may give different coordinates: for 27, x is cut to 13 and y is rounded to 14.
QPoint TCustomKnob::Centre() const { return QPoint(width() / 2, int(RoundEven(height() / 2.0))); }

double TCustomKnob::AngleOfValue(int value) const {
  const int64_t span = int64_t(max_) - int64_t(min_);
  if (span <= 0) return -240.0;  // no range: the pointer rests at the start of the sweep
  // In a range of 0 to 100, the value 50 gives 0.5 * 300 - 240 = -90, straight up.
  return double(int64_t(value) - min_) / double(span) * 300.0 - 240.0;
}

void TCustomKnob::PointAt(double angle) {
  pointerAngle_ = angle;
  const double r = InnerRadius();
  const double inset = CapInset();
  const QPoint end(int(RoundEven((r - 2) * std::cos(angle * kDegree) + r + inset)),
                   int(RoundEven((r - 2) * std::sin(angle * kDegree) + r + inset)));
  // The rounded end point serves to skip repaints when the pointer has not moved by a whole pixel;
  // the exact angle is stored all the same.
  if (end != pointerEnd_) {
    pointerEnd_ = end;
    update();
  }
}

void TCustomKnob::SetCurrentValue(int value) {
  current_ = std::clamp(value, min_, max_);
  PointAt(AngleOfValue(current_));
  update();
}

void TCustomKnob::SetMinValue(int value) {
  // The minimum cannot pass the maximum, which std::clamp relies on. To move a range from 0..100
  // up to 200..300, set the maximum first; otherwise the minimum stops at 100. Moving down needs
  // the minimum first.
  min_ = std::min(value, max_);
  current_ = std::clamp(current_, min_, max_);
  Recompute();
  update();
}

void TCustomKnob::SetMaxValue(int value) {
  max_ = std::max(value, min_);
  current_ = std::clamp(current_, min_, max_);
  Recompute();
  update();
}

void TCustomKnob::SetColor(TKnobColors color) {
  color_ = color;
  update();
}

void TCustomKnob::SetFaceColor(const QColor& face) {
  face_ = face;
  update();
}

void TCustomKnob::SetKnobSize(int side) {
  side = std::max(side, 1);
  resize(side, side);
  // Qt holds back the resize event of a hidden widget, so the geometry is worked out here too.
  Recompute();
}

void TCustomKnob::resizeEvent(QResizeEvent* event) {
  const QSize s = event->size(), old = event->oldSize();
  if (s.width() != s.height()) {
    // Keep the knob square, taking the side that changed.
    const int side = s.width() != old.width() ? s.width() : s.height();
    // This resize brings another event with equal sides, and that one does the recomputing. If
    // both sides changed, the width wins.
    resize(side, side);
    return;
  }
  Recompute();
  QWidget::resizeEvent(event);
}

// Finds the angle of the point around the centre and maps each half of the dial separately, so
// that both meet at middle_. Here the left half runs from 120 to 270 and the right from -90 to 60.
// For 0 to 100, a point due right has angle 0 and gives 90 / 150 * 50 + 50 = 80; one due left has
// 180 and gives 60 / 150 * 50 = 20.
int TCustomKnob::ValueAtPoint(QPoint p, double* angleOut) const {
  const QPoint c = Centre();
  const int x = p.x(), y = p.y();
  double a;
  if (y == c.y()) a = x >= c.x() ? 0 : 180;
  else if (x == c.x()) a = y < c.y() ? 270 : 60;
  else {
    // atan covers only -90 to 90, so points left of the centre are turned by half a circle.
    a = std::atan(double(y - c.y()) / double(x - c.x())) / kDegree;
    if (x < c.x()) a += 180;
  }
  // Points in the bottom gap stick to the nearer end: 75 degrees becomes 60, which is max_.
  if (x > c.x()) a = std::min(a, 60.0);
  if (x < c.x()) a = std::max(a, 120.0);

  int64_t v;
  if (x == c.x()) {
    if (y > c.y()) {
      // The gap at the bottom of the sweep: the knob keeps its value.
      if (angleOut) *angleOut = AngleOfValue(current_);
      return current_;
    }
    v = middle_;
  } else if (x > c.x()) {
    v = RoundEven((a + 90) / 150.0 * double(int64_t(max_) - middle_)) + middle_;
  } else {
    v = RoundEven((a - 120) / 150.0 * double(int64_t(middle_) - min_)) + min_;
  }
  if (angleOut) *angleOut = a;
  return int(std::clamp<int64_t>(v, min_, max_));
}

void TCustomKnob::DragTo(QPoint p) {
  double a = 0;
  current_ = ValueAtPoint(p, &a);
  // The pointer takes the mouse's angle, not that of the rounded value, so it turns smoothly even
  // when the range has few values.
  PointAt(a);
  update();
  ValueChanged();
  SendCommand();
}

// Only the nearest parent that is a MessageTarget gets the command, with the knob's address as its
// last parameter; without one, nothing is sent.
void TCustomKnob::SendCommand() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* target = dynamic_cast<MessageTarget*>(w)) {
      SendMessage(target, kCommandMessage, 0, reinterpret_cast<intptr_t>(this));
      return;
    }
  }
}

void TCustomKnob::ValueChanged() {
  if (OnValueChanged) OnValueChanged(this);
}

void TCustomKnob::FinishedEditing() {
  if (OnFinishedEditing) OnFinishedEditing(this);
}

void TCustomKnob::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    // The press alone leaves the value as it is; the first move or the release sets it.
    dragging_ = true;  // Qt grabs the mouse for the pressed button
    event->accept();
  } else if (event->button() == Qt::RightButton) {
    event->accept();
    EditValue();
  } else {
    QWidget::mousePressEvent(event);
  }
}

void TCustomKnob::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) DragTo(event->position().toPoint());
}

void TCustomKnob::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  // A click without movement takes its value here. DragTo already sends a command, so a release
  // sends two, the second after FinishedEditing.
  DragTo(event->position().toPoint());
  FinishedEditing();
  SendCommand();
}

void TCustomKnob::EditValue() {
  std::string caption = HasStringId(982) ? LoadStringById(982) : std::string("Enter Setting");
  if (caption.empty()) caption = "Enter Setting";
  caption += " (" + std::to_string(min_) + " - " + std::to_string(max_) + ")";
  caption = Utf8Prefix(caption, 70);

  // The constructor takes the maximum before the minimum.
  TBtnBottomDlg dialog(this, max_, min_, current_);
  dialog.setWindowTitle(QString::fromStdString(caption));
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* form = qobject_cast<TXQForm*>(w)) {
      dialog.SetHelpContext(form->HelpContext());
      break;
    }
  // Cancelling leaves the value alone and notifies nobody.
  if (dialog.exec() != mrOk) return;
  SetCurrentValue(dialog.Value);
  ValueChanged();
  FinishedEditing();
  SendCommand();
}

void TCustomKnob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double tr = tickRing_;
  const double ci = CapInset();
  const double r = InnerRadius();
  const QColor cap = color_ == knWhite ? QColor(255, 255, 255) : QColor(128, 128, 128);
  const QPointF c(w / 2.0, w / 2.0);
  auto disc = [&](double inset, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(inset, inset, w - 2 * inset, w - 2 * inset));
  };

  if (ci <= 0) {
    p.setPen(Qt::black);
    p.setBrush(cap);
    p.drawEllipse(QRectF(0.5, 0.5, w - 1, w - 1));
  } else {
    // Each disc covers the middle of what was drawn before, so the order from the face inwards to
    // the cap must stay.
    disc(0, face_);
    p.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap));
    // The ticks are drawn antialiased around the exact centre (w / 2), so no
    // one-pixel shift is made for an even inner diameter: that shift mends
    // the rounding of whole-pixel lines around a centre half a pixel off.
    for (int k = 0; k <= 10; ++k) {
      // Eleven ticks stand 30 degrees apart, one for each tenth of the range; k = 5 gives -90, the
      // top.
      const double a = (-240 + 30 * k) * kDegree;
      const double r0 = r + 2 + 1, r1 = std::min(r + 2 + tr + 1, w / 2.0);
      p.drawLine(QPointF(c.x() + r0 * std::cos(a), c.y() + r0 * std::sin(a)),
                 QPointF(c.x() + r1 * std::cos(a), c.y() + r1 * std::sin(a)));
    }
    disc(tr, QColor(112, 112, 112));
    disc(tr + 1, QColor(64, 64, 64));
    disc(ci, cap);
  }
  const double penWidth = std::max(1.0, w / 20.0);
  p.setPen(QPen(color_ == knWhite ? Qt::black : Qt::white, penWidth, Qt::SolidLine, Qt::RoundCap));
  // On a very small knob r - 2 can fall below zero, which would turn the pointer round.
  const double len = std::max(0.0, r - 2);
  p.drawLine(c, QPointF(c.x() + len * std::cos(pointerAngle_ * kDegree), c.y() + len * std::sin(pointerAngle_ * kDegree)));
  if (hasFocus()) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.5, 0.5, w - 1, w - 1));
  }
}
