// The QApplication of the counter tests (offscreen unless a display is chosen).
#include "tests/shared/ui/qt_app.cpp"
