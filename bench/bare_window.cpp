// The baseline of the start-up and idle benchmarks: a bare Qt main window,
// shown and closed as soon as the event loop runs (with --stay: left open),
// started the same way as the program.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1024, 700);
  window.show();
  if (!app.arguments().contains("--stay")) QTimer::singleShot(1, &window, [&] { window.close(); });
  return app.exec();
}
