#include "mainwindow/ui/TKeyfolio.h"

#include <QCloseEvent>
#include <QLabel>

#include "platform/engine/Engine.h"
#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "shared/ui/QtMessageSink.h"
#include "shared/ui/TXQForm.h"

TKeyfolio* MainForm = nullptr;
MessageTarget* MainWindowHandle = nullptr;

TKeyfolio::TKeyfolio(const EnvironmentOptions& options, QWidget* parent) : QMainWindow(parent) {
  setObjectName("TKeyfolio");
  setWindowTitle("Keyfolio");
  resize(1024, 700);
  FormCreate(options);
}

TKeyfolio::~TKeyfolio() {
  if (MainForm == this) {
    MainForm = nullptr;
    MainWindowHandle = nullptr;
  }
}

void TKeyfolio::FormCreate(const EnvironmentOptions& options) {
  MainForm = this;
  MainWindowHandle = this;
  InstallQtMessageBoxes();
  SetApplicationMainForm(this);
  auto* label = new QLabel(this);
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);

  if (!InitProgramEnvironment(options)) {
    PostMessage(this, WM_CLOSE);
    return;
  }
  if (!DLLCompatibleWithProgram(kEngineIdentity)) {
    ShowErrorBox(LoadStringById(60));
    PostMessage(this, WM_CLOSE);
    return;
  }
  if (GetMIDIDLLVersion() < kMinEngineVersion) {
    ShowErrorBox(LoadStringById(61));
    PostMessage(this, WM_CLOSE);
    return;
  }
  SetMessageBoxTitle(windowTitle().toStdString());
  label->setText(QString::fromStdString(DataFolder));
  createCompleted_ = true;
}

intptr_t TKeyfolio::HandleMessage(uint32_t msg, uintptr_t, intptr_t) {
  switch (msg) {
    case WM_CLOSE: close(); return 0;
    case WM_INSTANCE_QUERY: return WM_INSTANCE_QUERY;
    default: return 0;
  }
}

bool TKeyfolio::event(QEvent* e) { return DeliverPostedMessage(this, e) || QMainWindow::event(e); }

void TKeyfolio::closeEvent(QCloseEvent* e) {
  StopClock();
  CloseAllMidiPorts();
  e->accept();
}
