/*
 * Checks the two ways to reach a MessageReceiver: SendMessage runs the handler at once and returns
 * its result, while PostMessage only queues, and the handler runs when the application processes
 * events.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>
#include <vector>

#include "platform/ui/Messages.h"

namespace {
int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

TEST(Messages, SendCallsAtOncePostQueues) {
  QCoreApplication app(argc, argv);
  std::vector<uint32_t> got;
  MessageReceiver target([&](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
    got.push_back(msg);
    return intptr_t(w) + l;
  });
  EXPECT_EQ(SendMessage(&target, WM_SHOW_TEMPO, 2, 3), 5);
  EXPECT_EQ(got, (std::vector<uint32_t>{WM_SHOW_TEMPO}));

  EXPECT_TRUE(PostMessage(&target, WM_POSITION_CHANGED, 0, -1));
  // The join ends this post before events are processed, so it is queued second and the final
  // order is fixed.
  std::thread([&] { PostMessage(&target, WM_ENGINE_EVENTS); }).join();
  EXPECT_EQ(got.size(), 1u);  // not yet delivered
  QCoreApplication::processEvents();
  EXPECT_EQ(got, (std::vector<uint32_t>{WM_SHOW_TEMPO, WM_POSITION_CHANGED, WM_ENGINE_EVENTS}));

  EXPECT_EQ(SendMessage(nullptr, WM_USER), 0);
  EXPECT_FALSE(PostMessage(nullptr, WM_USER));
  EXPECT_EQ(WM_FINISH_INIT, 0x400u + 300);
  EXPECT_EQ(WM_INSTANCE_QUERY, 0x400u + 259);
}
}  // namespace
