// The knob's value dialog ("Enter Value"), and the check of its entry.
#pragma once
#include <memory>
#include <string>

#include "shared/ui/TXQForm.h"

namespace Ui {
class TBtnBottomDlg;
}
class QLineEdit;

class TBtnBottomDlg : public TXQForm {
  Q_OBJECT
public:
  // The buttons read strings 270, 271, 272; the edit shows the value.
  TBtnBottomDlg(QWidget* owner, int maximum, int minimum, int value);
  ~TBtnBottomDlg() override;

  int Maximum, Minimum, Value;
  QLineEdit* Edit() const;

  // OK checks the entry (ValidateKnobEntry); an invalid one keeps the dialog.
  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<Ui::TBtnBottomDlg> ui_;
};

// The knob entry: the trimmed text must be digits with an optional leading
// "-" (blanks inside refused). A bad character: a beep and the "Data Entry
// Error" box (string 31), status 1; outside min..max: a beep and the range
// box, status 2; the focus returns to the edit. An empty text passes: status
// 0 and current.
int ValidateKnobEntry(QWidget* edit, const std::string& text, int min, int current, int& status, int max);
