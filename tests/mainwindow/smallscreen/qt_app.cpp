// The QApplication of the main-window tests on a small screen: offscreen,
// one 800 x 600 screen, as a user with the smallest screen the program serves.
#include "tests/support/OffscreenScreens.h"

namespace {
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenScreensEnvironment("test_window_small_screen", R"({"screens": [
        {"name": "svga", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"));
}  // namespace
