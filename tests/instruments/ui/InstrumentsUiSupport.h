// The application object and small pixel helpers of the instrument window tests.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "instruments/KeyboardGeometry.h"
#include "instruments/GuitarModel.h"
#include "shared/SettingsBinary.h"
#include "shared/SettingsKeys.h"
#include "shared/StringTable.h"

class InstrumentsUiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "test_instruments_ui";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives for the whole test program
    }
  }
  void SetUp() override {
    ResetStringTableState();
    ResetUserSettings();
    SetBinarySettingsDefaults();
    ResetGuitarLook();
  }
};

// The widget as it paints itself.
inline QImage Shot(QWidget& w) {
  w.ensurePolished();
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::magenta);
  w.render(&img);
  return img;
}

inline uint32_t Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
inline uint32_t Centre(const QImage& img, const KeyRect& r) {
  return Rgb(img, (r.left + r.right - 1) / 2, (r.top + r.bottom - 1) / 2);
}
// Pixels of one colour inside a rectangle.
inline int CountColour(const QImage& img, int left, int top, int right, int bottom, uint32_t rgb) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, img.height()); ++y)
    for (int x = std::max(left, 0); x < std::min(right, img.width()); ++x)
      if (Rgb(img, x, y) == rgb) ++n;
  return n;
}
