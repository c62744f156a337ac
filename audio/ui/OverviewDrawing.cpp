/*
 * Paints a waveform overview whose bytes each hold two 4-bit peaks, either by copying a ready
 * picture or by drawing one column per byte around a centre line. It also runs the overview build
 * behind a gauge that is created on the first progress call, so a build that reports nothing opens
 * no window.
 */
#include "audio/ui/OverviewDrawing.h"

#include <QApplication>

#include "shared/StringTable.h"
#include "shared/ui/TGaugeDialog.h"
#include "song/Rounding.h"

void DrawOverview(QPainter& painter, const QRect& rect, const OverviewBytes& columns, const QPixmap* bitmap) {
  if (bitmap && !bitmap->isNull()) {
    painter.drawPixmap(rect.topLeft(), *bitmap, QRect(0, 0, rect.width(), rect.height()));
    return;
  }
  const int top = rect.top(), bottom = rect.top() + rect.height();
  const int centre = top + int(RoundEven((bottom - top) / 2.0L));
  const int half = int(RoundEven((bottom - top) / 2.0L));
  painter.drawLine(rect.left(), centre, rect.left() + rect.width() - 1, centre);
  for (int i = 1; i <= kOverviewColumns; ++i) {
    const uint8_t b = columns[size_t(i - 1)];
    const int x = rect.left() + i;
    // The low four bits reach up and the high four down, each as a share of 15: with half 30, byte
    // 0x3F gives up 30 and down 6.
    const int up = int(RoundEven((b & 15) / 15.0L * half));
    const int down = int(RoundEven(half * (b >> 4) / 15.0L));
    painter.drawLine(x, centre, x, centre - up);
    painter.drawLine(x, centre - up, x, centre + down);
  }
}

OverviewResult LoadOrBuildOverviewWithGauge(const std::filesystem::path& base, const std::filesystem::path& cacheFolder,
                                            QWidget* owner) {
  TGaugeDialog* gauge = nullptr;
  auto progress = [&](int percent) {
    if (!gauge) {
      gauge = new TGaugeDialog(owner);
      gauge->setWindowTitle(QString::fromStdString(LoadStringById(244)));
      gauge->show();
    }
    gauge->SetProgress(percent);
    // Lets a click on Cancel arrive before Cancelled() is read on the next line.
    QApplication::processEvents();
    return !gauge->Cancelled();
  };
  OverviewResult r = LoadOrBuildOverview(base, cacheFolder, progress);
  delete gauge;
  return r;
}
