/*
 * Asks for one whole number within a range and keeps the dialog open until the entry passes or the
 * user cancels. The accept step hands the text to ValidateKnobEntry and stores the result in
 * Value, which the caller reads after the dialog closes with mrOk.
 */
#include "shared/ui/TBtnBottomDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "shared/CommonHelpers.h"
#include "shared/EntryChecks.h"
#include "shared/StringTable.h"
#include "ui_TBtnBottomDlg.h"

TBtnBottomDlg::TBtnBottomDlg(QWidget* owner, int maximum, int minimum, int value)
    : TXQForm(owner), Maximum(maximum), Minimum(minimum), Value(value), ui_(std::make_unique<Ui::TBtnBottomDlg>()) {
  ui_->setupUi(this);
  ui_->OKBtn->setText(QString::fromStdString(LoadStringById(270)));
  ui_->CancelBtn->setText(QString::fromStdString(LoadStringById(271)));
  ui_->HelpBtn->setText(QString::fromStdString(LoadStringById(272)));
  ui_->Edit1->setText(QString::number(value));
  connect(ui_->OKBtn, &QPushButton::clicked, this, &TBtnBottomDlg::accept);
  connect(ui_->CancelBtn, &QPushButton::clicked, this, &TBtnBottomDlg::reject);
  // The context is read at the click, so it may be set after construction.
  connect(ui_->HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TBtnBottomDlg::~TBtnBottomDlg() = default;

QLineEdit* TBtnBottomDlg::Edit() const { return ui_->Edit1; }

void TBtnBottomDlg::showEvent(QShowEvent* event) {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
  ui_->Edit1->selectAll();
  TXQForm::showEvent(event);
}

void TBtnBottomDlg::accept() {
  int status = 0;
  // The current value stands between the minimum and the status, and the maximum comes last. An
  // empty entry returns the old Value and so closes with OK.
  const int v = ValidateKnobEntry(ui_->Edit1, ui_->Edit1->text().toStdString(), Minimum, Value, status, Maximum);
  if (status != kEntryOk) return;
  Value = v;
  done(mrOk);
}

int ValidateKnobEntry(QWidget* edit, const std::string& text, int min, int current, int& status, int max) {
  const std::string t = TrimText(text);
  status = kEntryOk;
  if (t.empty()) return current;
  IntegerEntry e = CheckIntegerText(t, min, max);
  if (t == "-") e.status = kEntryBadChar;  // a sign with no digits
  if (e.status == kEntryOk) return int(e.value);
  status = e.status;
  QApplication::beep();
  ShowEntryError(e.status, min, max);
  if (edit) edit->setFocus(Qt::OtherFocusReason);
  // A refused entry also yields the current value, so callers must look at status to tell the
  // cases apart.
  return current;
}
