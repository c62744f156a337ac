// The QApplication of the language window tests: offscreen, one 1280 x 1024
// screen, where a help window has room beside any of the program's dialogs.
#include "tests/support/OffscreenScreens.h"

namespace {
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenScreensEnvironment("test_language_window", R"({"screens": [
        {"name": "sxga", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"));
}  // namespace
