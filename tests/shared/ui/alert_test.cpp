/*
 * Drives the single alert window through its life: shown with a duration, blinking on timer ticks,
 * and hidden by its deadline or a left click. The tests call TimerTick() themselves after moving a
 * virtual clock, so no real time has to pass. The window is one shared instance that outlives each
 * test, and the last test reaches it through ShowAlert and the installed sink.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "QtTestSupport.h"
#include "platform/ui/Clock.h"
#include "shared/ui/QtMessageSink.h"
#include "shared/ui/TAlerterForm.h"

namespace {

class AlertTest : public WidgetTest {
protected:
  // The instance is shared, so an alert left visible would carry over into the next test.
  void TearDown() override {
    TAlerterForm::Instance()->hide();
    WidgetTest::TearDown();
  }
  VirtualClock clock;
};

TEST_F(AlertTest, TimedAlertBlinksAndHides) {
  TAlerterForm* a = TAlerterForm::Instance();
  a->ShowText("Number is out of range.", 0);  // 0 means one second
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(a->Label()->text(), "Number is out of range.");
  EXPECT_EQ(a->HideTime(), NowMs() + 1000);
  EXPECT_TRUE(a->IsYellow());
  EXPECT_TRUE(a->TimerActive());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect::right() is the last column inside the rectangle, hence the + 1; the window ends 4
  // pixels short of the screen's right edge.
  EXPECT_EQ(a->x(), screen.right() + 1 - a->width() - 4);
  EXPECT_EQ(a->y(), screen.top() + 44);

  // One millisecond before the deadline a tick only changes the colour; the tick at exactly 1000
  // ms hides the window and stops the timer.
  clock.AdvanceMs(999);
  a->TimerTick();
  EXPECT_FALSE(a->IsYellow());  // aqua
  EXPECT_TRUE(a->isVisible());
  clock.AdvanceMs(1);
  a->TimerTick();
  EXPECT_FALSE(a->isVisible());
  EXPECT_FALSE(a->TimerActive());
  EXPECT_EQ(TAlerterForm::Instance(), a);  // one window, reused
}

TEST_F(AlertTest, UntimedAlertStaysUntilClicked) {
  TAlerterForm* a = TAlerterForm::Instance();
  a->ShowText("stays", -1);
  EXPECT_EQ(a->HideTime(), 0);
  clock.AdvanceMs(60'000);
  a->TimerTick();
  EXPECT_TRUE(a->isVisible());
  // Sent to the label, not the window, so a click on the text must dismiss the alert too.
  SendMouse(a->Label(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(a->isVisible());
}

TEST_F(AlertTest, RightClickKeepsATimedAlert) {
  TAlerterForm* a = TAlerterForm::Instance();
  a->ShowText("keep me", 7000);
  SendMouse(a, QEvent::MouseButtonPress, {2, 2}, Qt::RightButton, Qt::RightButton);
  // The right click clears the deadline, so the tick at 8000 ms, past the original 7000, leaves
  // the window up.
  EXPECT_EQ(a->HideTime(), 0);
  clock.AdvanceMs(8000);
  a->TimerTick();
  EXPECT_TRUE(a->isVisible());
  SendMouse(a, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(a->isVisible());
}

TEST_F(AlertTest, ShowAlertReachesTheWindowThroughTheSink) {
  MessageSink previous = InstallQtMessageBoxes();
  ShowAlert(std::string(300, 'x'), 5000);
  EXPECT_TRUE(TAlerterForm::Instance()->isVisible());
  EXPECT_EQ(TAlerterForm::Instance()->Label()->text().size(), 255);  // a short string
  EXPECT_EQ(TAlerterForm::Instance()->HideTime(), NowMs() + 5000);
  SetMessageSink(std::move(previous));
  SetAlertSink(nullptr);
}

}  // namespace
