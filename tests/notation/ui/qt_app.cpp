// The QApplication of the notation window tests (offscreen unless a display is chosen).
#include "tests/shared/ui/qt_app.cpp"
