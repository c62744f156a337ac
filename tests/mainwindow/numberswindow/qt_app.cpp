// The QApplication of the translator-aid window tests.
#include "tests/shared/ui/qt_app.cpp"
