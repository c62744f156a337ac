/*
 * Draws the tool bar's pictures with QPainter, each on its own transparent 24 by 24 pixmap.
 * ToolbarIcon makes the pixmap, Draw picks the shapes for the role and reports whether it has any,
 * and a role it doesn't know gives a null icon. The small helpers paint the shapes that several
 * pictures share. They set the pen, brush or font on the one painter and don't restore them, so a
 * caller sets its own after each helper, and later shapes cover earlier ones.
 */
#include "mainwindow/ui/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace {
constexpr int kSize = 24;
const QColor kInk(40, 40, 48);
const QColor kGreen(30, 140, 60);
const QColor kRed(190, 40, 40);
const QColor kBlue(40, 90, 170);

// The triangle fills the box x, y, w, h, with its tip halfway down the right edge or, when right
// is false, the left edge. It leaves the painter without a pen and with c as its brush.
void Triangle(QPainter& p, double x, double y, double w, double h, bool right, const QColor& c) {
  QPolygonF t;
  if (right) t << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
  else t << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(t);
}

void Bar(QPainter& p, double x, double y, double w, double h, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRect(QRectF(x, y, w, h));
}

// The size is in pixels rather than points, so the letter keeps its proportion to the 24-pixel
// square whatever the screen's resolution.
void Glyph(QPainter& p, const QString& text, const QColor& c, int pixel, bool bold = true) {
  QFont f = p.font();
  f.setPixelSize(pixel);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

void Speaker(QPainter& p) {
  Bar(p, 3, 9, 4, 6, kInk);
  QPolygonF cone;
  cone << QPointF(7, 9) << QPointF(12, 4) << QPointF(12, 20) << QPointF(7, 15);
  // The cone has no colour of its own: it is filled with the ink brush, and drawn without the pen,
  // that Bar left behind.
  p.drawPolygon(cone);
}

void Page(QPainter& p) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5.5, 2.5, 13, 19));
  p.setPen(QPen(QColor(120, 120, 130), 1));
  for (int y = 7; y <= 17; y += 3) p.drawLine(8, y, 16, y);
}

// cx moves the clock sideways to make room for an arrow. At 14 its left edge is 14 - 6.5 = 7.5,
// clear of a triangle from 0.5 to 6.5; at 10 its right edge is 16.5, clear of one starting at
// 17.5.
void Clock(QPainter& p, double cx) {
  p.setPen(QPen(kInk, 1.6));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(cx, 12), 6.5, 6.5);
  p.drawLine(QPointF(cx, 12), QPointF(cx, 7.5));
  p.drawLine(QPointF(cx, 12), QPointF(cx + 3, 12));
}

void Loop(QPainter& p) {
  p.setPen(QPen(kBlue, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
  // runs from 30 to 330 degrees, which leaves a gap on the right, and the arrow head sits at its
  // upper end.
  p.drawArc(QRectF(4, 5, 16, 14), 30 * 16, 300 * 16);
  Triangle(p, 15.5, 1.5, 6, 7, true, kBlue);
}

bool Draw(QPainter& p, ToolbarRole role) {
  using R = ToolbarRole;
  switch (role) {
    case R::Play: Triangle(p, 6, 4, 14, 16, true, kGreen); return true;
    case R::Stop: Bar(p, 6, 6, 12, 12, kRed); return true;
    case R::Rewind:
      Bar(p, 3, 5, 2.5, 14, kInk);
      Triangle(p, 5.5, 5, 8, 14, false, kInk);
      Triangle(p, 13, 5, 8, 14, false, kInk);
      return true;
    case R::PrevSong:
      Bar(p, 5, 5, 2.5, 14, kInk);
      Triangle(p, 8, 5, 11, 14, false, kInk);
      return true;
    case R::NextSong:
      Triangle(p, 5, 5, 11, 14, true, kInk);
      Bar(p, 16.5, 5, 2.5, 14, kInk);
      return true;
    case R::Loop: Loop(p); return true;
    case R::AllSongs:
      Triangle(p, 2, 5, 9, 14, true, kGreen);
      Triangle(p, 10, 5, 9, 14, true, kGreen);
      Bar(p, 19.5, 5, 2.5, 14, kGreen);
      return true;
    case R::Fav: {
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up, with even ones at radius 10 and odd
        // ones at 4.2. Point 0 lies at (12, 2.5), the top tip.
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5, r = i % 2 ? 4.2 : 10;
        star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
      }
      p.setPen(QPen(QColor(150, 110, 0), 1));
      p.setBrush(QColor(245, 190, 30));
      p.drawPolygon(star);
      return true;
    }
    case R::HalfSpeed: Glyph(p, QStringLiteral("\u00bd"), kInk, 20); return true;
    case R::Mute:
      Speaker(p);
      p.setPen(QPen(kRed, 2));
      p.drawLine(14, 8, 21, 16);
      p.drawLine(21, 8, 14, 16);
      return true;
    case R::Solo:
      Speaker(p);
      p.setPen(QPen(kGreen, 1.8));
      p.setBrush(Qt::NoBrush);
      // Both arcs run from -60 to +60 degrees, so they open evenly around the middle of the
      // speaker's right side.
      p.drawArc(QRectF(9, 6, 8, 12), -60 * 16, 120 * 16);
      p.drawArc(QRectF(8, 2, 14, 20), -60 * 16, 120 * 16);
      return true;
    case R::NView: {
      // A note on a staff: the page of notation.
      p.setPen(QPen(QColor(120, 120, 130), 1));
      for (int y = 6; y <= 18; y += 3) p.drawLine(2, y, 22, y);
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawEllipse(QPointF(10, 16.5), 3.2, 2.4);
      Bar(p, 12.2, 4, 1.6, 12.5, kInk);
      return true;
    }
    case R::HView:
      p.setPen(QPen(kInk, 1.6));
      // The lines lie at 5, 9, 13 and 17; the last stops at 13 instead of 21, like the short end
      // of a paragraph.
      for (int y = 5; y <= 17; y += 4) p.drawLine(3, y, y == 17 ? 13 : 21, y);
      return true;
    case R::PrevPage:
      Page(p);
      Triangle(p, 1, 8, 7, 9, false, kBlue);
      return true;
    case R::NextPage:
      Page(p);
      Triangle(p, 16, 8, 7, 9, true, kBlue);
      return true;
    case R::SongHistPrev:
      Clock(p, 14);
      Triangle(p, 0.5, 8, 6, 8, false, kBlue);
      return true;
    case R::SongHistNext:
      Clock(p, 10);
      Triangle(p, 17.5, 8, 6, 8, true, kBlue);
      return true;
    case R::Help: Glyph(p, QStringLiteral("?"), kBlue, 20); return true;
    case R::Trivia: Glyph(p, QStringLiteral("i"), kBlue, 20); return true;
    default: return false;
  }
}
}  // namespace

QIcon ToolbarIcon(ToolbarRole role) {
  QPixmap picture(kSize, kSize);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const bool drawn = Draw(p, role);
  // The painter is still in scope at the return, so it must let go of the pixmap here, before the
  // icon copies it.
  p.end();
  return drawn ? QIcon(picture) : QIcon();
}
