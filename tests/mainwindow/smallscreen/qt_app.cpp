// The QApplication of the main-window tests on a small screen: offscreen,
// one 800 x 600 screen, as a user with the smallest screen the program serves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "shared/ui/TAlerterForm.h"

namespace {
class QtApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    const QString config = QDir::temp().filePath(QStringLiteral("kf_small_screen_%1.json").arg(getpid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
      file.write(R"({"screens": [
        {"name": "svga", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    configPath_ = config.toStdString();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    static int argc = 1;
    static char name[] = "test_window_small_screen";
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
