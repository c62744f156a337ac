/*
 * An application-wide event filter notices each dialog or modal window being hidden and, on a
 * later turn of the event loop, activates the main window if nothing else is active. A create hook
 * makes the filter as a child of the main window, so it ends with it.
 */
#include "mainwindow/ui/KeysBackToMain.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "mainwindow/ui/TKeyfolio.h"

namespace {
class KeysBackToMain : public QObject {
public:
  explicit KeysBackToMain(TKeyfolio& window) : QObject(&window), window_(&window) { qApp->installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // Hidden child widgets and non-modal windows that are no dialogs, such as menus, are passed
    // over.
    if (!w->isWindow() || w == window_ || (!qobject_cast<QDialog*>(w) && !w->isModal())) return false;
    // After the box is gone: a window another box or the user made active
    // keeps the keys.
    QTimer::singleShot(0, this, [this] {
      // By now the window may be destroyed, which the QPointer shows as null.
      if (!window_ || !window_->isVisible() || window_->isMinimized()) return;
      QWidget* active = QApplication::activeWindow();
      if (active && active->isVisible()) return;
      if (QApplication::activeModalWidget()) return;
      window_->activateWindow();
    });
    return false;
  }

private:
  QPointer<TKeyfolio> window_;
};
}  // namespace

void InstallKeysBackToMain() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TKeyfolio::AddCreateHook([](TKeyfolio& window) { new KeysBackToMain(window); });
}
