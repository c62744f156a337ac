// The page display inside the main window: InstallPageDisplay registers a
// start-up hook that puts the page area (page view, page scroll bar) left of
// the HTML panes and makes it follow the play position through the pump.
#pragma once

// Call once before the main window is created.
void InstallPageDisplay();
