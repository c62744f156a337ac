// Every box gives the keys back to the main window when it closes: without
// a window manager nothing else would, and Space would do nothing until a
// click.
#pragma once

void InstallKeysBackToMain();
