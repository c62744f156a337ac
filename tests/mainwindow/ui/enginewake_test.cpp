// The engine's wake-up of the window: many notifies from another thread
// before the window thread gets round to them come as one wake-up, a notify
// after a delivery wakes again, and the engine may keep calling after the
// window's object is gone. The notify itself allocates nothing (this
// program's operator new counts calls made on a thread that asks for it).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "mainwindow/ui/EngineWake.h"
#include "tests/shared/ui/QtTestSupport.h"

namespace {
thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};
void* CountedNew(size_t n) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = CountedNew(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return CountedNew(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return CountedNew(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using EngineWakeTest = WidgetTest;

// Runs the event loop until `wakes` reaches `want` or `maxMs` have passed,
// then a little longer so that a surplus wake-up would show.
void ProcessUntil(const int& wakes, int want, int maxMs = 1000) {
  QElapsedTimer t;
  t.start();
  while (wakes < want && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(EngineWakeTest, NotifiesBeforeADeliveryComeAsOneWakeUp) {
  int wakes = 0;
  EngineWake wake([&] { ++wakes; });
  ASSERT_TRUE(wake.Valid());
  std::function<void()> notify = wake.Notifier();
  std::thread engine([&] {
    tCounting = true;
    for (int i = 0; i < 1000; ++i) notify();
    tCounting = false;
  });
  engine.join();
  EXPECT_EQ(gAllocations.load(), 0);
  ProcessUntil(wakes, 1);
  EXPECT_EQ(wakes, 1);

  std::thread again([&] { notify(); });
  again.join();
  ProcessUntil(wakes, 2);
  EXPECT_EQ(wakes, 2);
}

TEST_F(EngineWakeTest, TheNotifierOutlivesTheWindowsObject) {
  int wakes = 0;
  std::function<void()> notify;
  {
    EngineWake wake([&] { ++wakes; });
    notify = wake.Notifier();
  }
  std::thread engine([&] {
    for (int i = 0; i < 3; ++i) notify();
  });
  engine.join();
  ProcessUntil(wakes, 1, 100);
  EXPECT_EQ(wakes, 0);
}

}  // namespace
