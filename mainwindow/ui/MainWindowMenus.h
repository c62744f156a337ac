// Gives the main window its menus, shortcuts and help pages (create hook).
// Commands whose handlers do not exist yet are left unconnected.
#pragma once
#include "mainwindow/MenuCommands.h"

class TKeyfolio;

// Registers the create hook; call once before the main window is made.
void InstallMainWindowMenus();
// What a menu command does on the window (the hook's handler).
void RunMainWindowCommand(TKeyfolio& window, MenuCommand command);
