// The program's own message dialog, shown instead of the system box while
// UseOwnMessageBox is set (the print commands).
#pragma once
#include <memory>
#include <string>

#include "shared/ui/TXQForm.h"

namespace Ui {
class TMsgBoxDlg;
}
class QPushButton;

class TMsgBoxDlg : public TXQForm {
  Q_OBJECT
public:
  // With LocalizeCaptions the check box and the buttons take strings 4012 to
  // 4015 where the table has them; otherwise they keep the layout's captions.
  explicit TMsgBoxDlg(QWidget* owner = nullptr);
  ~TMsgBoxDlg() override;

  // Sets text, caption and buttons for a message-box type: the low three bits
  // choose the buttons (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 and the other
  // values with bit 4 Yes/No); 0x100 makes the second button the default;
  // icon bits have no effect. Visible buttons are centred as a group.
  void Prepare(const std::string& text, const std::string& caption, unsigned type);
  // What a click on the button returns (IDOK, IDCANCEL, IDYES, IDNO).
  int ResultOf(const QPushButton* button) const;

private:
  std::unique_ptr<Ui::TMsgBoxDlg> ui_;
  int okResult_ = 1;
  int cancelResult_ = 2;
};

// Steps of AppMessageBox with the own dialog: prepares, shows it modally and
// returns IDOK, IDCANCEL, IDYES or IDNO (closing the window gives IDCANCEL).
// The dialog has no owner: the print commands that use it disable the main
// window, and a child of a disabled window could not be clicked.
int ShowOwnMessageBox(const std::string& text, const std::string& caption, unsigned type);
