// The dialog that asks which kind of event to add: note, key aftertouch,
// control change, program change, channel aftertouch or pitch bend (the
// lyric button of the layout stays hidden).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "shared/ui/TXQForm.h"

namespace Ui {
class TEVENTCHOICE;
}
class QRadioButton;

class TEVENTCHOICE : public TXQForm {
  Q_OBJECT
public:
  explicit TEVENTCHOICE(QWidget* owner = nullptr);
  ~TEVENTCHOICE() override;

  // The caption (replacing "Search For:") and the status whose button is
  // checked and focused (0: none).
  void Prepare(const std::string& caption, uint8_t preselected);
  // 144 note, 160, 176, 192, 208, 224, 127 lyric; 0 while nothing is checked.
  uint8_t Status() const { return status_; }
  // The button of a status, or nullptr.
  QRadioButton* ButtonFor(uint8_t status) const;

private:
  std::unique_ptr<Ui::TEVENTCHOICE> ui_;
  uint8_t status_ = 0;
};

// Shows the dialog modally: the chosen status, or 0 for Cancel.
uint8_t ChooseEventKind(const std::string& caption, uint8_t preselected, int helpContext, QWidget* owner = nullptr);
