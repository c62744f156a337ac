// The QApplication of the language window tests.
#include "tests/shared/ui/qt_app.cpp"
