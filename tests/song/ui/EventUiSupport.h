// Pieces of the event list and event dialog tests: the application object,
// and acting on a modal dialog once exec() has shown it.
#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>

inline void EnsureTestApplication() {
  if (QApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_song_ui";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives for the whole test program
}

// Calls `act` with the next modal dialog of type D once it is up.
template <class D>
void OnModal(std::function<void(D&)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(2);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*d);
    }
  });
  timer->start();
}
