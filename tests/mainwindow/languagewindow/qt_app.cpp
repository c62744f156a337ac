// The QApplication of the language window tests: offscreen, one 1280 x 1024
// screen, where a help window has room beside any of the program's dialogs.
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
    const QString config = QDir::temp().filePath(QStringLiteral("kf_language_screen_%1.json").arg(getpid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
      file.write(R"({"screens": [
        {"name": "sxga", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    configPath_ = config.toStdString();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    static int argc = 1;
    static char name[] = "test_language_window";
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
