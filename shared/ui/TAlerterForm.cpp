/*
 * Shows one reusable alert window whose one-second timer drives both the blinking and the hiding.
 * ShowText sets the hide time and starts the timer; TimerTick compares the clock with that time,
 * and a click either clears it or hides the window at once.
 */
#include "shared/ui/TAlerterForm.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "platform/ui/Clock.h"
#include "platform/ui/Pump.h"
#include "ui_TAlerterForm.h"

namespace {
// Becomes null by itself when the window is deleted, so Instance can make a new one after
// DestroyInstance.
QPointer<TAlerterForm> gInstance;
const QColor kYellow(255, 255, 0);
const QColor kAqua(0, 255, 255);
}  // namespace

TAlerterForm* TAlerterForm::Instance() {
  if (!gInstance) gInstance = new TAlerterForm;
  return gInstance;
}

void TAlerterForm::DestroyInstance() { delete gInstance.data(); }

TAlerterForm::TAlerterForm()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      ui_(std::make_unique<Ui::TAlerterForm>()),
      timer_(new QTimer(this)) {
  ui_->setupUi(this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(size());
  setAutoFillBackground(true);
  // Presses on the label go through eventFilter, so they act like presses on the frame around it.
  ui_->AlerterLabel->installEventFilter(this);
  // Black text on both colours, whatever the desktop theme.
  QPalette pal = ui_->AlerterLabel->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  ui_->AlerterLabel->setPalette(pal);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &TAlerterForm::TimerTick);
}

TAlerterForm::~TAlerterForm() = default;

QLabel* TAlerterForm::Label() const { return ui_->AlerterLabel; }
bool TAlerterForm::TimerActive() const { return timer_->isActive(); }

void TAlerterForm::SetColour(bool yellow) {
  yellow_ = yellow;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, yellow ? kYellow : kAqua);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
}

void TAlerterForm::ShowText(const std::string& text, int milliseconds) {
  timer_->stop();
  // The desktop's own font stands for the old fixed "System" face of 8 points.
  ui_->AlerterLabel->setFont(QGuiApplication::font());
  ui_->AlerterLabel->setText(QString::fromStdString(text));
  // Zero is kept for "no hide time". Hiding waits for a tick: 2,500 ms asked at 10,000 gives
  // 12,500, and the tick near 13,000 hides the window.
  if (milliseconds < 0) hideTime_ = 0;
  else hideTime_ = NowMs() + (milliseconds == 0 ? 1000 : milliseconds);

  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. With a right edge of 1919 and a
    // width of 200, x is 1716, which leaves 4 pixels free.
    move(g.right() + 1 - width() - 4, g.top() + 44);
  }
  SetColour(true);
  show();
  raise();
  PumpPaintMessages();
  timer_->start();
}

void TAlerterForm::TimerTick() {
  SetColour(!yellow_);
  if (hideTime_ != 0 && NowMs() >= hideTime_) {
    timer_->stop();
    hide();
  }
}

void TAlerterForm::Clicked(Qt::MouseButtons buttons) {
  // The right button is tested first, so it wins when both are down. The timer runs on and the
  // alert keeps blinking.
  if (buttons & Qt::RightButton) {
    hideTime_ = 0;
    return;
  }
  timer_->stop();
  hide();
}

void TAlerterForm::mousePressEvent(QMouseEvent* event) {
  Clicked(event->buttons() | event->button());
  event->accept();
}

bool TAlerterForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->AlerterLabel && event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    Clicked(m->buttons() | m->button());
    return true;
  }
  return QFrame::eventFilter(watched, event);
}
