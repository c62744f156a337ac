// A progress box with a Cancel button. Its user shows it modelessly, calls
// SetProgress as it works, pumps events and polls Cancelled(); it frees the
// box when done (closing it from code frees it too, by the close rule).
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TGaugeDialog;
}

class TGaugeDialog : public QDialog {
  Q_OBJECT
public:
  explicit TGaugeDialog(QWidget* owner = nullptr);
  ~TGaugeDialog() override;

  // 0..100 (clamped).
  void SetProgress(int percent);
  int Progress() const;
  // Set by the Cancel button (and by Esc).
  bool Cancelled() const { return cancelFlag_; }

  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  std::unique_ptr<Ui::TGaugeDialog> ui_;
  bool cancelFlag_ = false;
};
