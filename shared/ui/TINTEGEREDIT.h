// The integer entry box and InputIntegerDialog.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "shared/ui/TXQForm.h"

namespace Ui {
class TINTEGEREDIT;
}

class TINTEGEREDIT : public TXQForm {
  Q_OBJECT
public:
  explicit TINTEGEREDIT(QWidget* owner = nullptr);
  ~TINTEGEREDIT() override;

  int32_t Value = 0;
  int32_t Lo = 0;
  int32_t Hi = 0;

  // OK: the entry is checked (ValidateIntegerEdit); an invalid one keeps the
  // dialog open (its message has been shown).
  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::unique_ptr<Ui::TINTEGEREDIT> ui_;
};

// Shows TINTEGEREDIT modally with the caption; true and the new value when OK
// was pressed with a valid entry in lo..hi; false (value unchanged) on Cancel.
bool InputIntegerDialog(int32_t& value, int32_t lo, int32_t hi, int helpContext, const std::string& caption,
                        QWidget* owner);
