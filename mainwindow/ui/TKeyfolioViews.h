// Song selection, the HTML panes, the views and the window-level handlers of
// the main window. Each group installs itself on the window through start-up
// hooks (Install... once, from the program block, before the window is made):
// - TKeyfolioSelection.cpp: the list and song boxes, the favourites box and
//   menu, the queues (one song, the list, the favourites), next and previous,
//   the song history, Play Song # and WM_PLAY_CURRENT_SONG;
// - TKeyfolioViews.cpp: the views (notation / text and graphics), the pane
//   layout, the caption, the tool bar toggle, the memo and picture row;
// - WindowPanes.cpp: the two panes, their links and the hosts they run
//   against (made by WindowHosts.cpp: the window's PageButtonHost and the
//   panes' link host);
// - WindowCommands.cpp: the remaining File, View and Play menu commands and
//   tool bar roles, and the window-level messages;
// - SystemMixerStart.cpp: starting the system's mixer.
// Window thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QTextBrowser;
class QWidget;
class TKeyfolio;
class THistoryClass;
class TSongHistoryClass;
class PageButtonHost;
struct MainTransportState;
struct LoopSongRequest;

// ---- song selection ----
// The window's song choice, made by the window before the parts (its song
// box is the window's own).
void MakeSongSelection(TKeyfolio& window);
// Its commands, the favourites box and the history's (a start-up hook).
void InstallSongSelection();
// The list box from the content's lists, the starting list chosen.
void FillListBoxOf(TKeyfolio& window);
// The song box for the list box's list (item data = song number); with
// `keepSelection` the item index stays, else the first item is chosen.
void FillSongBoxOf(TKeyfolio& window, bool keepSelection);
// The songs of the song box, in item order.
std::vector<uint16_t> SongBoxSongs(const TKeyfolio& window);
// A song chosen in the song box (SongComboChange).
void SongBoxChosen(TKeyfolio& window, int index);
// Plays song n alone: list 1 in the list box, its item selected when list 1
// has it (nothing for n outside 1..SongCount).
void PlaySongAlone(TKeyfolio& window, int song);
// A loop-song page button: song n alone in the queue, its play type and
// view; the loop and tempo are applied once WM_PLAY_CURRENT_SONG (posted
// here) has loaded it.
void QueueSongForButton(TKeyfolio& window, const LoopSongRequest& request);
// The songs the window's history holds.
const TSongHistoryClass& SongHistory(const TKeyfolio& window);
// A song the play queue loaded: into the song history in play-all mode.
void AddQueuedSongToHistory(TKeyfolio& window, int song);
// Undoes the temporary settings when they are in force.
void ResetTemporarySettingsIfActive(MainTransportState& transport);

// ---- panes and views ----
void InstallViews();
// The window's view: 0 the notation page view, 1 the text-and-graphics
// view (1 in a window without the views).
int ViewModeOf(const TKeyfolio& window);
// The text-and-graphics view's widget; null in a window without the views.
QWidget* TextViewOf(const TKeyfolio& window);
// Shows the widgets of the window's view.
void SwitchView(TKeyfolio& window);
// The window's view becomes `mode`, shown.
void ChooseView(TKeyfolio& window, int mode);
// The view buttons of the new tool bar show the window's view.
void ShowViewButtons(TKeyfolio& window);
// F8 and the Video Mode button: the next of the four video layouts, for a video song only.
void NextVideoMode(TKeyfolio& window);
// The panes' links and the hosts they run against (a part of the window).
void InstallPanes(TKeyfolio& window);
// The menu commands, tool bar roles and messages of WindowCommands.cpp.
void InstallWindowCommands(TKeyfolio& window);
// Pane sizes from the screen, the tool bar and the content's frame settings.
void RelayoutAll(TKeyfolio& window);
// Shows or hides the new tool bar (the menu entry's caption follows).
void ToggleToolBar(TKeyfolio& window);
// The window caption from the song, the bar and the length (kept when unchanged).
void UpdateWindowCaption(TKeyfolio& window);
// Loads a page file (anchor after "#") into a pane, keeping source() for the
// pane's history and the page names saved at shutdown.
void ShowPaneFile(QTextBrowser* pane, const std::string& path);
// Starts the system's mixer (SystemMixerCommand, an argument list, no
// shell); a message when it does not start. The Win Mixer role runs it.
bool StartSystemMixer();
