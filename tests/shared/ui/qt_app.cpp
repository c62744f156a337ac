// The QApplication of the widget tests (offscreen unless a display is chosen).
#include <gtest/gtest.h>

#include <QApplication>

#include "shared/ui/TAlerterForm.h"

namespace {
class QtApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // outlast SetUp.
    static int argc = 1;
    static char name[] = "test_shared_ui";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override {
    // The alerter is a widget and has to go while the application object still exists.
    TAlerterForm::DestroyInstance();
    delete app_;
  }

private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
}  // namespace
