// The QApplication of the audio window tests.
#include "tests/shared/ui/qt_app.cpp"
