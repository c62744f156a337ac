// The QApplication of the transport window tests.
#include "tests/shared/ui/qt_app.cpp"
