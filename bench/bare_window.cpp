// The baseline of the start-up benchmark: a bare Qt main window, shown and
// closed as soon as the event loop runs, started the same way as the program.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1024, 700);
  window.show();
  QTimer::singleShot(1, &window, [&] { window.close(); });
  return app.exec();
}
