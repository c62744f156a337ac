// The QApplication of the window tests.
#include "tests/shared/ui/qt_app.cpp"
