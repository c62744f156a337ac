/*
 * Asks the user for one whole number in a modal box. InputIntegerDialog sets Value, Lo and Hi only
 * after construction, so showEvent writes the field again from Value. OK runs the check, and only
 * an entry that passes reaches Value and then the caller's variable.
 */
#include "shared/ui/TINTEGEREDIT.h"

#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "shared/EntryChecks.h"
#include "shared/StringTable.h"
#include "shared/ui/UiHelpers.h"
#include "ui_TINTEGEREDIT.h"

TINTEGEREDIT::TINTEGEREDIT(QWidget* owner) : TXQForm(owner), ui_(std::make_unique<Ui::TINTEGEREDIT>()) {
  ui_->setupUi(this);
  ui_->MemoID217->setText(QString::number(Value));
  // The help context is still 0 here, so Help stays hidden; the row keeps
  // OK and Cancel at its right end.
  ui_->HelpButton->hide();
  ui_->MemoID217->installEventFilter(this);
  connect(ui_->OKButton, &QPushButton::clicked, this, &TINTEGEREDIT::accept);
  connect(ui_->CancelButton, &QPushButton::clicked, this, &TINTEGEREDIT::reject);
  connect(ui_->HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext()); });
}

TINTEGEREDIT::~TINTEGEREDIT() = default;

void TINTEGEREDIT::showEvent(QShowEvent* event) {
  if (LocalizeCaptions) LocalizeButtons();
  ui_->MemoID217->setText(QString::number(Value));
  ui_->MemoID217->selectAll();
  TXQForm::showEvent(event);
}

// The selection waits for a zero timer because a mouse click gives the focus first and places the
// caret afterwards, which would clear a selection made at once. The event itself still goes on to
// the base class.
bool TINTEGEREDIT::eventFilter(QObject* watched, QEvent* event) {
  // Entering the field selects its text, however it was entered.
  if (watched == ui_->MemoID217 && event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, ui_->MemoID217, &QLineEdit::selectAll);
  return TXQForm::eventFilter(watched, event);
}

void TINTEGEREDIT::accept() {
  int status = 0;
  const int64_t v = ValidateIntegerEdit(ui_->MemoID217, Lo, Hi, Value, status);
  if (status != kEntryOk) return;
  // The cast loses nothing: an accepted number lies in Lo..Hi, which are both 32-bit.
  Value = static_cast<int32_t>(v);
  done(mrOk);
}

bool InputIntegerDialog(int32_t& value, int32_t lo, int32_t hi, int helpContext, const std::string& caption,
                        QWidget* owner) {
  TINTEGEREDIT dialog(owner);
  dialog.SetHelpContext(helpContext);
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.Value = value;
  dialog.Lo = lo;
  dialog.Hi = hi;
  if (dialog.exec() != mrOk) return false;
  value = dialog.Value;
  return true;
}
