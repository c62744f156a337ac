// Shared pieces of the offscreen widget tests: the application, clean globals,
// and driving modal dialogs from inside their event loop.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/ui/Pump.h"
#include "shared/FileNames.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/TXQForm.h"

// Every widget test starts with the program's globals at their start values.
class WidgetTest : public ::testing::Test {
protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override {
    FlushDeletes();
    ResetAll();
  }
  static void ResetAll() {
    ResetStringTableState();
    ResetDialogGlobals();
    ResetFileDialogState();
    ResetQuitPending();
    UseOwnMessageBox = false;
  }

public:
  // Runs deleteLater() requests now.
  static void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
};

// Calls `step` with the active modal widget once one is up (from inside its
// event loop). Fails the test when none appears.
inline void WhenModal(std::function<void(QWidget*)> step) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, step = std::move(step)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal && ++*tries < 400) return;
    timer->stop();
    timer->deleteLater();
    if (!modal) {
      ADD_FAILURE() << "no modal dialog appeared";
      return;
    }
    step(modal);
  });
  timer->start(5);
}

// Notes the class of every modal dialog that opens while it lives, and
// closes it: for steps that must open none.
class DialogWatcher {
public:
  DialogWatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* d = QApplication::activeModalWidget()) {
        seen_ += d->metaObject()->className();
        d->close();
      }
    });
    timer_.start(5);
  }
  const std::string& Seen() const { return seen_; }

private:
  QTimer timer_;
  std::string seen_;
};

inline void Click(QWidget* form, const char* buttonName) {
  auto* b = form->findChild<QAbstractButton*>(buttonName);
  ASSERT_NE(b, nullptr) << buttonName;
  b->click();
}

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
