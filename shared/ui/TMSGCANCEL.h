// The print-cancel box: stays on top while a print job runs and tells the
// window that started the job when the user chooses OK or Cancel.
//
// Protocol: exactly one WM_CANCELPRINT per box, posted to the notify target
// with wParam 1 (OK) or 2 (Cancel), plus 0x100 when the box is being
// destroyed without a choice (so 0x102 when its window is closed), and
// lParam the box's BoxId() - a serial number never reused, not its address,
// so a late message can never lead its receiver to a box that is gone or to a
// newer box at the same address. Nothing is posted when the box's owner frees
// it after setting ResultPosted (PrintCancelBox::Finish does so).
#pragma once
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Messages.h"
#include "shared/ui/TXQForm.h"

namespace Ui {
class TMSGCANCEL;
}

inline constexpr uintptr_t kCancelPrintDestroyed = 0x100;

class TMSGCANCEL : public TXQForm {
  Q_OBJECT
public:
  // `notify` receives the result (borrowed; it may be destroyed first: the box
  // then posts nothing). The box is a top-level window with no Qt parent.
  explicit TMSGCANCEL(MessageTarget* notify);
  ~TMSGCANCEL() override;

  uint8_t ShowOK = 1;
  uint8_t ShowCancel = 1;
  uint8_t ResultPosted = 0;

  uint64_t BoxId() const { return boxId_; }
  // The label (item 101).
  void SetText(const std::string& text);
  // Shows the box on top and active, and lets it paint before the job's
  // first page: a window manager gives a box mapped without the focus no
  // place above the window that had it, and a busy job paints nothing.
  void ShowDuringJob();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void Choose(int result);
  void Post(bool destroying);
  void EnableMainForm(bool enable);

  std::unique_ptr<Ui::TMSGCANCEL> ui_;
  QPointer<QObject> notify_;
  QPointer<QWidget> disabled_;  // the main form while this box disables it
  uint64_t boxId_;
  int result_ = 0;
};

// The single owner of a print job's cancel box, held by the window that
// prints. The window's WM_CANCELPRINT handler calls HandleCancelPrint.
class PrintCancelBox {
public:
  PrintCancelBox() = default;
  ~PrintCancelBox() { Finish(); }
  PrintCancelBox(const PrintCancelBox&) = delete;
  PrintCancelBox& operator=(const PrintCancelBox&) = delete;

  // Creates the box (replacing and finishing any earlier one); the caller
  // sets ShowOK, caption and text and shows it.
  TMSGCANCEL* Create(MessageTarget* notify);
  // The box, or nullptr once it is gone or forgotten.
  TMSGCANCEL* Box() const { return box_.data(); }

  // For WM_CANCELPRINT: true when lParam names the held box (the job is to be
  // aborted). The box is then freed unless wParam carries the destruction
  // mark (it is being destroyed already), and forgotten either way. A message
  // naming any other box changes nothing and gives false.
  bool HandleCancelPrint(uintptr_t wParam, intptr_t lParam);

  // The job ended: frees the box without a message.
  void Finish();

private:
  QPointer<TMSGCANCEL> box_;
  uint64_t boxId_ = 0;
};
