// The main window's menu captions and tool-bar hints from the string table.
//
// Both walk the window's own widgets and actions once every part has built
// them, and match their object names against the tables of
// mainwindow/WindowCaptions.h, so no part has to know another's widgets and
// the order in which parts were installed does not matter. Window thread only.
#pragma once

class QWidget;

// Each menu, sub-menu and menu item with an id takes the id's text (with
// the translator aids, its id).
void LocalizeMenuCaptions(QWidget& window);
// Each tool-bar button and box with an id takes its hint by the hint mode
// (settings byte 398); `videoSong`: the notation button's video hint.
void SetToolbarHints(QWidget& window, bool videoSong);
