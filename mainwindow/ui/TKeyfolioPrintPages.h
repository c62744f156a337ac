// The main window's print command (menu "&Print...", Ctrl+P, the tool bar's
// Print): registered with the window at its creation.
#pragma once

void InstallPagePrinting();
