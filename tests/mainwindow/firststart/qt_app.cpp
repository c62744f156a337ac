// The QApplication of the first-start window test.
#include "tests/shared/ui/qt_app.cpp"
