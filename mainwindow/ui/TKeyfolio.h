// The main window. It owns start-up and shutdown of the program environment
// and receives the program's private messages.
#pragma once
#include <QMainWindow>

#include "mainwindow/ProgramEnvironment.h"
#include "platform/ui/Messages.h"

class TKeyfolio : public QMainWindow, public MessageTarget {
  Q_OBJECT
public:
  explicit TKeyfolio(const EnvironmentOptions& options, QWidget* parent = nullptr);
  ~TKeyfolio() override;

  intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  QObject* MessageObject() override { return this; }

  // False when start-up failed and the window is closing.
  bool CreateCompleted() const { return createCompleted_; }

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FormCreate(const EnvironmentOptions& options);
  bool createCompleted_ = false;
};

// The main window object and its handle, the target of all notifications.
extern TKeyfolio* MainForm;
extern MessageTarget* MainWindowHandle;
