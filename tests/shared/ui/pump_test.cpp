/*
 * Checks the functions that keep events moving while the program is busy or waits. Messages are
 * posted to a MessageReceiver, one of the pumps is run, and what arrived is compared. The long
 * wait runs on a virtual clock that a timer moves forward, and the quit test waits inside a real
 * event loop.
 */
#include <QTimer>
#include <QWidget>

#include "QtTestSupport.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Pump.h"

namespace {

class PumpTest : public WidgetTest {};

class PaintCounter : public QWidget {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(PumpTest, ZeroWaitDispatchesPendingMessagesOnce) {
  int got = 0;
  MessageReceiver receiver([&](uint32_t, uintptr_t, intptr_t) -> intptr_t { return ++got; });
  PostMessage(&receiver, WM_USER + 7);
  PostMessage(&receiver, WM_USER + 8);
  WaitMsPumping(0);
  EXPECT_EQ(got, 2);
}

TEST_F(PumpTest, PaintPumpLeavesCloseRequestsQueued) {
  std::vector<uint32_t> got;
  MessageReceiver receiver([&](uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
    got.push_back(msg);
    return 0;
  });
  PaintCounter widget;
  widget.resize(50, 50);
  widget.show();
  // Lets the first paint of the shown widget happen before the count is taken, so that the
  // increase below comes from update().
  QCoreApplication::processEvents();
  const int before = widget.paints;
  PostMessage(&receiver, WM_CLOSE);
  widget.update();
  PumpPaintMessages();
  EXPECT_GT(widget.paints, before);
  EXPECT_TRUE(got.empty());  // the close request waits for the main loop
  PumpMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], WM_CLOSE);
}

TEST_F(PumpTest, WaitsLastTheirLengthPastTwoToThe31Milliseconds) {
  // 2^42 microseconds are 4,398,046,511 milliseconds, above both 2^31 and 2^32, so a time held in
  // 32 bits would not fit.
  VirtualClock clock(int64_t(1) << 42);  // about 50 days of uptime, in microseconds
  ASSERT_GT(NowMs(), int64_t(1) << 31);
  int ticks = 0;
  QTimer mover;
  QObject::connect(&mover, &QTimer::timeout, [&] {
    ++ticks;
    clock.AdvanceMs(10);
  });
  // Each tick moves the clock by 10 ms, so the wait of 100 ms needs ten ticks and has to let
  // timers run.
  mover.start(1);
  const int64_t start = NowMs();
  WaitMsPumping(100);
  EXPECT_GE(NowMs() - start, 100);
  EXPECT_GE(ticks, 10);  // timers ran during the wait
  const int64_t start2 = NowMs();
  WaitMsPumpingNoYield(50);
  EXPECT_GE(NowMs() - start2, 50);
}

TEST_F(PumpTest, AQuitDuringAWaitEndsTheWaitAndReachesTheMainLoop) {
  bool waitReturned = false;
  int64_t waited = -1;
  QTimer::singleShot(0, [&] {
    // Posted before the wait begins, so the wait itself meets the quit.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    const int64_t start = NowMs();
    WaitMsPumping(60'000);
    waited = NowMs() - start;
    waitReturned = true;
  });
  // The main loop still ends: the quit was not swallowed by the wait.
  const int code = QCoreApplication::exec();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(waitReturned);
  EXPECT_LT(waited, 60'000);
  EXPECT_TRUE(QuitPending());
}

}  // namespace
