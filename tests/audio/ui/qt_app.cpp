// The widget tests' QApplication: the same environment as the shared dialogs' tests.
#include "tests/shared/ui/qt_app.cpp"
