// The QApplication of the options window tests.
#include "tests/shared/ui/qt_app.cpp"
