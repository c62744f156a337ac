/*
 * Runs real programs through RunAndWait and checks its result: the exit code, or -1 when no
 * program started or a signal ended it. The Qt application object is made once, before the first
 * test, and shared by the suite.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/shell/RunAndWait.h"

namespace {

class RunAndWaitTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    // Qt keeps references to argc and argv, so they are static; the object is never deleted and
    // stays valid to the end.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
};

TEST_F(RunAndWaitTest, ReturnsTheExitCode) {
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 42"}), 42);
  EXPECT_EQ(RunAndWait("true", {}), 0);
}

TEST_F(RunAndWaitTest, MissingProgramGivesMinusOne) {
  EXPECT_EQ(RunAndWait("/nonexistent/RAROZEDUV.EXE", {"x"}), -1);
  EXPECT_EQ(RunAndWait("", {}), -1);
}

TEST_F(RunAndWaitTest, ArgumentsReachTheProgramUnsplit) {
  // Through a shell the blank and the ";" would split these and run "exit 9".
  const std::string tricky = "a b; exit 9 \"$HOME\"";
  EXPECT_EQ(RunAndWait("test", {tricky, "=", tricky}), 0);
  EXPECT_EQ(RunAndWait("test", {tricky, "=", "a"}), 1);
}

TEST_F(RunAndWaitTest, PumpsWhileWaiting) {
  int pumped = 0;
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "sleep 0.35"}, [&] { ++pumped; }), 0);
  EXPECT_GE(pumped, 2);
}

TEST_F(RunAndWaitTest, KilledProgramGivesMinusOne) {
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "kill -9 $$"}), -1);
}

}  // namespace
