/*
 * Draws a small raised button with a picture for its type and reports clicks together with the
 * index of the page button it stands for. SetButton assigns index and type, and paintEvent draws
 * the bevel and the image from Glyph. The mouse handlers share down_ with paintEvent: a press sets
 * it, a release clears it, and each change asks for a repaint.
 */
#include "mainwindow/ui/THotSpotButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "mainwindow/HotSpots.h"

THotSpotButton::THotSpotButton(QWidget* parent) : QWidget(parent) {
  setFixedSize(kHotSpotSize, kHotSpotSize);
  setCursor(Qt::PointingHandCursor);
  // The widget starts hidden, since it has no page button yet; its user has to show it.
  hide();
}

void THotSpotButton::SetButton(int buttonIndex, int type) {
  buttonIndex_ = buttonIndex;
  type_ = type;
  // The tag counts from 1 while buttonIndex_ counts from 0, so button 0 carries tag 1.
  setProperty("tag", buttonIndex + 1);
  update();
}

QImage THotSpotButton::Glyph(int type) {
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without this fill, the area around the glyph would show
  // garbage.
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
      // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
      // runs from -60 to +60 degrees, bulging to the right.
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
      // The shift and tilt are meant for the note head alone; restore brings back plain
      // coordinates for stem and flag.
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
  // Swapping the two edge colours makes the button look pushed in.
  const QColor light = down_ ? QColor(64, 64, 64) : Qt::white;
  const QColor dark = down_ ? Qt::white : QColor(64, 64, 64);
  p.setPen(light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // The 20-pixel glyph sits 2 pixels in; while pressed it moves to 3, following the bevel.
  const int shift = down_ ? 1 : 0;
  p.drawImage(2 + shift, 2 + shift, Glyph(type_));
}

void THotSpotButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  down_ = true;
  update();
}

void THotSpotButton::mouseReleaseEvent(QMouseEvent* e) {
  // A release counts only after a left press on this widget.
  if (e->button() != Qt::LeftButton || !down_) return;
  down_ = false;
  update();
  // Letting go outside the button cancels the click. The signal comes last, when down_ is already
  // reset, so a listener finds the button at rest.
  if (rect().contains(e->position().toPoint())) emit clicked(buttonIndex_, e->modifiers());
}
