/*
 * Paints a slider as channel, tick lines, slot, thumb and focus frame, in that order, so the thumb
 * covers what lies under it. drawComplexControl takes the thumb's place from the base style,
 * derives the channel from it and has TrackBarTickOffsets turn the slider's range into pixel
 * positions along that channel. Other controls go to QProxyStyle unchanged. ApplyTrackBarStyle
 * gives the sliders one shared style object.
 */
#include "shared/ui/TrackBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "shared/CommonHelpers.h"
#include "shared/Rounding.h"

namespace {
const QColor kSilver(192, 192, 192);

// Draws a 3-D edge of one pixel: light top-left and dark bottom-right, or the
// other way round for a sunken edge.
void DrawEdge(QPainter* p, const QRect& r, bool raised) {
  const QColor light(255, 255, 255), dark(128, 128, 128);
  p->setPen(raised ? light : dark);
  p->drawLine(r.topLeft(), r.topRight());
  p->drawLine(r.topLeft(), r.bottomLeft());
  p->setPen(raised ? dark : light);
  p->drawLine(r.bottomLeft(), r.bottomRight());
  p->drawLine(r.topRight(), r.bottomRight());
}
}  // namespace

// For a channel of 0..99, a range of 0..10 and a frequency of 2, the end ticks fall at 5 and 94, n
// is 5 and the step is 100 / 6 = 16, so 21, 37, 53 and 69 follow. The result is not sorted, since
// both end ticks come first.
std::vector<int> TrackBarTickOffsets(int first, int last, int minimum, int maximum, int frequency) {
  const int length = last - first + 1;
  if (length <= 0) return {};
  const int inset = length / 20;
  std::vector<int> out{first + inset, last - inset};
  // Widened before subtracting, so a range across the whole of int does not overflow.
  const int64_t span = int64_t(maximum) - int64_t(minimum);
  if (frequency <= 0 || span <= 0) return out;
  const int64_t n = RoundEven(double(span) / double(frequency));
  if (n < 2) return out;
  // No more ticks than pixels: a tiny frequency over a long span stays bounded.
  const int64_t inner = std::min<int64_t>(n - 1, length);
  const int step = int(length / (n + 1));
  for (int64_t k = 1; k <= inner; ++k) out.push_back(first + inset + int(k) * step);
  return out;
}

TrackBarStyle::TrackBarStyle() : QProxyStyle() {}

void TrackBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                                       const QWidget* widget) const {
  const auto* so = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_Slider || !so) return QProxyStyle::drawComplexControl(control, option, p, widget);

  const bool vertical = so->orientation == Qt::Vertical;
  const QRect whole = so->rect;
  const QRect handle = subControlRect(CC_Slider, so, SC_SliderHandle, widget);
  // The channel: the groove across the whole control, a third of its width.
  QRect channel;
  if (vertical) {
    const int w = std::max(6, whole.width() / 3);
    // The channel starts and ends half a thumb inside the control: a height of 200 with a thumb of
    // 20 gives a channel of 180 from offset 10.
    channel = QRect(whole.center().x() - w / 2, whole.top() + handle.height() / 2, w,
                    whole.height() - handle.height());
  } else {
    const int h = std::max(6, whole.height() / 3);
    channel = QRect(whole.left() + handle.width() / 2, whole.center().y() - h / 2,
                    whole.width() - handle.width(), h);
  }

  p->save();
  p->fillRect(channel, kSilver);
  if (so->tickPosition != QSlider::NoTicks) {
    p->setPen(so->palette.color(QPalette::WindowText));
    const int along0 = vertical ? channel.top() : channel.left();
    const int along1 = vertical ? channel.bottom() : channel.right();
    const int across = vertical ? whole.width() : whole.height();
    const int chanAcross = vertical ? channel.width() : channel.height();
    const int t = (across - chanAcross - 1) / 2;  // room on each side
    for (int pos : TrackBarTickOffsets(along0, along1, so->minimum, so->maximum, so->tickInterval)) {
      // Mirrors the tick within the channel: 21 in 0..99 becomes 78.
      if (so->upsideDown) pos = along0 + along1 - pos;
      // At t = 2 a tick is a single pixel; below that its outer end would pass its inner one.
      if (t < 2) break;
      if (vertical) {
        p->drawLine(channel.left() - 1 - (t - 1), pos, channel.left() - 2, pos);
        p->drawLine(channel.right() + 2, pos, channel.right() + 1 + (t - 1), pos);
      } else {
        p->drawLine(pos, channel.top() - 1 - (t - 1), pos, channel.top() - 2);
        p->drawLine(pos, channel.bottom() + 2, pos, channel.bottom() + 1 + (t - 1));
      }
    }
  }
  // The sunken slot: narrowed across by a 2.4th of the channel, along by 2.
  QRect slot = channel;
  if (vertical) {
    // The smallest channel, 6 wide, gives n = 2 and leaves a slot of 2, just enough to be drawn.
    const int n = int(channel.width() / 2.4);
    slot.adjust(n, 2, -n, -2);
  } else {
    const int n = int(channel.height() / 2.4);
    slot.adjust(2, n, -2, -n);
  }
  if (slot.width() >= 2 && slot.height() >= 2) DrawEdge(p, slot, false);

  // The thumb.
  p->fillRect(handle, QColor(128, 128, 128));
  DrawEdge(p, handle.adjusted(0, 0, -1, -1), true);
  const QRect core = handle.adjusted(4, 4, -4, -4);
  // A thumb of 8 pixels or less in either direction has no room for the black centre.
  if (core.isValid()) p->fillRect(core, Qt::black);
  if (so->state & State_HasFocus) {
    p->setPen(QPen(so->palette.color(QPalette::Highlight), 1, Qt::DotLine));
    p->drawRect(whole.adjusted(0, 0, -1, -1));
  }
  p->restore();
}

void ApplyTrackBarStyle(QSlider* slider) {
  // setStyle does not take ownership, so the application object owns the style. The QPointer turns
  // null when the style is destroyed, and the next call then makes a new one.
  static QPointer<TrackBarStyle> style;
  if (!slider || slider->property("kfTrackBar").toBool()) return;
  if (!style) {
    style = new TrackBarStyle;
    style->setParent(qApp);
  }
  slider->setStyle(style);
  slider->setProperty("kfTrackBar", true);
}
