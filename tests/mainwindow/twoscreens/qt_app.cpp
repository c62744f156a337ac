// The QApplication of the main-window tests on two screens: offscreen, on two
// screens (1280 x 1024 first, 1024 x 768 beside it), so that one program
// meets every keyboard the screen sizes choose.
#include "tests/support/OffscreenScreens.h"

namespace {
[[maybe_unused]] ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(
    new OffscreenScreensEnvironment("test_window_two_screens", R"({"windowFrameMargins": false, "screens": [
        {"name": "big", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "xga", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"));
}  // namespace
