// Every part of the main window that wires itself through start-up hooks, in
// the order their handlers are to be registered (a later registration of a
// command or role replaces an earlier one). The program block and the window
// tests call it once, before the window is made.
#pragma once

void InstallMainWindowParts();
