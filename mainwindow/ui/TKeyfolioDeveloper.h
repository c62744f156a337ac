// The main window's developer tools: the "Developer" submenu of the File
// menu (shown in developer mode only), the click-track commands and the
// bar-array editors, registered with the window at its creation.
#pragma once

void InstallDeveloperTools();
