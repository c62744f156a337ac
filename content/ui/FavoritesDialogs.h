// The favourites file dialogs of the favourites menu.
//
// Window thread only.
#pragma once

// The save dialog ("*.FAV", string 230): the chosen path keeps its folder, the
// base name in capitals and the extension as typed, and becomes
// CurrentFavoritesFile; an existing file is overwritten only after string 231
// is confirmed. A failed write restores the previous name. True when written.
bool SaveFavoritesAs();
// The open dialog (string 63): the chosen file becomes CurrentFavoritesFile
// and is read. True when a file was chosen and read.
bool LoadFavoritesFrom();
