// The timed alert: a short text at the top right of the screen, on top of
// every window, blinking yellow and aqua once a second. A left click hides it;
// a right click keeps it until the next click. One window, created on first
// use with no owner and reused.
#pragma once
#include <QFrame>
#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class TAlerterForm;
}
class QLabel;
class QTimer;

class TAlerterForm : public QFrame {
  Q_OBJECT
public:
  static TAlerterForm* Instance();
  // Destroys the instance (tests, shutdown).
  static void DestroyInstance();
  ~TAlerterForm() override;

  // milliseconds 0 means 1,000; negative keeps the alert until clicked.
  void ShowText(const std::string& text, int milliseconds);

  // One tick of the blink timer: toggles the colour; hides the alert once
  // NowMs() has reached the hide time.
  void TimerTick();

  // NowMs() at which the alert hides; 0 = stays until clicked.
  int64_t HideTime() const { return hideTime_; }
  bool IsYellow() const { return yellow_; }
  bool TimerActive() const;
  QLabel* Label() const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TAlerterForm();
  void SetColour(bool yellow);
  void Clicked(Qt::MouseButtons buttons);

  std::unique_ptr<Ui::TAlerterForm> ui_;
  QTimer* timer_;
  int64_t hideTime_ = 0;
  bool yellow_ = true;
};
