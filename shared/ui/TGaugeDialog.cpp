#include "shared/ui/TGaugeDialog.h"

#include <QCloseEvent>
#include <QPushButton>
#include <algorithm>

#include "shared/ui/TXQForm.h"
#include "ui_TGaugeDialog.h"

TGaugeDialog::TGaugeDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TGaugeDialog>()) {
  ui_->setupUi(this);
  // No system menu: no close box either, only the Cancel button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { cancelFlag_ = true; });
}

TGaugeDialog::~TGaugeDialog() = default;

void TGaugeDialog::SetProgress(int percent) { ui_->Gauge1->setValue(std::clamp(percent, 0, 100)); }
int TGaugeDialog::Progress() const { return ui_->Gauge1->value(); }

void TGaugeDialog::reject() { cancelFlag_ = true; }

void TGaugeDialog::closeEvent(QCloseEvent* event) {
  if (event->spontaneous()) {
    // The window system's close (there is no close box, but a desktop key
    // may ask): it asks the work to stop; the box's user ends it.
    cancelFlag_ = true;
    event->ignore();
    return;
  }
  ApplyCloseRule(this, event, CloseAction::Free);
}
