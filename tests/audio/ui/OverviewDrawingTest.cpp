/*
 * Draws overview strips into in-memory images and judges them by reading pixels back, then runs
 * the build of a strip through its progress box. A strip is one byte per column: the low four bits
 * give the reach above the centre line, the high four bits the reach below. Those bytes are made
 * by hand, come from BuildOverviewColumns on a generated song, or give way to a ready picture. The
 * suite setup provides the QApplication that pixmaps and widgets need before the tests run.
 */
#include "audio/ui/OverviewDrawing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include "shared/ui/TGaugeDialog.h"
#include "tests/support/SoxFixtures.h"

namespace {
class OverviewDrawingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
      // static rather than locals of this function.
      static int argc = 1;
      static char name[] = "test_audio_ui";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole test program
    }
  }
};

// The threshold takes the navy pen as dark too: QColor(0, 0, 128) has a grey value of 20, white
// has 255.
bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

TEST_F(OverviewDrawingTest, EachColumnReachesItsPeaksAboveAndBelowTheCentreLine) {
  OverviewBytes cols{};
  // The two halves run against each other: the first byte is 0x0F, full above and nothing below,
  // and the last is 0xF0. Swapped halves would therefore show.
  for (int i = 0; i < kOverviewColumns; ++i) cols[size_t(i)] = uint8_t((i * 15 / 619) << 4 | (15 - i * 15 / 619));
  // One row more than the rectangle, because a full reach below the centre ends on row 30 + 30 =
  // 60.
  QImage img(640, 61, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setPen(Qt::black);
    DrawOverview(p, QRect(5, 0, 630, 60), cols);
  }
  img.save(QString::fromStdString(std::string(KF_BINARY_DIR) + "/overview-strip.png"));
  const int centre = 30, half = 30;
  for (int i : {1, 100, 310, 500, 620}) {
    SCOPED_TRACE(i);
    // Byte i - 1 is drawn at the rectangle's left edge plus i. For i = 310 the byte is 0x78: up is
    // 8 * 30 / 15 = 16 and down is 14, so rows 14 to 44 are dark at x = 315.
    const int x = 5 + i;
    const uint8_t b = cols[size_t(i - 1)];
    const int up = int(std::lround((b & 15) / 15.0 * half)), down = int(std::lround(half * (b >> 4) / 15.0));
    for (int y = centre - up; y <= centre + down; ++y) ASSERT_TRUE(Dark(img, x, y)) << y;
    // At full reach the next row lies outside the image (-1 above, 61 below), so the check is left
    // out there.
    if (centre - up - 1 >= 0) {
      EXPECT_FALSE(Dark(img, x, centre - up - 1));
    }
    if (centre + down + 1 < 60) {
      EXPECT_FALSE(Dark(img, x, centre + down + 1));
    }
  }
  // The centre line spans the rectangle; nothing left of it.
  EXPECT_TRUE(Dark(img, 5, centre));
  EXPECT_FALSE(Dark(img, 4, centre));
  EXPECT_FALSE(Dark(img, 5, centre - 1));
}

TEST_F(OverviewDrawingTest, ASongsStripIsSymmetricForASineAndFollowsItsFades) {
  SoxFolder dir;
  ASSERT_TRUE(dir.Sox("-r 22050 -n -b 16 -c 2 s.wav synth 6 sine 220 fade t 2 -0 2 gain -1"));
  OverviewBytes cols{};
  std::string error;
  ASSERT_EQ(BuildOverviewColumns(dir.Path("s.wav"), cols, nullptr, &error), OverviewResult::Built);
  QImage img(630, 80, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setPen(QColor(0, 0, 128));
    DrawOverview(p, QRect(0, 0, 630, 80), cols);
  }
  img.save(QString::fromStdString(std::string(KF_BINARY_DIR) + "/overview-song.png"));
  auto extent = [&](int x) {  // dark rows of column x
    int n = 0;
    for (int y = 0; y < 80; ++y) n += Dark(img, x, y);
    return n;
  };
  // By the first test's scale one step is 40 / 15, about 3 rows, so at most 3 dark rows means that
  // both halves are 0.
  EXPECT_LE(extent(1), 3);             // faded in from silence
  EXPECT_GE(extent(310), 70);          // full scale in the middle
  EXPECT_LT(extent(150), extent(250));  // rising
  EXPECT_LE(extent(620), 3);
  // The positive and negative peaks of a sine may round to neighbouring steps, so a difference of
  // one is allowed.
  for (int c = 0; c < kOverviewColumns; ++c) ASSERT_LE(std::abs((cols[size_t(c)] >> 4) - (cols[size_t(c)] & 15)), 1) << c;
}

TEST_F(OverviewDrawingTest, TheSongsPictureIsCopiedUnscaledAtTheTopLeft) {
  // Larger than the target rectangle both ways, with the position coded in red and green, so
  // scaling or shifting would change the corner pixels compared below.
  QImage picture(700, 80, QImage::Format_RGB32);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 700; ++x) picture.setPixel(x, y, qRgb(x % 256, y * 3, 100));
  QPixmap pixmap = QPixmap::fromImage(picture);
  QImage img(700, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    DrawOverview(p, QRect(10, 10, 620, 60), OverviewBytes{}, &pixmap);
  }
  EXPECT_EQ(img.pixel(10, 10), picture.pixel(0, 0));
  EXPECT_EQ(img.pixel(629, 69), picture.pixel(619, 59));
  EXPECT_EQ(img.pixel(630, 69), qRgb(255, 255, 255));  // not scaled, not wider
  EXPECT_EQ(img.pixel(629, 70), qRgb(255, 255, 255));
}

TEST_F(OverviewDrawingTest, CancelInTheProgressBoxWritesNoCacheFile) {
  SoxFolder dir;
  ASSERT_TRUE(dir.Sox("-r 44100 -n -b 16 -c 2 SONG.WAV synth 3 sine 440"));
  QString caption;
  // Queued before the call below, which does not return until the build ends; the timer fires when
  // the progress box lets events through. If no visible box is found, caption stays empty and the
  // checks fail.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* g = qobject_cast<TGaugeDialog*>(w); g && g->isVisible()) {
        caption = g->windowTitle();
        g->reject();
      }
  });
  EXPECT_EQ(LoadOrBuildOverviewWithGauge(dir.Path("SONG"), dir.Path("cache"), nullptr), OverviewResult::Cancelled);
  EXPECT_EQ(caption.toStdString(), ".OVU file not found. Generating...");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("SONG.OVU")));
  // The same call without the timer runs to the end, which shows that the cancelled build left
  // nothing behind to hinder the next one.
  EXPECT_EQ(LoadOrBuildOverviewWithGauge(dir.Path("SONG"), dir.Path("cache"), nullptr), OverviewResult::Built);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("SONG.OVU")));
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TGaugeDialog*>(w), nullptr);
}
}  // namespace
