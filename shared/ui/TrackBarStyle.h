// The dialogs' own track-bar look: a silver channel with a sunken slot, tick
// lines on both sides, a grey raised thumb with a black centre.
#pragma once
#include <QProxyStyle>
#include <vector>

class QSlider;

class TrackBarStyle : public QProxyStyle {
public:
  TrackBarStyle();
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
};

// Gives a slider the track-bar look (once; the style is shared).
void ApplyTrackBarStyle(QSlider* slider);

// Offsets of the tick lines along a channel running from `first` to `last`
// (pixels, inclusive): one near each end (a twentieth of the length in) and
// round(span / frequency) - 1 between them. A frequency of 0 or less, or an
// empty span, gives the two end ticks only.
std::vector<int> TrackBarTickOffsets(int first, int last, int minimum, int maximum, int frequency);
