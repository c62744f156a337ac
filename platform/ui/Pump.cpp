#include "platform/ui/Pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "platform/ui/Clock.h"

namespace {

bool gQuitSeen = false;

// Watches the application object for the quit request; it never eats it.
class QuitWatcher : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) gQuitSeen = true;
    return false;
  }
};

void EnsureWatcher() {
  static QObject* watcher = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || watcher) return;
  watcher = new QuitWatcher;
  watcher->setParent(app);
  app->installEventFilter(watcher);
  QObject::connect(app, &QCoreApplication::aboutToQuit, [] { gQuitSeen = true; });
  QObject::connect(app, &QObject::destroyed, [] { watcher = nullptr; });
}

// The end time of a wait of n ms, without overflow for any n.
int64_t EndOf(int64_t n) {
  const int64_t now = NowMs();
  if (n <= 0) return now;
  return n > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max() : now + n;
}

void Wait(int64_t n, bool sleep) {
  EnsureWatcher();
  const int64_t end = EndOf(n);
  for (;;) {
    PumpMessages();
    if (QuitPending()) return;
    const int64_t left = end - NowMs();
    if (left <= 0) return;
    if (sleep && QCoreApplication::instance()) {
      // Sleep until an event arrives, at most until the end of the wait (in
      // slices, so that a virtual clock moved by a test is seen promptly).
      QTimer wake;
      wake.setSingleShot(true);
      wake.start(static_cast<int>(std::min<int64_t>(left, 10)));
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
}

}  // namespace

void PumpMessages() {
  EnsureWatcher();
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpMessagesNoYield() { PumpMessages(); }

void PumpPaintMessages() {
  EnsureWatcher();
  if (!QCoreApplication::instance()) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void WaitMsPumping(int64_t n) { Wait(n, true); }
void WaitMsPumpingNoYield(int64_t n) { Wait(n, false); }

bool QuitPending() { return gQuitSeen || QCoreApplication::closingDown(); }
void ResetQuitPending() { gQuitSeen = false; }
