// A window's picture saved for looking at.
#pragma once
#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>

// Saves a picture of the window for looking at (KF_BINARY_DIR/screenshots).
inline bool SaveShot(QWidget* w, const char* name) {
  w->show();
  QApplication::processEvents();
  std::filesystem::create_directories(std::string(KF_BINARY_DIR) + "/screenshots");
  return w->grab().save(QString(KF_BINARY_DIR) + "/screenshots/" + name + ".png");
}
