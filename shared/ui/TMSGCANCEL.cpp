/*
 * Runs the cancel box of a print job. A button click does not close the box: Choose posts the
 * result, and the notified window passes it to PrintCancelBox::HandleCancelPrint, which hides and
 * frees the box. While the box is visible the main form is disabled, and each way out enables it
 * again.
 */
#include "shared/ui/TMSGCANCEL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QLayout>
#include <QPushButton>

#include "shared/MessageBox.h"
#include "shared/StringTable.h"
#include "ui_TMSGCANCEL.h"

namespace {
// Starts at 1 because PrintCancelBox uses id 0 for "no box held".
uint64_t gNextBoxId = 1;
}

TMSGCANCEL::TMSGCANCEL(MessageTarget* notify)
    : TXQForm(nullptr), ui_(std::make_unique<Ui::TMSGCANCEL>()), boxId_(gNextBoxId++) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  if (notify) notify_ = notify->MessageObject();
  connect(ui_->OK, &QPushButton::clicked, this, [this] { Choose(mrOk); });
  connect(ui_->Cancel, &QPushButton::clicked, this, [this] { Choose(mrCancel); });
}

// The main form must be enabled here explicitly: when QWidget's destructor hides the window, this
// class's hideEvent can no longer be reached.
TMSGCANCEL::~TMSGCANCEL() {
  if (!ResultPosted) Post(true);
  EnableMainForm(true);
}

void TMSGCANCEL::SetText(const std::string& text) { SetItemText(101, text); }

void TMSGCANCEL::ShowDuringJob() {
  show();
  raise();
  activateWindow();
  // Until the window system has shown it (at most a moment).
  QElapsedTimer waited;
  waited.start();
  // The wait ends after 500 ms even if the window is never exposed, so the job cannot hang here.
  while (waited.elapsed() < 500 && !(windowHandle() && windowHandle()->isExposed()))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  repaint();
  QCoreApplication::processEvents();
}

void TMSGCANCEL::showEvent(QShowEvent* event) {
  if (LocalizeCaptions) {
    ui_->Cancel->setText(QString::fromStdString(LoadStringById(271)));
    ui_->OK->setText(QString::fromStdString(LoadStringById(270)));
  }
  ui_->OK->setVisible(ShowOK);
  ui_->OK->setEnabled(ShowOK);
  if (!ShowOK) {
    ui_->OK->setDefault(false);
    ui_->Cancel->setDefault(true);  // the row's spacers centre it
  }
  ui_->Cancel->setVisible(ShowCancel);
  ui_->Cancel->setEnabled(ShowCancel);
  layout()->activate();
  EnableMainForm(false);
  TXQForm::showEvent(event);
}

void TMSGCANCEL::hideEvent(QHideEvent* event) {
  EnableMainForm(true);
  TXQForm::hideEvent(event);
}

void TMSGCANCEL::EnableMainForm(bool enable) {
  if (enable) {
    if (disabled_) disabled_->setEnabled(true);
    disabled_ = nullptr;
    return;
  }
  QWidget* main = ApplicationMainForm();
  // A main form that is already disabled is not recorded, so this box never enables a form that
  // something else disabled.
  if (main && main != this && main->isEnabled()) {
    main->setEnabled(false);
    disabled_ = main;
  }
}

void TMSGCANCEL::Choose(int result) {
  result_ = result;
  Post(false);
}

void TMSGCANCEL::Post(bool destroying) {
  if (ResultPosted) return;
  ResultPosted = 1;
  EnableMainForm(true);
  if (!notify_) return;
  // Without a choice result_ is 0 and counts as Cancel: 2 with the mark 0x100 gives 0x102.
  uintptr_t w = result_ == mrOk ? 1 : 2;
  if (destroying) w |= kCancelPrintDestroyed;
  QCoreApplication::postEvent(notify_, new PostedMessageEvent(WM_CANCELPRINT, w, static_cast<intptr_t>(boxId_)));
}

TMSGCANCEL* PrintCancelBox::Create(MessageTarget* notify) {
  Finish();
  box_ = new TMSGCANCEL(notify);
  boxId_ = box_->BoxId();
  return box_;
}

bool PrintCancelBox::HandleCancelPrint(uintptr_t wParam, intptr_t lParam) {
  // The id is kept apart from box_ because a message sent during destruction arrives when the
  // QPointer is already null, and it must still match.
  if (boxId_ == 0 || static_cast<uint64_t>(lParam) != boxId_) return false;
  if (!(wParam & kCancelPrintDestroyed) && box_) {
    box_->ResultPosted = 1;
    box_->hide();
    box_->deleteLater();
  }
  box_ = nullptr;
  boxId_ = 0;
  return true;
}

void PrintCancelBox::Finish() {
  if (box_) {
    // Set before the delete, since the destructor would otherwise post a result for a job that has
    // ended.
    box_->ResultPosted = 1;
    delete box_.data();
  }
  box_ = nullptr;
  boxId_ = 0;
}
