// The QApplication of the main-window tests on two screens: offscreen, on two
// screens (1280 x 1024 first, 1024 x 768 beside it), so that one program
// meets every keyboard the screen sizes choose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "shared/ui/TAlerterForm.h"

namespace {
class QtApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    const QString config = QDir::temp().filePath(QStringLiteral("kf_instruments_screens_%1.json").arg(getpid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
      file.write(R"({"windowFrameMargins": false, "screens": [
        {"name": "big", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "xga", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    configPath_ = config.toStdString();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    static int argc = 1;
    static char name[] = "test_window_two_screens";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    TAlerterForm::DestroyInstance();
    delete app_;
    QFile::remove(QString::fromStdString(configPath_));
  }

private:
  QApplication* app_ = nullptr;
  std::string configPath_;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
}  // namespace
